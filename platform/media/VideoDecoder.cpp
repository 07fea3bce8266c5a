#include "platform/media/VideoDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/media/LibavInput.h"
#include "platform/media/LibavLibrary.h"
#include "platform/media/MediaTypes.h"

namespace platform {

namespace {

// The scaler's widest write, and so the alignment of its rows and the room after the last.
constexpr size_t kScaledPadding = 64;

// The quarter turns clockwise a stream's display matrix asks for (0 to 3), as players show it:
// the matrix's rotation (16.16 fixed point) to the nearest quarter.
int quarterTurnsOf(const AVStream* stream)
{
    for (int i = 0; i < stream->nb_side_data; ++i) {
        const AVPacketSideData& data = stream->side_data[i];
        if (data.type != AV_PKT_DATA_DISPLAYMATRIX || data.size < 9 * static_cast<int>(sizeof(int32_t)))
            continue;
        int32_t m[9];
        std::memcpy(m, data.data, sizeof m);
        const double a = m[0] / 65536.0, b = m[1] / 65536.0, c = m[3] / 65536.0, d = m[4] / 65536.0;
        const double scaleX = std::hypot(a, c), scaleY = std::hypot(b, d);
        if (!(scaleX > 0) || !(scaleY > 0))
            return 0;
        // The turn the matrix undoes, which is the one the picture is shown with.
        const double clockwise = std::atan2(b / scaleY, a / scaleX) * 180 / M_PI;
        const long quarters = std::lround(clockwise / 90);
        return static_cast<int>(((quarters % 4) + 4) % 4);
    }
    return 0;
}

// BT.2020 pictures are shown in the screen's (sRGB) primaries as browsers show them: each
// channel taken to light by the sRGB curve, the primaries converted, and back by the same curve
// (what Chromium's colour management gives for these streams, within a level).
class Bt2020ToScreen {
public:
    Bt2020ToScreen()
    {
        for (int i = 0; i < 256; ++i) {
            const double e = i / 255.0;
            m_toLight[i] = static_cast<float>(e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4));
        }
        for (int i = 0; i < kLevels; ++i) {
            const double light = static_cast<double>(i) / (kLevels - 1);
            const double e = light <= 0.0031308 ? 12.92 * light : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
            m_fromLight[i] = static_cast<uint8_t>(std::lround(std::clamp(e, 0.0, 1.0) * 255));
        }
    }

    void convert(uint8_t* rgba, size_t pixels) const
    {
        // BT.2020 to BT.709 (the sRGB primaries), in linear light.
        static constexpr float kMatrix[3][3] = { { 1.6605f, -0.5876f, -0.0728f },
            { -0.1246f, 1.1329f, -0.0083f }, { -0.0182f, -0.1006f, 1.1187f } };
        for (size_t i = 0; i < pixels; ++i, rgba += 4) {
            const float light[3] = { m_toLight[rgba[0]], m_toLight[rgba[1]], m_toLight[rgba[2]] };
            for (int c = 0; c < 3; ++c) {
                const float out
                    = kMatrix[c][0] * light[0] + kMatrix[c][1] * light[1] + kMatrix[c][2] * light[2];
                const float level = std::clamp(out, 0.0f, 1.0f) * (kLevels - 1) + 0.5f;
                rgba[c] = m_fromLight[static_cast<size_t>(level)];
            }
        }
    }

private:
    static constexpr int kLevels = 4096;
    float m_toLight[256];
    uint8_t m_fromLight[kLevels];
};

const Bt2020ToScreen& bt2020ToScreen()
{
    static const Bt2020ToScreen table;
    return table;
}

} // namespace

struct VideoDecoder::State {
    enum class Result { Picture, End, Error };

    const LibavFunctions* functions = nullptr; // set by a successful open of the input
    LibavInput input;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr; // the next picture, decoded ahead until its time comes
    AVFrame* picture = nullptr; // the picture shown
    SwsContext* scaler = nullptr;
    std::vector<uint8_t> scaled; // the scaler's output, in padded rows
    int turns = 0; // quarter turns clockwise from the coded picture to the shown one
    int codedWidth = 0;
    int codedHeight = 0;
    uint64_t pictureSerial = 0;
    int stream = -1;
    bool hasSound = false;
    AVRational timeBase { 1, 1 };
    int64_t start = 0;
    double duration = 0;
    int width = 0;
    int height = 0;
    double lastTime = 0; // the shown picture's start
    bool shown = false; // a picture was shown since the last seek
    bool hasNext = false; // `frame` holds the next picture, which starts at nextTime
    double nextTime = 0;
    int64_t decoded = 0;
    bool inputEnded = false;
    bool ended = false;

    ~State()
    {
        if (!functions)
            return;
        const LibavFunctions& av = *functions;
        av.sws_freeContext(scaler);
        av.av_frame_free(&picture);
        av.av_frame_free(&frame);
        av.av_packet_free(&packet);
        av.avcodec_free_context(&codec);
    }

    // Shows the next picture, decoding it first if it is not yet.
    Result decodeNext()
    {
        if (!hasNext) {
            const Result result = decodeAhead();
            if (result != Result::Picture)
                return result;
        }
        functions->av_frame_unref(picture);
        functions->av_frame_move_ref(picture, frame);
        hasNext = false;
        lastTime = nextTime;
        shown = true;
        ++pictureSerial;
        ++decoded;
        return Result::Picture;
    }

    // Decodes the next picture into `frame`; a picture without a time starts where the one
    // before did.
    Result decodeAhead()
    {
        const LibavFunctions& av = *functions;
        while (true) {
            int result = av.avcodec_receive_frame(codec, frame);
            if (result == 0) {
                int64_t pts = frame->best_effort_timestamp;
                nextTime
                    = pts != AV_NOPTS_VALUE ? static_cast<double>(pts - start) * av_q2d(timeBase) : lastTime;
                hasNext = true;
                return Result::Picture;
            }
            if (result == AVERROR_EOF) {
                ended = true;
                return Result::End;
            }
            if (result != AVERROR(EAGAIN))
                return Result::Error;
            if (inputEnded) {
                ended = true;
                return Result::End;
            }
            result = av.av_read_frame(input.format(), packet);
            if (result < 0) {
                inputEnded = true;
                av.avcodec_send_packet(codec, nullptr);
                continue;
            }
            bool ours = packet->stream_index == stream;
            int sent = ours ? av.avcodec_send_packet(codec, packet) : 0;
            av.av_packet_unref(packet);
            if (sent < 0 && sent != AVERROR(EAGAIN))
                return Result::Error;
        }
    }
};

VideoDecoder::VideoDecoder()
    : m_state(std::make_unique<State>())
{
}

VideoDecoder::~VideoDecoder() = default;

bool VideoDecoder::open(const std::string& path)
{
    State& s = *m_state;
    if (s.input.open(path, kVideoDemuxers) != LibavInput::Status::Ok)
        return false;
    s.functions = libavOpened();
    const LibavFunctions& av = *s.functions;
    AVFormatContext* format = s.input.format();
    const AVCodec* decoder = nullptr;
    s.stream = av.av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (s.stream < 0)
        return false;
    s.hasSound = av.av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    AVStream* stream = format->streams[s.stream];
    // VP8 keeps a picture's alpha in a stream of its own beside the colour (WebM's alpha_mode):
    // libvpx's decoder puts the two together, libav's own leaves the alpha out.
    if (stream->codecpar->codec_id == AV_CODEC_ID_VP8) {
        const AVDictionaryEntry* alpha = av.av_dict_get(stream->metadata, "alpha_mode", nullptr, 0);
        if (alpha && alpha->value && std::strcmp(alpha->value, "1") == 0)
            if (const AVCodec* withAlpha = av.avcodec_find_decoder_by_name("libvpx"))
                decoder = withAlpha;
    }
    s.timeBase = stream->time_base;
    if (s.timeBase.num <= 0 || s.timeBase.den <= 0)
        return false;
    s.codec = av.avcodec_alloc_context3(decoder);
    if (!s.codec || av.avcodec_parameters_to_context(s.codec, stream->codecpar) < 0)
        return false;
    s.codec->thread_count = 1;
    if (av.avcodec_open2(s.codec, decoder, nullptr) < 0)
        return false;
    s.packet = av.av_packet_alloc();
    s.frame = av.av_frame_alloc();
    s.picture = av.av_frame_alloc();
    if (!s.packet || !s.frame || !s.picture)
        return false;
    s.codedWidth = s.codec->width;
    s.codedHeight = s.codec->height;
    // The picture is shown turned as the file says: a quarter turn swaps its sides.
    s.turns = quarterTurnsOf(stream);
    s.width = s.turns % 2 ? s.codedHeight : s.codedWidth;
    s.height = s.turns % 2 ? s.codedWidth : s.codedHeight;
    s.start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    // The longer of the stream's and the container's: a stream's own duration may leave out its
    // last picture's display time.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        s.duration = static_cast<double>(stream->duration) * av_q2d(s.timeBase);
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        s.duration = std::max(s.duration, static_cast<double>(format->duration) / AV_TIME_BASE);
    if (s.width <= 0 || s.height <= 0 || !(s.duration > 0))
        return false;
    return s.decodeNext() == State::Result::Picture;
}

double VideoDecoder::duration() const
{
    return m_state->duration;
}

bool VideoDecoder::hasSound() const
{
    return m_state->hasSound;
}

int VideoDecoder::width() const
{
    return m_state->width;
}

int VideoDecoder::height() const
{
    return m_state->height;
}

int64_t VideoDecoder::decoded() const
{
    return m_state->decoded;
}

bool VideoDecoder::decodeUntil(double seconds)
{
    State& s = *m_state;
    if (!s.codec)
        return false;
    while (true) {
        if (!s.hasNext) {
            if (s.ended)
                return true;
            const State::Result result = s.decodeAhead();
            if (result == State::Result::Error)
                return false;
            if (result == State::Result::End)
                return true;
        }
        // A picture shows from its start on (the first after a seek whatever its start): the
        // one shown until then is the one before it.
        if (s.shown && s.nextTime > seconds)
            return true;
        s.decodeNext();
    }
}

bool VideoDecoder::seek(double seconds)
{
    State& s = *m_state;
    if (!s.codec || !(seconds >= 0))
        return false;
    const LibavFunctions& av = *s.functions;
    seconds = std::min(seconds, s.duration);
    int64_t ts = s.start + static_cast<int64_t>(seconds / av_q2d(s.timeBase));
    if (av.av_seek_frame(s.input.format(), s.stream, ts, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    av.avcodec_flush_buffers(s.codec);
    av.av_frame_unref(s.frame);
    s.hasNext = false;
    s.inputEnded = false;
    s.ended = false;
    s.shown = false;
    return true;
}

bool VideoDecoder::readPicture(uint8_t* rgba)
{
    State& s = *m_state;
    AVFrame* picture = s.picture;
    if (!picture || !rgba || picture->width <= 0 || picture->height <= 0 || s.codedWidth <= 0
        || s.codedHeight <= 0)
        return false;
    const LibavFunctions& av = *s.functions;
    s.scaler = av.sws_getCachedContext(s.scaler, picture->width, picture->height,
        static_cast<AVPixelFormat>(picture->format), s.codedWidth, s.codedHeight, AV_PIX_FMT_RGBA,
        SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (!s.scaler)
        return false;
    // The stream's colours: its matrix (BT.709, BT.2020, else BT.601 as for SD video and an
    // unmarked one) and its range (full for JPEG-range pictures, else limited), into full-range
    // RGB as a browser shows it.
    int matrix = SWS_CS_ITU601;
    if (picture->colorspace == AVCOL_SPC_BT709)
        matrix = SWS_CS_ITU709;
    else if (picture->colorspace == AVCOL_SPC_BT2020_NCL || picture->colorspace == AVCOL_SPC_BT2020_CL)
        matrix = SWS_CS_BT2020;
    else if (picture->colorspace == AVCOL_SPC_SMPTE240M)
        matrix = SWS_CS_SMPTE240M;
    const AVPixelFormat format = static_cast<AVPixelFormat>(picture->format);
    const int fullRange = picture->color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P
            || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P
        ? 1
        : 0;
    // The matrix's gains per level of a limited-range picture (Cr to red, Cb to blue, Cb and Cr
    // to green, 16.16). AD-HOC: Chromium's conversion holds the Cb-to-blue gain of a limited-range
    // picture at 2 (its fixed-point factors are bytes), which BT.601's 2.017, BT.709's 2.112 and
    // BT.2020's 2.168 exceed: blues and yellows are shown as it shows them, up to 9 levels from
    // the exact matrix.
    int gains[4];
    std::memcpy(gains, av.sws_getCoefficients(matrix), sizeof gains);
    if (!fullRange)
        gains[1] = std::min(gains[1], 2 << 16);
    av.sws_setColorspaceDetails(
        s.scaler, gains, fullRange, av.sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    // The scaler writes whole blocks of pixels, up to 64 bytes at a time, past the end of a
    // narrow row and of the last one: it draws into rows with room to spare, and the picture is
    // copied from there into the caller's width × height pixels.
    const size_t row = static_cast<size_t>(s.codedWidth) * 4;
    const size_t stride = (row + kScaledPadding - 1) / kScaledPadding * kScaledPadding;
    if (stride > static_cast<size_t>(std::numeric_limits<int>::max()))
        return false;
    s.scaled.resize(stride * static_cast<size_t>(s.codedHeight) + kScaledPadding);
    uint8_t* planes[4] = { s.scaled.data(), nullptr, nullptr, nullptr };
    int strides[4] = { static_cast<int>(stride), 0, 0, 0 };
    if (av.sws_scale(s.scaler, picture->data, picture->linesize, 0, picture->height, planes, strides)
        != s.codedHeight)
        return false;
    const size_t codedWidth = static_cast<size_t>(s.codedWidth);
    const size_t codedHeight = static_cast<size_t>(s.codedHeight);
    if (picture->color_primaries == AVCOL_PRI_BT2020) {
        for (size_t y = 0; y < codedHeight; ++y)
            bt2020ToScreen().convert(s.scaled.data() + y * stride, codedWidth);
    }
    if (s.turns == 0) {
        for (size_t y = 0; y < codedHeight; ++y)
            std::memcpy(rgba + y * row, s.scaled.data() + y * stride, row);
        return true;
    }
    // Coded pixel (x, y) to its place in the turned picture, width × height (sides swapped by a
    // quarter turn).
    const size_t width = static_cast<size_t>(s.width);
    for (size_t y = 0; y < codedHeight; ++y) {
        const uint8_t* from = s.scaled.data() + y * stride;
        for (size_t x = 0; x < codedWidth; ++x) {
            size_t toX = x, toY = y;
            if (s.turns == 1) {
                toX = codedHeight - 1 - y;
                toY = x;
            } else if (s.turns == 2) {
                toX = codedWidth - 1 - x;
                toY = codedHeight - 1 - y;
            } else {
                toX = y;
                toY = codedWidth - 1 - x;
            }
            std::memcpy(rgba + (toY * width + toX) * 4, from + x * 4, 4);
        }
    }
    return true;
}

uint64_t VideoDecoder::pictureSerial() const
{
    return m_state->pictureSerial;
}

} // namespace platform
