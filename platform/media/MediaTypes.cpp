#include "platform/media/MediaTypes.h"

#include <algorithm>
#include <vector>

#include "platform/media/LibavLibrary.h"

namespace platform {

// libavformat's names; the mov demuxer reads mp4 and m4a, the matroska one WebM, the wav one
// RIFF and RF64 wave files as well as the encodings WavReader leaves to it.
const char* const kAudioDemuxers = "mp3,mov,wav,caf,aiff,ogg,matroska,flac,aac";
const char* const kVideoDemuxers = "mov,matroska";

namespace {

enum class Reader { Native, Libav };

struct Container {
    const char* type;
    Reader reader;
    const char* demuxer; // when read through libav
    // The codec a type without a codecs parameter implies, answered "probably" when it decodes;
    // NONE: the type alone answers "maybe".
    AVCodecID implied;
    // The codec families this container may name; see codecOf.
    const char* families;
};

// Chromium's list of types, less those nothing here reads.
constexpr Container kContainers[] = {
    { "audio/wav", Reader::Native, "wav", AV_CODEC_ID_NONE, "wav" },
    { "audio/x-wav", Reader::Native, "wav", AV_CODEC_ID_NONE, "wav" },
    { "audio/mpeg", Reader::Libav, "mp3", AV_CODEC_ID_MP3, "mp3" },
    { "audio/mp3", Reader::Libav, "mp3", AV_CODEC_ID_MP3, "mp3" },
    { "audio/aac", Reader::Libav, "aac", AV_CODEC_ID_AAC, "" },
    { "audio/flac", Reader::Libav, "flac", AV_CODEC_ID_FLAC, "" },
    { "audio/mp4", Reader::Libav, "mov", AV_CODEC_ID_NONE, "mp4a" },
    { "audio/x-m4a", Reader::Libav, "mov", AV_CODEC_ID_NONE, "mp4a" },
    { "video/mp4", Reader::Libav, "mov", AV_CODEC_ID_NONE, "mp4a,mp4v" },
    { "audio/ogg", Reader::Libav, "ogg", AV_CODEC_ID_NONE, "ogg" },
    { "application/ogg", Reader::Libav, "ogg", AV_CODEC_ID_NONE, "ogg" },
    { "video/ogg", Reader::Libav, "ogg", AV_CODEC_ID_NONE, "ogg" },
    { "audio/webm", Reader::Libav, "matroska", AV_CODEC_ID_NONE, "webm" },
    { "video/webm", Reader::Libav, "matroska", AV_CODEC_ID_NONE, "webm" },
    { "video/x-matroska", Reader::Libav, "matroska", AV_CODEC_ID_NONE, "webm,mp4a,mp4v" },
};

std::string lowerTrimmed(std::string text)
{
    size_t begin = text.find_first_not_of(" \t\"'");
    size_t end = text.find_last_not_of(" \t\"'");
    text = begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

bool listed(const char* families, const char* family)
{
    std::string list = std::string(",") + families + ",";
    return list.find(std::string(",") + family + ",") != std::string::npos;
}

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The decoder a codecs-parameter entry names in a container of `families`; NONE for a name the
// container does not carry or nothing here decodes (HEVC, Theora, ...). `wavPcm` is set for
// a wave file's format tag 1, which needs no decoder.
AVCodecID codecOf(const std::string& name, const char* families, bool* wavPcm)
{
    *wavPcm = false;
    if (listed(families, "wav")) {
        *wavPcm = name == "1";
        return AV_CODEC_ID_NONE;
    }
    if (listed(families, "mp3") && name == "mp3")
        return AV_CODEC_ID_MP3;
    if (listed(families, "mp4a")) {
        if (name == "mp4a.69" || name == "mp4a.6b" || name == "mp4a.40.34" || name == "mp3")
            return AV_CODEC_ID_MP3;
        if (name == "mp4a.40.2" || name == "mp4a.40.02" || name == "mp4a.40.5" || name == "mp4a.40.05"
            || name == "mp4a.40.29" || name == "mp4a.40" || name == "mp4a.67")
            return AV_CODEC_ID_AAC;
        if (name == "flac" || name == "fla")
            return AV_CODEC_ID_FLAC;
        if (name == "opus" || name == "opu")
            return AV_CODEC_ID_OPUS;
    }
    if (listed(families, "mp4v")) {
        if (startsWith(name, "avc1.") || startsWith(name, "avc3.") || name == "avc1" || name == "avc3")
            return AV_CODEC_ID_H264;
        if (startsWith(name, "vp09."))
            return AV_CODEC_ID_VP9;
        if (startsWith(name, "av01."))
            return AV_CODEC_ID_AV1;
    }
    if (listed(families, "ogg")) {
        if (name == "vorbis")
            return AV_CODEC_ID_VORBIS;
        if (name == "opus")
            return AV_CODEC_ID_OPUS;
        if (name == "flac")
            return AV_CODEC_ID_FLAC;
    }
    if (listed(families, "webm")) {
        if (name == "vorbis")
            return AV_CODEC_ID_VORBIS;
        if (name == "opus")
            return AV_CODEC_ID_OPUS;
        if (name == "vp8" || name == "vp8.0")
            return AV_CODEC_ID_VP8;
        if (name == "vp9" || name == "vp9.0" || startsWith(name, "vp09."))
            return AV_CODEC_ID_VP9;
        if (startsWith(name, "av01."))
            return AV_CODEC_ID_AV1;
    }
    return AV_CODEC_ID_NONE;
}

} // namespace

const char* canPlayMediaType(const std::string& mimeType)
{
    std::string type = mimeType;
    std::string parameters;
    if (size_t semicolon = type.find(';'); semicolon != std::string::npos) {
        parameters = type.substr(semicolon + 1);
        type.resize(semicolon);
    }
    type = lowerTrimmed(type);
    const Container* container = nullptr;
    for (const Container& candidate : kContainers) {
        if (type == candidate.type)
            container = &candidate;
    }
    if (!container)
        return "";
    const LibavFunctions* av = nullptr;
    if (container->reader == Reader::Libav) {
        av = libav();
        // Without the libraries nothing but plain wave files plays.
        if (!av || !av->av_find_input_format(container->demuxer))
            return "";
    }

    // The codecs parameter, if any: every codec it lists must decode.
    std::string codecs;
    bool named = false;
    size_t at = 0;
    while (at <= parameters.size()) {
        size_t next = parameters.find(';', at);
        std::string parameter
            = parameters.substr(at, next == std::string::npos ? std::string::npos : next - at);
        at = next == std::string::npos ? parameters.size() + 1 : next + 1;
        size_t equals = parameter.find('=');
        if (equals == std::string::npos)
            continue;
        if (lowerTrimmed(parameter.substr(0, equals)) == "codecs") {
            codecs = parameter.substr(equals + 1);
            named = true;
        }
    }
    if (!named) {
        if (container->implied == AV_CODEC_ID_NONE)
            return "maybe";
        return av->avcodec_find_decoder(container->implied) ? "probably" : "";
    }
    size_t start = 0;
    bool any = false;
    while (start <= codecs.size()) {
        size_t comma = codecs.find(',', start);
        std::string name = lowerTrimmed(
            codecs.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        start = comma == std::string::npos ? codecs.size() + 1 : comma + 1;
        if (name.empty())
            continue;
        bool wavPcm = false;
        AVCodecID codec = codecOf(name, container->families, &wavPcm);
        if (!wavPcm && (codec == AV_CODEC_ID_NONE || !av || !av->avcodec_find_decoder(codec)))
            return "";
        any = true;
    }
    return any ? "probably" : "";
}

} // namespace platform
