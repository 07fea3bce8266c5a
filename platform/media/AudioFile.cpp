#include "platform/media/AudioFile.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "platform/media/LibavInput.h"
#include "platform/media/LibavLibrary.h"
#include "platform/media/MediaTypes.h"
#include "platform/media/WavReader.h"

namespace platform {

const char* AudioFile::canPlayType(const std::string& mimeType)
{
    return canPlayMediaType(mimeType);
}

struct AudioFile::State {
    explicit State(const LibavFunctions& functions)
        : av(functions)
    {
    }

    const LibavFunctions& av;
    LibavInput input;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;
    int channels = 0;
    int sampleRate = 0;
    int inFormat = -1; // the sample format and channel count the converter reads
    int inChannels = 0;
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
        if (!av.av_frame_free)
            return; // the libraries never opened: nothing was made
        av.av_frame_free(&frame);
        av.av_packet_free(&packet);
        av.swr_free(&swr);
        av.avcodec_free_context(&codec);
    }

    size_t pendingFrames() const { return (pending.size() - pendingOffset) / static_cast<size_t>(channels); }

    // Sets the converter up for the decoded frame's samples. A stream may change its channels
    // or sample format from one frame to the next (an mp3 from mono to stereo, say): the
    // converter, made for the first frames' planes, would read planes the frame does not have.
    // The output keeps the file's channels. A frame of another sample rate is dropped.
    bool fitConverter()
    {
        const int frameChannels = frame->ch_layout.nb_channels;
        if (frame->format == inFormat && frameChannels == inChannels && frame->sample_rate == sampleRate)
            return true;
        if (frame->sample_rate != sampleRate || frameChannels <= 0 || frameChannels > 64 || frame->format < 0)
            return false;
        AVChannelLayout inLayout {};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av.av_channel_layout_default(&inLayout, frameChannels);
        else
            av.av_channel_layout_copy(&inLayout, &frame->ch_layout);
        AVChannelLayout outLayout {};
        av.av_channel_layout_default(&outLayout, channels);
        SwrContext* next = nullptr;
        int result = av.swr_alloc_set_opts2(&next, &outLayout, AV_SAMPLE_FMT_S16, sampleRate, &inLayout,
            static_cast<AVSampleFormat>(frame->format), sampleRate, 0, nullptr);
        av.av_channel_layout_uninit(&inLayout);
        av.av_channel_layout_uninit(&outLayout);
        if (result < 0 || av.swr_init(next) < 0) {
            av.swr_free(&next);
            return false;
        }
        av.swr_free(&swr);
        swr = next;
        inFormat = frame->format;
        inChannels = frameChannels;
        return true;
    }

    // Converts the decoded frame into `pending`; returns its first frame's number or -1 when its
    // time is unknown.
    int64_t takeFrame()
    {
        int64_t start = -1;
        if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
            start = av.av_rescale_q(
                frame->best_effort_timestamp - startPts, timeBase, AVRational { 1, sampleRate });
        if (frame->nb_samples <= 0 || !fitConverter())
            return start;
        if (pendingOffset == pending.size()) {
            pending.clear();
            pendingOffset = 0;
        }
        size_t old = pending.size();
        pending.resize(old + static_cast<size_t>(frame->nb_samples) * static_cast<size_t>(channels));
        uint8_t* out = reinterpret_cast<uint8_t*>(pending.data() + old);
        int converted = av.swr_convert(swr, &out, frame->nb_samples,
            const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        pending.resize(old + static_cast<size_t>(std::max(converted, 0)) * static_cast<size_t>(channels));
        return start;
    }

    // Decodes the next frame into `pending`. False at the end or on an error. `frameStart`
    // receives the frame's first frame number (-1 when unknown).
    bool decodeNext(int64_t* frameStart)
    {
        while (!decoderEnded) {
            int result = av.avcodec_receive_frame(codec, frame);
            if (result == 0) {
                int64_t start = takeFrame();
                av.av_frame_unref(frame);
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
            result = av.av_read_frame(input.format(), packet);
            if (result < 0) {
                inputEnded = true;
                av.avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == streamIndex) {
                // A packet the decoder refuses is skipped; the next ones may decode.
                av.avcodec_send_packet(codec, packet);
            }
            av.av_packet_unref(packet);
        }
        return false;
    }

    void resetDecoding()
    {
        av.avcodec_flush_buffers(codec);
        pending.clear();
        pendingOffset = 0;
        inputEnded = false;
        decoderEnded = false;
    }

    // Seeks the demuxer to `frame` or before it and decodes up to it exactly.
    bool seekTo(int64_t target, bool fromStart)
    {
        int64_t ts = fromStart ? startPts
                               : startPts + av.av_rescale_q(target, AVRational { 1, sampleRate }, timeBase);
        if (av.av_seek_frame(input.format(), streamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0
            && av.avformat_seek_file(input.format(), streamIndex, INT64_MIN, ts, ts, 0) < 0)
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

AudioFile::AudioFile(std::unique_ptr<WavReader> wav)
    : m_wav(std::move(wav))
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

    struct stat info { };
    if (path.empty() || path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0
        || !S_ISREG(info.st_mode))
        return fail(OpenError::NotARegularFile);
    // A wave file of plain samples needs no codec library; other wave encodings (ADPCM, a-law,
    // ...) and whatever is not a wave file go to them.
    if (std::unique_ptr<WavReader> wav = WavReader::open(path))
        return std::unique_ptr<AudioFile>(new AudioFile(std::move(wav)));

    // The table is only used once the input opened, which needs the libraries.
    static const LibavFunctions kNone {};
    const LibavFunctions* functions = libav();
    auto state = std::make_unique<State>(functions ? *functions : kNone);
    LibavInput::Status status = state->input.open(path, kAudioDemuxers);
    if (status == LibavInput::Status::NotARegularFile)
        return fail(OpenError::NotARegularFile);
    if (!functions)
        return fail(OpenError::NoDecoder);
    if (status != LibavInput::Status::Ok)
        return fail(OpenError::UnknownFormat);
    const LibavFunctions& av = *functions;

    AVFormatContext* format = state->input.format();
    const AVCodec* decoder = nullptr;
    int index = av.av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (index < 0)
        return fail(index == AVERROR_DECODER_NOT_FOUND ? OpenError::NoDecoder : OpenError::NoAudioStream);
    AVStream* stream = format->streams[index];
    state->streamIndex = index;
    state->timeBase = stream->time_base;
    if (state->timeBase.num <= 0 || state->timeBase.den <= 0)
        return fail(OpenError::BadStream);

    state->codec = av.avcodec_alloc_context3(decoder);
    if (!state->codec || av.avcodec_parameters_to_context(state->codec, stream->codecpar) < 0)
        return fail(OpenError::NoDecoder);
    state->codec->thread_count = 1;
    if (av.avcodec_open2(state->codec, decoder, nullptr) < 0)
        return fail(OpenError::NoDecoder);

    state->channels = state->codec->ch_layout.nb_channels;
    state->sampleRate = state->codec->sample_rate;
    // Bounds that keep every product below in range; the engine has its own, narrower ones.
    if (state->channels <= 0 || state->channels > 64 || state->sampleRate <= 0
        || state->sampleRate > 10'000'000)
        return fail(OpenError::BadStream);

    AVChannelLayout inLayout {};
    if (state->codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av.av_channel_layout_default(&inLayout, state->channels);
    else
        av.av_channel_layout_copy(&inLayout, &state->codec->ch_layout);
    AVChannelLayout outLayout {};
    av.av_channel_layout_copy(&outLayout, &inLayout);
    int swrResult = av.swr_alloc_set_opts2(&state->swr, &outLayout, AV_SAMPLE_FMT_S16, state->sampleRate,
        &inLayout, state->codec->sample_fmt, state->sampleRate, 0, nullptr);
    av.av_channel_layout_uninit(&inLayout);
    av.av_channel_layout_uninit(&outLayout);
    if (swrResult < 0 || av.swr_init(state->swr) < 0)
        return fail(OpenError::BadStream);
    state->inFormat = state->codec->sample_fmt;
    state->inChannels = state->channels;

    state->packet = av.av_packet_alloc();
    state->frame = av.av_frame_alloc();
    if (!state->packet || !state->frame)
        return fail(OpenError::BadStream);

    state->startPts = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        state->lengthFrames
            = av.av_rescale_q(stream->duration, stream->time_base, AVRational { 1, state->sampleRate });
    else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        state->lengthFrames = av.av_rescale(format->duration, state->sampleRate, AV_TIME_BASE);
    state->lengthFrames = std::max<int64_t>(state->lengthFrames, 0);
    return std::unique_ptr<AudioFile>(new AudioFile(std::move(state)));
}

double AudioFile::sampleRate() const
{
    if (m_wav)
        return m_wav->sampleRate();
    return m_state->sampleRate;
}

int AudioFile::channels() const
{
    if (m_wav)
        return m_wav->channels();
    return m_state->channels;
}

int64_t AudioFile::lengthFrames() const
{
    if (m_wav)
        return m_wav->lengthFrames();
    return m_state->lengthFrames;
}

int64_t AudioFile::position() const
{
    if (m_wav)
        return m_wav->position();
    return m_state->position;
}

size_t AudioFile::read(int16_t* out, size_t frames)
{
    if (m_wav)
        return m_wav->read(out, frames);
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
    if (m_wav) {
        m_wav->seek(frame);
        return true;
    }
    State& s = *m_state;
    frame = std::max<int64_t>(frame, 0);
    if (s.seekTo(frame, false))
        return true;
    // The container could not land at or before the frame with a known time: decode from the
    // start and count.
    return s.seekTo(frame, true);
}

} // namespace platform
