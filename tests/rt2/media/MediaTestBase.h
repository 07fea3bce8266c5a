#pragma once

#include <memory>
#include <string>
#include <vector>

#include "rt2/core/RunMode.h"
#include "rt2/media/MediaSystem.h"
#include "tests/support/TempHome.h"
#include "tests/support/script/ScriptTestEngine.h"

namespace vesko {
class AudioPlayer;

class OpenALAudioEngine;
} // namespace vesko

namespace vesko::test {

// The media system on a loopback device (nothing plays until a test mixes) under a script
// engine with the NativeAudio class. Scripts make audio objects with track(name), whose events
// go to the array `log` as "name:onEvent". Sound files go into the temporary home.
class MediaTestBase : public ScriptTestEngine {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the script engine and a media system in `mode` (the run mode scripts see too).
    void startMedia(RunMode mode = RunMode::Web);
    void stopMedia();

    // A path in the app's Documents folder, one of the game's roots.
    std::string file(const std::string& name) const;
    OpenALAudioEngine& engine() const;
    // The engine update of one frame.
    void update(int frames = 1);
    // The log since the last call, joined with spaces, after the media events queued so far
    // were delivered (as the next turn of the run loop would).
    std::string takeLog();
    // The player of the script's audio object `expression`.
    AudioPlayer* playerOf(const std::string& expression);

    // Mixes `seconds` of output in 10 ms steps with an engine update after each; the stream
    // threads of `streaming` refill before the next step. Returns the mixed frames (stereo).
    std::vector<float> render(double seconds, const std::vector<AudioPlayer*>& streaming = {});
    // The root mean square of frames [from, to) of a render.
    static double rms(const std::vector<float>& samples, size_t from, size_t to);

    std::unique_ptr<MediaSystem> m_media;
    std::vector<std::string> globalEvents;

private:
    TempHome m_home;
};

} // namespace vesko::test
