#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/views/PlayerViewController.h"

namespace platform {

class VideoDecoder;

// One video file to play (the platform's player item). It opens its file on a worker thread
// (a local regular file of the mov/mp4/m4v kind only, see LibavInput) and reports its status on
// the main run loop: ready to play once a video stream decodes, failed otherwise. The player
// posts the item's end and its failures on the default notification centre with the item as
// the object. Main thread, apart from the opening.
class PlayerItem : public std::enable_shared_from_this<PlayerItem> {
public:
    static constexpr const char* didPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";
    static constexpr const char* failedToPlayToEndTimeNotification
        = "AVPlayerItemFailedToPlayToEndTimeNotification";

    enum class Status { Unknown, ReadyToPlay, Failed };
    using StatusObserver = std::function<void(Status)>;

    // The largest picture readPicture converts (4096 × 4096).
    static constexpr int64_t kMaxPicturePixels = int64_t(4096) * 4096;

    static std::shared_ptr<PlayerItem> withPath(std::string path);
    ~PlayerItem();
    PlayerItem(const PlayerItem&) = delete;
    PlayerItem& operator=(const PlayerItem&) = delete;

    const std::string& path() const { return m_path; }
    Status status() const { return m_status; }
    // Seconds; 0 until the item is ready.
    double duration() const { return m_duration; }
    int width() const { return m_width; }
    // Known once the item is ready.
    bool hasSound() const { return m_hasSound; }
    int height() const { return m_height; }
    // Pictures decoded so far (the player decodes as its clock moves).
    int64_t decodedFrames() const { return m_decodedFrames; }

    // The picture at the player's position as width × height RGBA pixels (top row first);
    // false before the item is ready. The serial changes with every new picture.
    bool readPicture(std::vector<uint8_t>& rgba);
    uint64_t pictureSerial() const;

    // Called on the main run loop when the status changes; a nonzero token.
    uint64_t addStatusObserver(StatusObserver observer);
    void removeStatusObserver(uint64_t token);

private:
    friend class Player;
    explicit PlayerItem(std::string path);
    void startOpening();
    void setStatus(Status status);
    // Decodes the pictures up to `seconds`; false after a decoding error.
    bool decodeUntil(double seconds);
    bool seekDecoder(double seconds);

    std::string m_path;
    Status m_status { Status::Unknown };
    double m_duration { 0 };
    int m_width { 0 };
    bool m_hasSound { false };
    int m_height { 0 };
    int64_t m_decodedFrames { 0 };
    std::unique_ptr<VideoDecoder> m_decoder;
    std::map<uint64_t, StatusObserver> m_observers;
    uint64_t m_nextToken { 1 };
};

// The platform's media player: plays its current item on its own clock (the main run loop's,
// so a test's virtual clock moves it), decoding pictures as time passes. Playing to the end
// posts the item's did-play-to-end notification and stops at the end; a decoding failure on the
// way posts failed-to-play-to-end. Main thread.
class Player : public PlayerViewController::Playback, public std::enable_shared_from_this<Player> {
public:
    static std::shared_ptr<Player> withItem(std::shared_ptr<PlayerItem> item);
    ~Player() override;

    const std::shared_ptr<PlayerItem>& currentItem() const { return m_item; }
    void replaceCurrentItem(std::shared_ptr<PlayerItem> item);

    // Play asks for rate 1; the clock runs while the item is ready.
    void play() override;
    void pause() override;
    bool isPlaying() const override { return m_rate > 0; }
    float rate() const { return m_rate; }

    // Seconds on the item's time line; a seek is clamped to 0..duration.
    double currentTime() const;
    void seek(double seconds);

    bool allowsExternalPlayback() const { return m_allowsExternalPlayback; }
    void setAllowsExternalPlayback(bool allows) { m_allowsExternalPlayback = allows; }

private:
    Player() = default;
    void startClock();
    void stopClock();
    void tick();

    std::shared_ptr<PlayerItem> m_item;
    float m_rate { 0 };
    double m_base { 0 }; // the item time when the clock started or stopped
    double m_clockStart { 0 }; // the run loop's time when the clock started
    TimerId m_timer { 0 };
    bool m_allowsExternalPlayback { true };
    uint64_t m_statusToken { 0 };
};

} // namespace platform
