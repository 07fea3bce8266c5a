// Throughput of the byte and text utilities on the runtime's hot paths: base64 (data URLs,
// images), UTF-8/UTF-16 conversion (every text crossing into or out of scripts) and URL
// resolution (every HTTP request), and the mapping of a page's domain names to ASCII (IDNA),
// which must stay linear in the name's length however long a page makes it. Each is paired
// with a straightforward loop over the same bytes that it should at least match.
#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rt2/core/Base64.h"
#include "rt2/core/Url.h"
#include "rt2/core/UrlHost.h"
#include "rt2/core/Utf.h"

namespace {

// Seeded with a fixed 42, so every run and every benchmark of the same size sees the same bytes;
// each byte is the low eight bits of one generator output.
std::string randomBytes(size_t n)
{
    std::mt19937 random(42);
    std::string bytes(n, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

// Mixed script text: ASCII markup with Latin, CJK and emoji characters.
std::string mixedText(size_t n)
{
    // Pieces are appended in turn until the text reaches n bytes, so it can run past n by less
    // than one piece; the benchmarks therefore count text.size(), not n.
    const std::string pieces[] = { "<div class=\"score\">", "caf\xC3\xA9 ", "\xE4\xB8\xAD\xE6\x96\x87",
        "\xF0\x9F\x98\x80", "{\"id\":12345,\"name\":\"player\"}" };
    std::string text;
    for (size_t i = 0; text.size() < n; ++i)
        text += pieces[i % 5];
    return text;
}

// Index 0 to 63 picks the character for a six-bit value; the trailing terminator also makes it a C
// string for std::strchr below.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void BM_Base64Encode(benchmark::State& state)
{
    std::string bytes = randomBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(vesko::base64Encode(bytes.data(), bytes.size()));
    // Counts input bytes, the same measure the straight loop counts, so the two rates compare
    // directly.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The straightforward loop: one appended character at a time.
void BM_Base64EncodeStraightLoop(benchmark::State& state)
{
    std::string bytes = randomBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::string out;
        // Room for four characters per three input bytes plus one spare group: for 1024 bytes, 341
        // * 4 + 4 = 1368.
        out.reserve(bytes.size() / 3 * 4 + 4);
        size_t i = 0;
        for (; i + 3 <= bytes.size(); i += 3) {
            // Three bytes packed big-endian into 24 bits; shifts 18, 12, 6 and 0 take four six-bit
            // indices, e.g. bytes 0x00 0x00 0x01 give g = 1 and the characters A, A, A, B.
            uint32_t g = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
            for (int shift = 18; shift >= 0; shift -= 6)
                out.push_back(kAlphabet[(g >> shift) & 63]);
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Base64Decode(benchmark::State& state)
{
    std::string bytes = randomBytes(static_cast<size_t>(state.range(0)));
    // The encoded text is built once outside the loop, so only decoding is timed; the rate counts
    // encoded characters, not decoded bytes.
    std::string text = vesko::base64Encode(bytes.data(), bytes.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(vesko::base64Decode(text.data(), text.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_Base64DecodeStraightLoop(benchmark::State& state)
{
    std::string bytes = randomBytes(static_cast<size_t>(state.range(0)));
    std::string text = vesko::base64Encode(bytes.data(), bytes.size());
    for (auto _ : state) {
        std::string out;
        out.reserve(text.size() / 4 * 3);
        uint32_t group = 0;
        int count = 0;
        for (char c : text) {
            // A NUL is tested first because std::strchr finds the terminator for it and would give
            // index 64; any character outside the alphabet, padding included, is skipped.
            const char* p = c ? std::strchr(kAlphabet, c) : nullptr;
            if (!p)
                continue;
            // Older bits stay in group and move towards the top, but each output byte is cast from
            // bits 16 to 23, 8 to 15 and 0 to 7 of the latest four characters, so they never show.
            group = (group << 6) | static_cast<uint32_t>(p - kAlphabet);
            if (++count == 4) {
                out.push_back(static_cast<char>(group >> 16));
                out.push_back(static_cast<char>(group >> 8));
                out.push_back(static_cast<char>(group));
                count = 0;
            }
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_Utf8ToUtf16(benchmark::State& state)
{
    std::string text = mixedText(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(vesko::utf8ToUtf16String(text));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_Utf8ToUtf16StraightLoop(benchmark::State& state)
{
    std::string text = mixedText(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::u16string out;
        // One UTF-16 unit per UTF-8 byte is an upper bound: a four-byte sequence becomes two
        // units, shorter ones one.
        out.reserve(text.size());
        for (size_t i = 0; i < text.size();) {
            // The length comes from the lead byte alone and moves i past the whole sequence that
            // utf8DecodeChar reads.
            int length = vesko::utf8SequenceLength(static_cast<uint8_t>(text[i]));
            uint32_t cp = vesko::utf8DecodeChar(text.data() + i);
            i += static_cast<size_t>(length);
            // Code points above the basic plane become a surrogate pair: 0x10437 less 0x10000 is
            // 0x437, giving 0xD800 + 1 = 0xD801 and 0xDC00 + 0x37 = 0xDC37.
            if (cp >= 0x10000) {
                out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
                out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            } else {
                out.push_back(static_cast<char16_t>(cp));
            }
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_Utf16ToUtf8(benchmark::State& state)
{
    std::u16string text = vesko::utf8ToUtf16String(mixedText(static_cast<size_t>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(vesko::utf16ToUtf8String(text));
    // Counts two bytes per UTF-16 unit, the input's size in memory.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * 2));
}

void BM_Utf16ToUtf8StraightLoop(benchmark::State& state)
{
    std::u16string text = vesko::utf8ToUtf16String(mixedText(static_cast<size_t>(state.range(0))));
    for (auto _ : state) {
        std::string out;
        // Three UTF-8 bytes per unit is enough: a lone unit needs at most three, and a surrogate
        // pair, two units, needs four.
        out.reserve(text.size() * 3);
        for (size_t i = 0; i < text.size(); ++i) {
            uint32_t cp = text[i];
            // A high surrogate with a following unit is joined with it and i steps over the low
            // one: 0xD801 then 0xDC37 give 0x10000 + (1 << 10) + 0x37 = 0x10437.
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size())
                cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
            char bytes[6];
            int n = vesko::utf8EncodeChar(cp, bytes);
            out.append(bytes, static_cast<size_t>(n));
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * 2));
}

// Six references of different forms against one base: relative, parent-relative with a query,
// root-relative, scheme-relative, absolute, and dot-relative with a fragment.
const char* const kReferences[] = { "img/sprites/hero.png", "../audio/bgm.mp3?v=3", "/api/v1/login",
    "//cdn.example.test/lib/engine.min.js", "https://other.example.test/a/b/../c.json",
    "./data/level-12.json#top" };
// The base carries a query, which a relative reference drops along with the file name.
constexpr char kBase[] = "https://game.example.test/h5/release/1.4.2/index.html?channel=7";

void BM_UrlResolve(benchmark::State& state)
{
    size_t i = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        // The modulo cycles the six references in order, so each gets an equal share of
        // iterations.
        const char* reference = kReferences[i++ % 6];
        vesko::Url url(kBase, reference);
        benchmark::DoNotOptimize(url.toString());
        // sizeof kBase includes the terminating NUL, so every iteration counts one byte more than
        // the base's length.
        bytes += sizeof kBase + std::strlen(reference);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// A straightforward resolver: join the base's directory and the reference, then rebuild the
// path from a list of segments.
std::string straightResolve(std::string_view base, std::string_view reference)
{
    // A reference holding "://" is returned as it is, dot segments and all.
    if (reference.find("://") != std::string_view::npos)
        return std::string(reference);
    size_t hostStart = base.find("://") + 3;
    size_t pathStart = base.find('/', hostStart);
    std::string joined;
    if (reference.starts_with("//")) {
        // A scheme-relative reference keeps only the base's scheme and colon: hostStart - 2 cuts
        // "https:" before the reference's own "//".
        joined = std::string(base.substr(0, hostStart - 2)) + std::string(reference);
        return joined;
    }
    std::string_view prefix = base.substr(0, pathStart);
    std::string_view path = reference.starts_with("/") ? reference.substr(1) : std::string_view();
    // Declared out here because path becomes a view into it in the branch below and must not
    // outlive it.
    std::string combined;
    if (!reference.starts_with("/")) {
        // The base's query or fragment is cut first, then everything after the last slash, so
        // "h5/release/1.4.2/index.html?channel=7" leaves "h5/release/1.4.2/".
        std::string_view basePath = base.substr(pathStart + 1);
        size_t stop = 0;
        while (stop < basePath.size() && basePath[stop] != '?' && basePath[stop] != '#')
            ++stop;
        basePath = basePath.substr(0, stop);
        combined = std::string(basePath.substr(0, basePath.rfind('/') + 1)) + std::string(reference);
        path = combined;
    }
    // The fragment goes before the query is split off, so "./data/level-12.json#top" loses "#top"
    // and a '?' after a '#' never starts a query.
    path = path.substr(0, path.find('#'));
    std::string_view query;
    if (size_t q = path.find('?'); q != std::string_view::npos) {
        query = path.substr(q);
        path = path.substr(0, q);
    }
    std::vector<std::string_view> segments;
    while (true) {
        size_t slash = path.find('/');
        std::string_view segment = path.substr(0, slash);
        // ".." drops the last kept segment and is ignored at the root, "." is dropped:
        // "../audio/bgm.mp3?v=3" keeps h5, release, audio, bgm.mp3, with "?v=3" appended at the
        // end.
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (segment != ".") {
            segments.push_back(segment);
        }
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    joined.append(prefix);
    for (auto segment : segments)
        joined.append("/").append(segment);
    joined.append(query);
    return joined;
}

void BM_UrlResolveStraightLoop(benchmark::State& state)
{
    size_t i = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        const char* reference = kReferences[i++ % 6];
        benchmark::DoNotOptimize(straightResolve(kBase, reference));
        bytes += sizeof kBase + std::strlen(reference);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// The floor: copying base and reference into one string and scanning it once.
void BM_UrlCopyFloor(benchmark::State& state)
{
    size_t i = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        const char* reference = kReferences[i++ % 6];
        std::string joined(kBase);
        joined.append(reference);
        size_t slashes = 0;
        for (char c : joined)
            slashes += c == '/';
        // Both results go through DoNotOptimize so neither the copy nor the scan is removed: one
        // copy and one pass over the joined bytes, with no parsing.
        benchmark::DoNotOptimize(slashes);
        benchmark::DoNotOptimize(joined);
        bytes += sizeof kBase + std::strlen(reference);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// A domain of n distinct CJK characters in one label: a browser refuses it (the label is too long
// for Punycode) at once, and so must the mapping, whatever n.
std::string longDomain(size_t n)
{
    std::u16string units;
    // Units run from 0x4E00 to at most 0x4E00 + 19999 = 0x9E1F, each three bytes in UTF-8, so the
    // name is 3n + 5 bytes (3005 for n = 1000); past 20000 the units repeat.
    for (size_t i = 0; i < n; ++i)
        units.push_back(static_cast<char16_t>(0x4e00 + i % 20000));
    return vesko::utf16ToUtf8String(units) + ".test";
}

void BM_DomainToAscii(benchmark::State& state)
{
    std::string domain = longDomain(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(vesko::domainToAscii(domain));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(domain.size()));
}

// The floor: the same name decoded to UTF-16 once.
void BM_DomainDecodeFloor(benchmark::State& state)
{
    std::string domain = longDomain(static_cast<size_t>(state.range(0)));
    // Decoding the whole name once is linear work, the floor to set BM_DomainToAscii against at
    // the same two sizes.
    for (auto _ : state)
        benchmark::DoNotOptimize(vesko::utf8ToUtf16String(domain));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(domain.size()));
}

} // namespace

// The sizes differ 32 times, so a linear mapping shows about 32 times the time per iteration at
// the larger one.
BENCHMARK(BM_DomainToAscii)->Arg(1000)->Arg(32000);
BENCHMARK(BM_DomainDecodeFloor)->Arg(1000)->Arg(32000);
// 1 KiB and 1 MiB inputs: the small one weighs per-call overhead, the large one the per-byte loop.
BENCHMARK(BM_Base64Encode)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(BM_Base64EncodeStraightLoop)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(BM_Base64Decode)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(BM_Base64DecodeStraightLoop)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(BM_Utf8ToUtf16)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(BM_Utf8ToUtf16StraightLoop)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(BM_Utf16ToUtf8)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(BM_Utf16ToUtf8StraightLoop)->Arg(1 << 10)->Arg(1 << 20);
// No argument: these cycle through the fixed references.
BENCHMARK(BM_UrlResolve);
BENCHMARK(BM_UrlResolveStraightLoop);
BENCHMARK(BM_UrlCopyFloor);
