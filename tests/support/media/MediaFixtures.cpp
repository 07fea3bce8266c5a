/*
 * Writes media files for tests: WAV byte by byte, the compressed kinds through libavcodec encoders
 * and libavformat muxers. encodeAudio and encodeVideo drive the Output holder in one order: open
 * allocates muxer, stream, encoder, frame and packet; the caller fills in encoder parameters;
 * start opens the encoder, copies its parameters to the stream, opens the file and writes the
 * header; send runs once per frame; finish drains the encoder and writes the trailer.
 * encodeFlatVideo opens its encoder by hand, in that same order, so that it can pass libvpx
 * options. encodeVideoWithSound writes pictures and sound to separate files and remuxes them into
 * one.
 */
#include "tests/support/media/MediaFixtures.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

namespace vesko::test {

namespace {

// Appends the low `bytes` bytes of value, least significant first; e.g. 0x12345678 with bytes 2
// appends 0x78 then 0x56, and the higher bytes are dropped.
void putLE(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Encoder, muxer and output of one file, freed together.
struct Output {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    // Owned by format, so the destructor does not free it separately.
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    // Each free function takes a null pointer and nulls what it frees, so an Output left half
    // built by a failed open or start is torn down the same way; the file is closed before the
    // muxer context that holds it is freed.
    ~Output()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // The muxer is chosen by name and the path only recorded as format->url; the file itself is
    // opened later in start. On failure the destructor frees whatever was allocated.
    bool open(const std::string& path, const char* muxer, const AVCodec* encoder)
    {
        if (!encoder || avformat_alloc_output_context2(&format, nullptr, muxer, path.c_str()) < 0)
            return false;
        stream = avformat_new_stream(format, nullptr);
        codec = avcodec_alloc_context3(encoder);
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        // The global-header flag must be set before avcodec_open2, so that the encoder puts its
        // headers in extradata for muxers that want them in the container rather than in packets.
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        return stream && codec && frame && packet;
    }

    // Stream parameters are copied only after avcodec_open2, which fills in values such as
    // frame_size and extradata. The stream time base set here is only a request:
    // avformat_write_header may change it, which is why send rescales each packet.
    bool start(const AVCodec* encoder)
    {
        if (avcodec_open2(codec, encoder, nullptr) < 0)
            return false;
        if (avcodec_parameters_from_context(stream->codecpar, codec) < 0)
            return false;
        stream->time_base = codec->time_base;
        if (avio_open(&format->pb, format->url, AVIO_FLAG_WRITE) < 0)
            return false;
        return avformat_write_header(format, nullptr) >= 0;
    }

    // Sends one frame (null: the end) and writes what the encoder gives back.
    bool send(AVFrame* input)
    {
        if (avcodec_send_frame(codec, input) < 0)
            return false;
        // Drains every packet the encoder has ready; EAGAIN (it wants more input) and EOF (the
        // flush after a null frame is done) both count as success.
        while (true) {
            int result = avcodec_receive_packet(codec, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0)
                return false;
            // Each picture shows for one frame time, also the last one.
            if (codec->codec_type == AVMEDIA_TYPE_VIDEO && packet->duration == 0)
                packet->duration = 1;
            // Packet times are in the encoder's time base (1/sampleRate or 1/fps) and must be
            // converted to the base the muxer settled on.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's data and resets it, so the same packet can take
            // the next receive.
            if (av_interleaved_write_frame(format, packet) < 0)
                return false;
        }
    }

    // A null frame starts draining, so send's loop collects the delayed packets until EOF; the
    // trailer is written only after that.
    bool finish() { return send(nullptr) && av_write_trailer(format) >= 0; }
};

} // namespace

// Ignores channel, so every channel carries the same 440 Hz sine with peak 16000. E.g. at 44100
// Hz, frame 25 is t ≈ 0.000567 s, close to a quarter period, and the conversion truncates toward
// zero to 15999.
int16_t toneSample(int64_t frame, int channel, int sampleRate)
{
    double t = static_cast<double>(frame) / sampleRate;
    return static_cast<int16_t>(16000.0 * std::sin(2.0 * M_PI * 440.0 * t));
}

// Builds the whole file in memory, a 44-byte header then interleaved little-endian 16-bit samples,
// and writes it in one call.
bool writeWav(const std::string& path, int sampleRate, int channels, int64_t frames, SampleFunction sample)
{
    if (!sample)
        sample = [sampleRate](int64_t frame, int channel) { return toneSample(frame, channel, sampleRate); };
    // Two bytes per sample per channel, e.g. 44100 frames of stereo give 176400; the header's size
    // fields are 32 bits, so this must stay below 2^32.
    const uint32_t dataBytes = static_cast<uint32_t>(frames * channels * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    out.insert(out.end(), { 'R', 'I', 'F', 'F' });
    // The RIFF size counts everything after this field: the 4-byte WAVE tag, the 24-byte fmt chunk
    // and the 8-byte data chunk header make 36, plus the samples.
    putLE(out, 36 + dataBytes, 4);
    out.insert(out.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    putLE(out, 16, 4);
    putLE(out, 1, 2); // PCM
    putLE(out, static_cast<uint32_t>(channels), 2);
    putLE(out, static_cast<uint32_t>(sampleRate), 4);
    // Byte rate, then block align (bytes per frame), then bits per sample; e.g. 44100 Hz stereo
    // gives 176400, 4 and 16.
    putLE(out, static_cast<uint32_t>(sampleRate * channels * 2), 4);
    putLE(out, static_cast<uint32_t>(channels * 2), 2);
    putLE(out, 16, 2);
    out.insert(out.end(), { 'd', 'a', 't', 'a' });
    putLE(out, dataBytes, 4);
    for (int64_t frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < channels; ++channel)
            putLE(out, static_cast<uint16_t>(sample(frame, channel)), 2);
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    // Closing flushes and can fail, so both the write and the close must succeed.
    return std::fclose(file) == 0 && ok;
}

bool encodeAudio(const std::string& path, AudioKind kind, int sampleRate, int channels, double seconds)
{
    // These defaults are the Mp3 case.
    const char* encoderName = "libmp3lame";
    const char* muxer = "mp3";
    switch (kind) {
    case AudioKind::Mp3:
        break;
    case AudioKind::M4a:
        encoderName = "aac";
        muxer = "ipod";
        break;
    case AudioKind::Aiff:
        encoderName = "pcm_s16be";
        muxer = "aiff";
        break;
    case AudioKind::Caf:
        encoderName = "pcm_s16le";
        muxer = "caf";
        break;
    case AudioKind::OggVorbis:
        encoderName = "libvorbis";
        muxer = "ogg";
        break;
    case AudioKind::WebmOpus:
        encoderName = "libopus";
        muxer = "webm";
        break;
    case AudioKind::Flac:
        encoderName = "flac";
        muxer = "flac";
        break;
    }
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
    if (!encoder)
        return false;
    Output out;
    if (!out.open(path, muxer, encoder))
        return false;
    AVCodecContext* codec = out.codec;
    // The encoder's first advertised sample format is used, and the switch below converts the tone
    // into it; an encoder that lists none gets interleaved 16-bit.
    codec->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    codec->sample_rate = sampleRate;
    av_channel_layout_default(&codec->ch_layout, channels);
    // 64 kbit/s per channel, e.g. 128000 for stereo.
    codec->bit_rate = 64000 * channels;
    // One tick per sample, so each frame's pts below is simply the index of its first sample.
    codec->time_base = AVRational { 1, sampleRate };
    if (!out.start(encoder))
        return false;

    // An encoder with a fixed frame size gets exactly that many samples per frame, except the
    // last; one that reports 0 gets 1024. E.g. 1.5 s at 44100 Hz is 66150 samples; with 1152 per
    // frame that is 57 full frames and a last one of 486.
    const int frameSize = codec->frame_size > 0 ? codec->frame_size : 1024;
    const int64_t total = static_cast<int64_t>(seconds * sampleRate);
    for (int64_t at = 0; at < total; at += frameSize) {
        int n = static_cast<int>(std::min<int64_t>(frameSize, total - at));
        AVFrame* frame = out.frame;
        // The frame is reused: unref drops the previous buffers and get_buffer allocates new ones
        // sized from format, nb_samples and ch_layout, which must be set before it.
        av_frame_unref(frame);
        frame->format = codec->sample_fmt;
        frame->nb_samples = n;
        av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
        frame->sample_rate = sampleRate;
        if (av_frame_get_buffer(frame, 0) < 0)
            return false;
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < channels; ++c) {
                int16_t s = toneSample(at + i, c, sampleRate);
                // Planar formats put channel c in data[c]; interleaved ones put all channels in
                // data[0] at i * channels + c. Floats are scaled by 1/32768 and 32-bit integers
                // shifted up 16 bits, e.g. 16000 becomes 0.48828125 or 1048576000. Any other
                // format is written as interleaved 16-bit.
                switch (codec->sample_fmt) {
                case AV_SAMPLE_FMT_FLTP:
                    reinterpret_cast<float*>(frame->data[c])[i] = s / 32768.0f;
                    break;
                case AV_SAMPLE_FMT_FLT:
                    reinterpret_cast<float*>(frame->data[0])[i * channels + c] = s / 32768.0f;
                    break;
                case AV_SAMPLE_FMT_S16P:
                    reinterpret_cast<int16_t*>(frame->data[c])[i] = s;
                    break;
                case AV_SAMPLE_FMT_S32P:
                    reinterpret_cast<int32_t*>(frame->data[c])[i] = s * 65536;
                    break;
                case AV_SAMPLE_FMT_S32:
                    reinterpret_cast<int32_t*>(frame->data[0])[i * channels + c] = s * 65536;
                    break;
                default:
                    reinterpret_cast<int16_t*>(frame->data[0])[i * channels + c] = s;
                    break;
                }
            }
        }
        frame->pts = at;
        if (!out.send(frame))
            return false;
    }
    return out.finish();
}

// The encoder comes from the kind (the native MPEG-4 one, or libvpx for VP8 and VP9), then seconds
// * fps synthetic YUV 4:2:0 frames go through Output.
bool encodeVideo(const std::string& path, int width, int height, int fps, double seconds, VideoKind kind,
    int clockwiseDegrees)
{
    const AVCodec* encoder = kind == VideoKind::Mpeg4 ? avcodec_find_encoder(AV_CODEC_ID_MPEG4)
        : kind == VideoKind::Vp8 || kind == VideoKind::Vp8WithAlpha
        ? avcodec_find_encoder_by_name("libvpx")
        : avcodec_find_encoder_by_name("libvpx-vp9");
    if (!encoder)
        return false;
    Output out;
    if (!out.open(path, kind == VideoKind::Mpeg4 ? "mp4" : "webm", encoder))
        return false;
    AVCodecContext* codec = out.codec;
    codec->width = width;
    codec->height = height;
    const bool alpha = kind == VideoKind::Vp8WithAlpha;
    // The alpha format adds a fourth, full-resolution plane, data[3].
    codec->pix_fmt = alpha ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
    // One tick per frame, so pts is the frame index; gop_size = fps asks for a key frame at least
    // once per second of video.
    codec->time_base = AVRational { 1, fps };
    codec->framerate = AVRational { fps, 1 };
    codec->gop_size = fps;
    codec->bit_rate = 200000;
    // libvpx encodes the alpha only without its alternate reference frames.
    if (alpha && av_opt_set(codec->priv_data, "auto-alt-ref", "0", 0) < 0)
        return false;
    if (clockwiseDegrees != 0) {
        // The display matrix is nine 32-bit values kept as stream side data; the header is written
        // in start, so it is attached before that.
        uint8_t* matrix = av_stream_new_side_data(out.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t));
        if (!matrix)
            return false;
        av_display_rotation_set(reinterpret_cast<int32_t*>(matrix), clockwiseDegrees);
    }
    if (!out.start(encoder))
        return false;
    // Truncated, e.g. 1.5 s at 10 fps gives 15 frames.
    const int total = static_cast<int>(seconds * fps);
    for (int i = 0; i < total; ++i) {
        AVFrame* frame = out.frame;
        av_frame_unref(frame);
        frame->format = codec->pix_fmt;
        frame->width = width;
        frame->height = height;
        if (av_frame_get_buffer(frame, 0) < 0)
            return false;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Luma rises by one per step right or down and by three per frame, wrapping past
                // 255 through the cast; e.g. pixel (10, 20) of frame 2 is 36.
                frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>(x + y + i * 3);
                // Left half opaque, right half transparent; with an odd width the middle column
                // falls in the transparent half.
                if (alpha)
                    frame->data[3][y * frame->linesize[3] + x] = x < width / 2 ? 255 : 0;
            }
        }
        // The 4:2:0 chroma planes are half size each way; Cb stays neutral at 128 while Cr rises
        // by one per frame from 64, wrapping to 0 at frame 192.
        for (int y = 0; y < height / 2; ++y) {
            for (int x = 0; x < width / 2; ++x) {
                frame->data[1][y * frame->linesize[1] + x] = 128;
                frame->data[2][y * frame->linesize[2] + x] = static_cast<uint8_t>(64 + i);
            }
        }
        frame->pts = i;
        if (!out.send(frame))
            return false;
    }
    return out.finish();
}

// Writes three 16 × 16 frames of one colour, with the Y, Cb and Cr values placed in the planes as
// given; the colour flags only label the stream for readers.
bool encodeFlatVideo(const std::string& path, uint8_t y, uint8_t cb, uint8_t cr, bool bt709, bool fullRange)
{
    const AVCodec* encoder = avcodec_find_encoder_by_name("libvpx-vp9");
    Output out;
    if (!encoder || !out.open(path, "webm", encoder))
        return false;
    AVCodecContext* codec = out.codec;
    const int size = 16, fps = 10;
    codec->width = size;
    codec->height = size;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = AVRational { 1, fps };
    codec->framerate = AVRational { fps, 1 };
    // Matrix, primaries and transfer all follow one flag; the range flag tells readers whether the
    // values are full range (JPEG) or limited (MPEG).
    codec->colorspace = bt709 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
    codec->color_primaries = bt709 ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
    codec->color_trc = bt709 ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
    codec->color_range = fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    // Lossless, so that the colour read back is the one written.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "lossless", "1", 0);
    // Realtime deadline and cpu-used 8 favour speed; lossless keeps the values exact.
    av_dict_set(&options, "deadline", "realtime", 0);
    av_dict_set(&options, "cpu-used", "8", 0);
    // avcodec_open2 leaves the options it did not use in the dictionary, which is freed whether or
    // not opening worked.
    const bool opened = avcodec_open2(codec, encoder, &options) >= 0;
    av_dict_free(&options);
    if (!opened || avcodec_parameters_from_context(out.stream->codecpar, codec) < 0)
        return false;
    out.stream->time_base = codec->time_base;
    if (avio_open(&out.format->pb, out.format->url, AVIO_FLAG_WRITE) < 0
        || avformat_write_header(out.format, nullptr) < 0)
        return false;
    // Three identical frames, pts 0 to 2 in tenths of a second.
    for (int i = 0; i < 3; ++i) {
        AVFrame* frame = out.frame;
        av_frame_unref(frame);
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = size;
        frame->height = size;
        if (av_frame_get_buffer(frame, 0) < 0)
            return false;
        for (int row = 0; row < size; ++row)
            std::memset(frame->data[0] + row * frame->linesize[0], y, size);
        for (int row = 0; row < size / 2; ++row) {
            std::memset(frame->data[1] + row * frame->linesize[1], cb, size / 2);
            std::memset(frame->data[2] + row * frame->linesize[2], cr, size / 2);
        }
        frame->pts = i;
        if (!out.send(frame))
            return false;
    }
    return out.finish();
}

// Copies the packets of the first stream of each input into one mp4 file, interleaved.
bool remux(const std::vector<std::string>& inputs, const std::string& path)
{
    // Every handle starts null, so the cleanup at the end works from any point of failure; input
    // i's first stream becomes output stream i.
    std::vector<AVFormatContext*> sources(inputs.size(), nullptr);
    AVFormatContext* output = nullptr;
    AVPacket* packet = av_packet_alloc();
    bool ok = packet && avformat_alloc_output_context2(&output, nullptr, "mp4", path.c_str()) >= 0;
    for (size_t i = 0; ok && i < inputs.size(); ++i) {
        // An input that has no streams fails the whole remux.
        ok = avformat_open_input(&sources[i], inputs[i].c_str(), nullptr, nullptr) >= 0
            && avformat_find_stream_info(sources[i], nullptr) >= 0 && sources[i]->nb_streams > 0;
        AVStream* stream = ok ? avformat_new_stream(output, nullptr) : nullptr;
        ok = stream && avcodec_parameters_copy(stream->codecpar, sources[i]->streams[0]->codecpar) >= 0;
        if (ok) {
            // Clearing the tag lets the mp4 muxer choose its own tag for the codec instead of
            // keeping the source container's.
            stream->codecpar->codec_tag = 0;
            stream->time_base = sources[i]->streams[0]->time_base;
        }
    }
    ok = ok && avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0
        && avformat_write_header(output, nullptr) >= 0;
    // Inputs are read one after another, not by time; av_interleaved_write_frame buffers packets
    // and orders them across streams, so the file still comes out interleaved.
    for (size_t i = 0; ok && i < inputs.size(); ++i) {
        while (ok && av_read_frame(sources[i], packet) >= 0) {
            // Only each input's first stream is copied; packets of other streams are dropped.
            if (packet->stream_index == 0) {
                // From the source stream's time base to the one the output header settled on.
                av_packet_rescale_ts(
                    packet, sources[i]->streams[0]->time_base, output->streams[i]->time_base);
                packet->stream_index = static_cast<int>(i);
                // The byte position in the source file means nothing in the output.
                packet->pos = -1;
                ok = av_interleaved_write_frame(output, packet) >= 0;
            }
            // Frees the skipped packets; written ones are already blank.
            av_packet_unref(packet);
        }
    }
    ok = ok && av_write_trailer(output) >= 0;
    // Also called for inputs never opened, which are still null.
    for (AVFormatContext*& source : sources)
        avformat_close_input(&source);
    if (output) {
        if (output->pb)
            avio_closep(&output->pb);
        avformat_free_context(output);
    }
    av_packet_free(&packet);
    return ok;
}

bool encodeVideoWithSound(const std::string& path, int width, int height, int fps, double seconds)
{
    // Scratch files next to the target, removed whether or not each step succeeded.
    const std::string pictures = path + ".pictures.mp4";
    const std::string sound = path + ".sound.m4a";
    // The steps stop at the first failure; the sound is 44.1 kHz stereo AAC of the same length as
    // the pictures.
    bool ok = encodeVideo(pictures, width, height, fps, seconds)
        && encodeAudio(sound, AudioKind::M4a, 44100, 2, seconds) && remux({ pictures, sound }, path);
    std::remove(pictures.c_str());
    std::remove(sound.c_str());
    return ok;
}

} // namespace vesko::test
