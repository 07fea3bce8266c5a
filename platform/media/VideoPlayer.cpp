#include "platform/media/VideoPlayer.h"

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/media/LibavInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace platform {

namespace {

// Video containers the player opens: QuickTime, mp4 and m4v all go through the mov demuxer.
constexpr const char* kVideoFormats = "mov";
// How often the player's clock decodes while playing (seconds).
constexpr double kTickInterval = 1.0 / 30.0;

SerialQueue& openingQueue()
{
    static SerialQueue queue("platform.video.open");
    return queue;
}

} // namespace

// The video stream of one file, decoded picture by picture in time order.
class VideoDecoder {
public:
    ~VideoDecoder()
    {
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
    }

    // Opens the file and decodes its first picture; false when it is not a playable video.
    bool open(const std::string& path)
    {
        if (m_input.open(path, kVideoFormats) != LibavInput::Status::Ok)
            return false;
        AVFormatContext* format = m_input.format();
        const AVCodec* decoder = nullptr;
        m_stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (m_stream < 0)
            return false;
        AVStream* stream = format->streams[m_stream];
        m_timeBase = stream->time_base;
        if (m_timeBase.num <= 0 || m_timeBase.den <= 0)
            return false;
        m_codec = avcodec_alloc_context3(decoder);
        if (!m_codec || avcodec_parameters_to_context(m_codec, stream->codecpar) < 0)
            return false;
        m_codec->thread_count = 1;
        if (avcodec_open2(m_codec, decoder, nullptr) < 0)
            return false;
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        if (!m_packet || !m_frame)
            return false;
        m_width = m_codec->width;
        m_height = m_codec->height;
        m_start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        // The longer of the stream's and the container's: a stream's own duration may leave out
        // its last picture's display time.
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            m_duration = static_cast<double>(stream->duration) * av_q2d(m_timeBase);
        if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            m_duration = std::max(m_duration, static_cast<double>(format->duration) / AV_TIME_BASE);
        if (m_width <= 0 || m_height <= 0 || !(m_duration > 0))
            return false;
        return decodeNext() == Result::Picture;
    }

    double duration() const { return m_duration; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int64_t decoded() const { return m_decoded; }

    // Decodes every picture that starts at or before `seconds`. False after a decoding error.
    bool decodeUntil(double seconds)
    {
        while (!m_ended && m_lastTime < seconds) {
            Result result = decodeNext();
            if (result == Result::Error)
                return false;
        }
        return true;
    }

    bool seek(double seconds)
    {
        int64_t ts = m_start + static_cast<int64_t>(seconds / av_q2d(m_timeBase));
        if (av_seek_frame(m_input.format(), m_stream, ts, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        avcodec_flush_buffers(m_codec);
        m_inputEnded = false;
        m_ended = false;
        m_lastTime = -1;
        return true;
    }

private:
    enum class Result { Picture, End, Error };

    Result decodeNext()
    {
        while (true) {
            int result = avcodec_receive_frame(m_codec, m_frame);
            if (result == 0) {
                int64_t pts = m_frame->best_effort_timestamp;
                if (pts != AV_NOPTS_VALUE)
                    m_lastTime = static_cast<double>(pts - m_start) * av_q2d(m_timeBase);
                av_frame_unref(m_frame);
                ++m_decoded;
                return Result::Picture;
            }
            if (result == AVERROR_EOF) {
                m_ended = true;
                return Result::End;
            }
            if (result != AVERROR(EAGAIN))
                return Result::Error;
            if (m_inputEnded) {
                m_ended = true;
                return Result::End;
            }
            result = av_read_frame(m_input.format(), m_packet);
            if (result < 0) {
                m_inputEnded = true;
                avcodec_send_packet(m_codec, nullptr);
                continue;
            }
            bool ours = m_packet->stream_index == m_stream;
            int sent = ours ? avcodec_send_packet(m_codec, m_packet) : 0;
            av_packet_unref(m_packet);
            if (sent < 0 && sent != AVERROR(EAGAIN))
                return Result::Error;
        }
    }

    LibavInput m_input;
    AVCodecContext* m_codec = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    int m_stream = -1;
    AVRational m_timeBase { 1, 1 };
    int64_t m_start = 0;
    double m_duration = 0;
    int m_width = 0;
    int m_height = 0;
    double m_lastTime = -1;
    int64_t m_decoded = 0;
    bool m_inputEnded = false;
    bool m_ended = false;
};

// ---- PlayerItem ----

std::shared_ptr<PlayerItem> PlayerItem::withPath(std::string path)
{
    auto item = std::shared_ptr<PlayerItem>(new PlayerItem(std::move(path)));
    item->startOpening();
    return item;
}

PlayerItem::PlayerItem(std::string path)
    : m_path(std::move(path))
{
}

PlayerItem::~PlayerItem() = default;

void PlayerItem::startOpening()
{
    std::weak_ptr<PlayerItem> weak = weak_from_this();
    std::string path = m_path;
    openingQueue().post([weak, path] {
        auto decoder = std::make_shared<std::unique_ptr<VideoDecoder>>(std::make_unique<VideoDecoder>());
        if (!(*decoder)->open(path))
            decoder->reset();
        RunLoop::main().post([weak, decoder] {
            auto item = weak.lock();
            if (!item)
                return;
            if (!*decoder) {
                item->setStatus(Status::Failed);
                return;
            }
            item->m_duration = (*decoder)->duration();
            item->m_width = (*decoder)->width();
            item->m_height = (*decoder)->height();
            item->m_decodedFrames = (*decoder)->decoded();
            item->m_decoder = std::move(*decoder);
            item->setStatus(Status::ReadyToPlay);
        });
    });
}

void PlayerItem::setStatus(Status status)
{
    m_status = status;
    auto keep = shared_from_this();
    // An observer may remove itself or others while being told.
    std::vector<uint64_t> tokens;
    for (const auto& [token, observer] : m_observers)
        tokens.push_back(token);
    for (uint64_t token : tokens) {
        auto found = m_observers.find(token);
        if (found == m_observers.end())
            continue;
        StatusObserver observer = found->second;
        observer(status);
    }
}

uint64_t PlayerItem::addStatusObserver(StatusObserver observer)
{
    uint64_t token = m_nextToken++;
    m_observers.emplace(token, std::move(observer));
    return token;
}

void PlayerItem::removeStatusObserver(uint64_t token)
{
    m_observers.erase(token);
}

bool PlayerItem::decodeUntil(double seconds)
{
    if (!m_decoder)
        return false;
    bool ok = m_decoder->decodeUntil(seconds);
    m_decodedFrames = m_decoder->decoded();
    return ok;
}

bool PlayerItem::seekDecoder(double seconds)
{
    return m_decoder && m_decoder->seek(seconds);
}

// ---- Player ----

std::shared_ptr<Player> Player::withItem(std::shared_ptr<PlayerItem> item)
{
    auto player = std::shared_ptr<Player>(new Player());
    player->replaceCurrentItem(std::move(item));
    return player;
}

Player::~Player()
{
    stopClock();
    if (m_item && m_statusToken)
        m_item->removeStatusObserver(m_statusToken);
}

void Player::replaceCurrentItem(std::shared_ptr<PlayerItem> item)
{
    stopClock();
    if (m_item && m_statusToken)
        m_item->removeStatusObserver(m_statusToken);
    m_statusToken = 0;
    m_item = std::move(item);
    m_base = 0;
    if (!m_item)
        return;
    std::weak_ptr<Player> weak = weak_from_this();
    m_statusToken = m_item->addStatusObserver([weak](PlayerItem::Status status) {
        auto player = weak.lock();
        if (player && status == PlayerItem::Status::ReadyToPlay && player->m_rate > 0)
            player->startClock();
    });
    if (m_rate > 0)
        startClock();
}

void Player::play()
{
    m_rate = 1;
    startClock();
}

void Player::pause()
{
    m_rate = 0;
    stopClock();
}

double Player::currentTime() const
{
    if (!m_timer)
        return m_base;
    double duration = m_item ? m_item->duration() : 0;
    return std::min(duration, m_base + (RunLoop::main().now() - m_clockStart));
}

void Player::seek(double seconds)
{
    double duration = m_item ? m_item->duration() : 0;
    m_base = std::clamp(seconds, 0.0, duration);
    m_clockStart = RunLoop::main().now();
    if (m_item)
        m_item->seekDecoder(m_base);
}

void Player::startClock()
{
    if (m_timer || !m_item || m_item->status() != PlayerItem::Status::ReadyToPlay)
        return;
    m_clockStart = RunLoop::main().now();
    std::weak_ptr<Player> weak = weak_from_this();
    m_timer = RunLoop::main().addTimer(kTickInterval, true, [weak] {
        if (auto player = weak.lock())
            player->tick();
    });
}

void Player::stopClock()
{
    if (!m_timer)
        return;
    m_base = currentTime();
    RunLoop::main().cancelTimer(m_timer);
    m_timer = 0;
}

void Player::tick()
{
    auto keep = shared_from_this();
    std::shared_ptr<PlayerItem> item = m_item;
    if (!item)
        return;
    double time = currentTime();
    if (!item->decodeUntil(time)) {
        pause();
        NotificationCenter::defaultCenter().post(PlayerItem::failedToPlayToEndTimeNotification, item.get());
        return;
    }
    if (time >= item->duration()) {
        pause();
        m_base = item->duration();
        NotificationCenter::defaultCenter().post(PlayerItem::didPlayToEndTimeNotification, item.get());
    }
}

} // namespace platform
