#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vesko {

// The bytes of a media element's data: URL as a file the players read (they read files only):
// one per content, named by its digest in this run's own folder under "media-data" in the
// runtime's temporary directory, so that the same URL on two elements is one file and one
// decoded sound. Each store counts a holder of the file and each release lets one go; the file
// goes with its last holder, the run's folder at exit, and folders that earlier runs left
// behind when the next run starts. The path, or "" when there are no bytes, the file cannot be
// written, or the run's files would pass the run's bound (the element then fails to load).
std::string storeMediaData(const uint8_t* bytes, size_t size);
void releaseMediaData(const std::string& path);

// Removes what runs no longer running left in "media-data" (a run holds a lock on its folder
// for its whole life). Called when the media system starts; storing does it too the first time.
void sweepMediaData();

// Bytes of data: URL files one run keeps at once.
constexpr uint64_t kMediaDataRunBytes = uint64_t(256) << 20;

// For tests: this run's folder ("" before the first store), the bytes it holds, and another
// bound than kMediaDataRunBytes (0 puts it back).
std::string mediaDataRunFolder();
uint64_t mediaDataRunBytes();
void setMediaDataRunBound(uint64_t bytes);

} // namespace vesko
