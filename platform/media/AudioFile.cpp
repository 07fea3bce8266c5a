#include "platform/media/AudioFile.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "platform/media/LibavInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace platform {

namespace {

// The demuxers of the formats the runtime plays (libavformat's names; the mov demuxer reads mp4
// and m4a, the wav demuxer also RIFF/RF64 wave files).
constexpr const char* kAudioFormats = "mp3,mov,wav,caf,aiff";

} // namespace

struct AudioFile::State {
    LibavInput input;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;
    int channels = 0;
    int sampleRate = 0;
    int64_t lengthFrames = 0;
    int64_t startPts = 0; // the stream's first timestamp, in its time base
    AVRational timeBase { 1, 1 };

    // Decoded samples not handed out yet.
    std::vector<int16_t> pending;
    size_t pendingOffset = 0; // in samples
    int64_t position = 0; // frames handed out (or skipped by a seek)
    bool inputEnded = false; // the demuxer has no more packets; the decoder was drained
    bool decoderEnded = false;

    ~State()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&swr);
        avcodec_free_context(&codec);
    }

    size_t pendingFrames() const { return (pending.size() - pendingOffset) / static_cast<size_t>(channels); }

    // Converts the decoded frame into `pending`; returns its first frame's number or -1 when its
    // time is unknown.
    int64_t takeFrame()
    {
        int64_t start = -1;
        if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
            start = av_rescale_q(
                frame->best_effort_timestamp - startPts, timeBase, AVRational { 1, sampleRate });
        if (frame->nb_samples <= 0)
            return start;
        if (pendingOffset == pending.size()) {
            pending.clear();
            pendingOffset = 0;
        }
        size_t old = pending.size();
        pending.resize(old + static_cast<size_t>(frame->nb_samples) * static_cast<size_t>(channels));
        uint8_t* out = reinterpret_cast<uint8_t*>(pending.data() + old);
        int converted = swr_convert(swr, &out, frame->nb_samples,
            const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        pending.resize(old + static_cast<size_t>(std::max(converted, 0)) * static_cast<size_t>(channels));
        return start;
    }

    // Decodes the next frame into `pending`. False at the end or on an error. `frameStart`
    // receives the frame's first frame number (-1 when unknown).
    bool decodeNext(int64_t* frameStart)
    {
        while (!decoderEnded) {
            int result = avcodec_receive_frame(codec, frame);
            if (result == 0) {
                int64_t start = takeFrame();
                av_frame_unref(frame);
                if (frameStart)
                    *frameStart = start;
                return true;
            }
            if (result == AVERROR_EOF) {
                decoderEnded = true;
                break;
            }
            if (result != AVERROR(EAGAIN)) {
                decoderEnded = true;
                break;
            }
            if (inputEnded) {
                decoderEnded = true;
                break;
            }
            result = av_read_frame(input.format(), packet);
            if (result < 0) {
                inputEnded = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == streamIndex) {
                // A packet the decoder refuses is skipped; the next ones may decode.
                avcodec_send_packet(codec, packet);
            }
            av_packet_unref(packet);
        }
        return false;
    }

    void resetDecoding()
    {
        avcodec_flush_buffers(codec);
        pending.clear();
        pendingOffset = 0;
        inputEnded = false;
        decoderEnded = false;
    }

    // Seeks the demuxer to `frame` or before it and decodes up to it exactly.
    bool seekTo(int64_t target, bool fromStart)
    {
        int64_t ts
            = fromStart ? startPts : startPts + av_rescale_q(target, AVRational { 1, sampleRate }, timeBase);
        if (av_seek_frame(input.format(), streamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0
            && avformat_seek_file(input.format(), streamIndex, INT64_MIN, ts, ts, 0) < 0)
            return false;
        resetDecoding();
        int64_t at = fromStart ? 0 : -1;
        while (true) {
            int64_t frameStart = -1;
            if (!decodeNext(&frameStart)) {
                // Past the end: nothing more to read.
                pending.clear();
                pendingOffset = 0;
                position = target;
                return true;
            }
            size_t got = pendingFrames();
            if (at < 0) {
                if (frameStart < 0 || frameStart > target)
                    return false; // unknown time, or the demuxer went past: the caller rewinds
                at = frameStart;
            }
            int64_t end = at + static_cast<int64_t>(got);
            if (end > target) {
                // Everything decoded before this frame was dropped already.
                pendingOffset += static_cast<size_t>(target - at) * static_cast<size_t>(channels);
                position = target;
                return true;
            }
            pending.clear();
            pendingOffset = 0;
            at = end;
        }
    }
};

AudioFile::AudioFile(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

AudioFile::~AudioFile() = default;

std::unique_ptr<AudioFile> AudioFile::open(const std::string& path, OpenError* error)
{
    auto fail = [error](OpenError why) -> std::unique_ptr<AudioFile> {
        if (error)
            *error = why;
        return nullptr;
    };
    if (error)
        *error = OpenError::None;

    auto state = std::make_unique<State>();
    LibavInput::Status status = state->input.open(path, kAudioFormats);
    if (status == LibavInput::Status::NotARegularFile)
        return fail(OpenError::NotARegularFile);
    if (status != LibavInput::Status::Ok)
        return fail(OpenError::UnknownFormat);

    AVFormatContext* format = state->input.format();
    const AVCodec* decoder = nullptr;
    int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (index < 0)
        return fail(index == AVERROR_DECODER_NOT_FOUND ? OpenError::NoDecoder : OpenError::NoAudioStream);
    AVStream* stream = format->streams[index];
    state->streamIndex = index;
    state->timeBase = stream->time_base;
    if (state->timeBase.num <= 0 || state->timeBase.den <= 0)
        return fail(OpenError::BadStream);

    state->codec = avcodec_alloc_context3(decoder);
    if (!state->codec || avcodec_parameters_to_context(state->codec, stream->codecpar) < 0)
        return fail(OpenError::NoDecoder);
    state->codec->thread_count = 1;
    if (avcodec_open2(state->codec, decoder, nullptr) < 0)
        return fail(OpenError::NoDecoder);

    state->channels = state->codec->ch_layout.nb_channels;
    state->sampleRate = state->codec->sample_rate;
    // Bounds that keep every product below in range; the engine has its own, narrower ones.
    if (state->channels <= 0 || state->channels > 64 || state->sampleRate <= 0
        || state->sampleRate > 10'000'000)
        return fail(OpenError::BadStream);

    AVChannelLayout inLayout {};
    if (state->codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&inLayout, state->channels);
    else
        av_channel_layout_copy(&inLayout, &state->codec->ch_layout);
    AVChannelLayout outLayout {};
    av_channel_layout_copy(&outLayout, &inLayout);
    int swrResult = swr_alloc_set_opts2(&state->swr, &outLayout, AV_SAMPLE_FMT_S16, state->sampleRate,
        &inLayout, state->codec->sample_fmt, state->sampleRate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (swrResult < 0 || swr_init(state->swr) < 0)
        return fail(OpenError::BadStream);

    state->packet = av_packet_alloc();
    state->frame = av_frame_alloc();
    if (!state->packet || !state->frame)
        return fail(OpenError::BadStream);

    state->startPts = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        state->lengthFrames
            = av_rescale_q(stream->duration, stream->time_base, AVRational { 1, state->sampleRate });
    else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        state->lengthFrames = av_rescale(format->duration, state->sampleRate, AV_TIME_BASE);
    state->lengthFrames = std::max<int64_t>(state->lengthFrames, 0);
    return std::unique_ptr<AudioFile>(new AudioFile(std::move(state)));
}

double AudioFile::sampleRate() const
{
    return m_state->sampleRate;
}

int AudioFile::channels() const
{
    return m_state->channels;
}

int64_t AudioFile::lengthFrames() const
{
    return m_state->lengthFrames;
}

int64_t AudioFile::position() const
{
    return m_state->position;
}

size_t AudioFile::read(int16_t* out, size_t frames)
{
    State& s = *m_state;
    const size_t channels = static_cast<size_t>(s.channels);
    size_t done = 0;
    while (done < frames) {
        size_t available = s.pendingFrames();
        if (available == 0) {
            if (!s.decodeNext(nullptr))
                break;
            continue;
        }
        size_t n = std::min(available, frames - done);
        std::memcpy(
            out + done * channels, s.pending.data() + s.pendingOffset, n * channels * sizeof(int16_t));
        s.pendingOffset += n * channels;
        done += n;
    }
    s.position += static_cast<int64_t>(done);
    return done;
}

bool AudioFile::seek(int64_t frame)
{
    State& s = *m_state;
    frame = std::max<int64_t>(frame, 0);
    if (s.seekTo(frame, false))
        return true;
    // The container could not land at or before the frame with a known time: decode from the
    // start and count.
    return s.seekTo(frame, true);
}

} // namespace platform
