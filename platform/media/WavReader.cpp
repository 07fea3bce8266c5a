/*
 * Opens a RIFF WAVE file of PCM or float samples, walks its chunks for the format and data, and
 * decodes samples to interleaved signed 16-bit values. open checks the header and format, picks
 * one Encoding, and records where the data starts and how many whole frames it holds. read
 * converts frames from m_position onward and advances it, and seek only clamps m_position. Every
 * file access is a pread at an explicit offset, so reads never use the descriptor's own file
 * position.
 */
#include "platform/media/WavReader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Format tags from the fmt chunk's first field; open replaces the extensible tag with the one its
// sub-format carries before choosing an encoding.
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The extensible format's sub-format is a format tag followed by this fixed suffix.
constexpr uint8_t kSubFormatSuffix[14]
    = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
// A file of more chunks before its data is not a sound file anyone wrote on purpose.
constexpr int kMaxChunks = 4096;
// What one read converts at a time.
constexpr size_t kReadBytes = 64 * 1024;

uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)
        | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Reads exactly `size` bytes at `offset`; false on a short read or an error.
bool readAt(int fd, void* out, size_t size, int64_t offset)
{
    // Retries on EINTR; a zero return means end of file, so a file shorter than offset + size
    // fails instead of looping.
    auto* bytes = static_cast<uint8_t*>(out);
    while (size > 0) {
        ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

int16_t fromFloat(double value)
{
    // NaN becomes silence. Otherwise 0.5 gives 16384, 1.0 scales to 32768 and is clipped to 32767,
    // -1.0 gives -32768, and infinities clip the same way.
    if (std::isnan(value))
        return 0;
    const double scaled = std::clamp(value * 32768.0, -32768.0, 32767.0);
    return static_cast<int16_t>(std::lrint(scaled));
}

} // namespace

WavReader::~WavReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<WavReader> WavReader::open(const std::string& path, Result* result)
{
    auto fail = [result](Result why) -> std::unique_ptr<WavReader> {
        if (result)
            *result = why;
        return nullptr;
    };
    // An embedded NUL would cut the name short at c_str() and open some other file, so such paths
    // are refused.
    if (path.empty() || path.find('\0') != std::string::npos)
        return fail(Result::NotWave);
    // Non-blocking, so that a named pipe never holds the caller; only regular files are read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return fail(Result::NotWave);
    std::unique_ptr<WavReader> reader(new WavReader);
    // The reader owns the descriptor from here, so every later failure closes it through the
    // destructor.
    reader->m_fd = fd;
    struct stat info { };
    // Directories, pipes and devices are refused here, once the non-blocking open has returned.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return fail(Result::NotWave);
    const int64_t fileSize = info.st_size;

    uint8_t header[12];
    // The 12-byte header has "RIFF" at 0, a size at 4 that is not checked, and "WAVE" at 8.
    if (fileSize < 12 || !readAt(fd, header, sizeof header, 0) || std::memcmp(header, "RIFF", 4) != 0
        || std::memcmp(header + 8, "WAVE", 4) != 0)
        return fail(Result::NotWave);

    bool haveFormat = false;
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
    int64_t dataOffset = -1;
    int64_t dataBytes = 0;
    int64_t at = 12;
    // Each pass reads one 8-byte chunk header (four-byte id, 32-bit size). The walk ends after
    // kMaxChunks chunks, when no full header fits before the end, or as soon as both chunks are
    // found.
    for (int chunk = 0; chunk < kMaxChunks && at + 8 <= fileSize && !(haveFormat && dataOffset >= 0);
         ++chunk) {
        uint8_t head[8];
        if (!readAt(fd, head, sizeof head, at))
            break;
        const int64_t size = le32(head + 4);
        const int64_t body = at + 8;
        if (std::memcmp(head, "fmt ", 4) == 0 && !haveFormat) {
            if (size < 16)
                return fail(Result::Broken);
            // Zero-filled, with at most 40 bytes read: a 16-byte chunk leaves the extension bytes
            // zero, and a longer chunk is read only in part.
            uint8_t format[40] {};
            const size_t want = static_cast<size_t>(std::min<int64_t>(size, sizeof format));
            if (!readAt(fd, format, want, body))
                return fail(Result::Broken);
            tag = le16(format);
            channels = le16(format + 2);
            rate = le32(format + 4);
            blockAlign = le16(format + 12);
            bits = le16(format + 14);
            if (tag == kFormatExtensible) {
                // The extensible layout needs all 40 bytes; the sub-format's first two bytes, at
                // 24, become the tag, and the 14 bytes at 26 must match the suffix.
                if (want < 40 || std::memcmp(format + 26, kSubFormatSuffix, sizeof kSubFormatSuffix) != 0)
                    return fail(Result::Unsupported);
                tag = le16(format + 24);
            }
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0 && dataOffset < 0) {
            dataOffset = body;
            // A size past the end (a cut file, or 0xFFFFFFFF from a writer that never came
            // back to fill it in) means the rest of the file.
            dataBytes = size > fileSize - body || size == 0xFFFFFFFF ? fileSize - body : size;
        }
        // Chunk bodies are padded to an even length: a 5-byte body puts the next header at body +
        // 6.
        at = body + size + (size & 1);
    }
    if (!haveFormat || dataOffset < 0)
        return fail(Result::Broken);

    Encoding encoding;
    // The tag and sample width pick the single conversion read() uses; any other pair, such as
    // 12-bit PCM or 16-bit float, is Unsupported.
    if (tag == kFormatPcm && bits == 8)
        encoding = Encoding::Unsigned8;
    else if (tag == kFormatPcm && bits == 16)
        encoding = Encoding::Signed16;
    else if (tag == kFormatPcm && bits == 24)
        encoding = Encoding::Signed24;
    else if (tag == kFormatPcm && bits == 32)
        encoding = Encoding::Signed32;
    else if (tag == kFormatFloat && bits == 32)
        encoding = Encoding::Float32;
    else if (tag == kFormatFloat && bits == 64)
        encoding = Encoding::Float64;
    else
        return fail(Result::Unsupported);
    const int bytesPerSample = bits / 8;
    // The same bounds as the codec path; a frame laid out otherwise than packed samples is
    // left to the codec libraries.
    if (channels < 1 || channels > 64 || rate < 1 || rate > 10'000'000)
        return fail(Result::Broken);
    // Samples must be packed: stereo 24-bit needs a block align of 6. This also keeps blockAlign
    // nonzero for the division below.
    if (blockAlign != channels * bytesPerSample)
        return fail(Result::Unsupported);

    reader->m_encoding = encoding;
    reader->m_channels = channels;
    reader->m_sampleRate = static_cast<int>(rate);
    reader->m_bytesPerSample = bytesPerSample;
    reader->m_dataOffset = dataOffset;
    // A trailing partial frame is dropped: 1001 data bytes at 4 bytes a frame give 250 frames.
    reader->m_lengthFrames = dataBytes / blockAlign;
    if (result)
        *result = Result::Ok;
    return reader;
}

void WavReader::seek(int64_t frame)
{
    // The length itself is a valid position, and read() returns 0 there.
    m_position = std::clamp<int64_t>(frame, 0, m_lengthFrames);
}

size_t WavReader::read(int16_t* out, size_t frames)
{
    const size_t frameBytes = static_cast<size_t>(m_channels) * static_cast<size_t>(m_bytesPerSample);
    // Never past the data's end; m_position stays within 0..m_lengthFrames, so the remainder is
    // not negative.
    frames
        = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(frames), m_lengthFrames - m_position));
    // Holds the whole request, or as many whole frames as fit in kReadBytes (at least one). Stereo
    // 24-bit (6-byte frames) gets 10922 frames in 65532 bytes; a request of 0 frames makes an
    // empty buffer, and the loop below does not run.
    std::vector<uint8_t> raw(
        std::min(frames * frameBytes, std::max(kReadBytes / frameBytes, size_t { 1 }) * frameBytes));
    size_t done = 0;
    while (done < frames) {
        const size_t want = std::min(frames - done, raw.size() / frameBytes);
        const int64_t offset = m_dataOffset + m_position * static_cast<int64_t>(frameBytes);
        size_t got = 0;
        // Keeps reading after short reads; an error or end of file stops with whatever arrived.
        while (got < want * frameBytes) {
            ssize_t n = ::pread(m_fd, raw.data() + got, want * frameBytes - got,
                static_cast<off_t>(offset + static_cast<int64_t>(got)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        // Whole frames only: a file that shrank since it was opened ends where it ends now.
        const size_t gotFrames = got / frameBytes;
        const size_t samples = gotFrames * static_cast<size_t>(m_channels);
        int16_t* target = out + done * static_cast<size_t>(m_channels);
        const uint8_t* p = raw.data();
        for (size_t i = 0; i < samples; ++i, p += m_bytesPerSample) {
            switch (m_encoding) {
            case Encoding::Unsigned8:
                // Unsigned 8-bit centres on 128: 0 gives -32768, 128 gives 0, and 255 gives 32512.
                target[i] = static_cast<int16_t>((p[0] - 128) * 256);
                break;
            case Encoding::Signed16:
                target[i] = static_cast<int16_t>(le16(p));
                break;
            case Encoding::Signed24:
                // In little-endian 24-bit, bytes 1 and 2 are the top 16 bits, and byte 0 is
                // dropped.
                target[i] = static_cast<int16_t>(le16(p + 1));
                break;
            case Encoding::Signed32:
                target[i] = static_cast<int16_t>(le16(p + 2));
                break;
            case Encoding::Float32: {
                float value;
                uint32_t bitsValue = le32(p);
                // Copies the bits rather than converting the integer's value.
                std::memcpy(&value, &bitsValue, sizeof value);
                target[i] = fromFloat(value);
                break;
            }
            case Encoding::Float64: {
                double value;
                uint64_t bitsValue = le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32);
                std::memcpy(&value, &bitsValue, sizeof value);
                target[i] = fromFloat(value);
                break;
            }
            }
        }
        done += gotFrames;
        m_position += static_cast<int64_t>(gotFrames);
        // A short read means the file ended early; the call returns what it converted, with the
        // position just past the last whole frame.
        if (gotFrames < want)
            break;
    }
    return done;
}

} // namespace platform
