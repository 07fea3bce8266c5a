#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vesko {

class NativeVideo;
class VideoView;

// The platform side of a video: the player, its item and the full-screen controller (the
// runtime's VideoViewHolder). Main thread.
class VideoHolder {
public:
    virtual ~VideoHolder() = default;
    virtual void load(const std::string& path) = 0;
    // The rectangle is not used: the video plays full screen.
    virtual void playWithX(int x, int y, int width, int height) = 0;
    virtual void pause() = 0;
    virtual void close() = 0;
    virtual float getDuration() const = 0;
    virtual void setCurrentTime(float seconds) = 0;
    virtual float getCurrentTime() const = 0;
    virtual void setVolume(float volume) = 0;
    virtual float getVolume() const = 0;
    // The picture's size once the item is ready; 0 before.
    virtual int videoWidth() const = 0;
    virtual int videoHeight() const = 0;
    // The video's own sound track, silent while muted.
    virtual void setMuted(bool muted) = 0;
    // Whether the ready item has a sound track.
    virtual bool hasSound() const = 0;
    // The current picture as videoWidth × videoHeight RGBA pixels, top row first; false
    // while there is none.
    virtual bool readPicture(std::vector<uint8_t>& rgba) = 0;
    // Changes with every new picture of the item (0 while there is none), so a reader can keep
    // the one it converted.
    virtual uint64_t pictureSerial() const = 0;
    // The video object goes away: stop, close the screen, and never call the view again.
    virtual void destroy() = 0;
};

// Links a script video object to its holder. The holder reports its item's state through the
// on... calls. Main thread.
class VideoView {
public:
    using HolderFactory = std::function<std::shared_ptr<VideoHolder>(VideoView* view)>;
    // Installed with the runtime's hooks; without one a video has no player and never loads.
    static void setHolderFactory(HolderFactory factory);

    explicit VideoView(NativeVideo* owner);
    ~VideoView();
    VideoView(const VideoView&) = delete;
    VideoView& operator=(const VideoView&) = delete;

    NativeVideo* owner() const { return m_owner; }
    VideoHolder* holder() const { return m_holder.get(); }

    // From the holder.
    void onVideoCanPlay();
    void onVideoEnded();
    void onVideoDismissed();
    void onVideoError();

private:
    NativeVideo* m_owner;
    std::shared_ptr<VideoHolder> m_holder;
};

} // namespace vesko
