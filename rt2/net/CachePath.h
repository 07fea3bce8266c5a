#pragma once

#include <string>

namespace vesko {

class Url;

// The cache path of a URL: a relative file path made from its scheme, authority, path and query
// (never its fragment), unique enough to keep one file per resource. Bytes that a file name cannot
// hold are written as "#0" and the hexadecimal digit of their low four bits, so the mapping is not
// reversible. Queries of 32 bytes or more are replaced by their MD5. withoutQuery, when given,
// receives the same path before the query part. Empty when the URL is not valid.
std::string urlToCachePath(const Url& url, std::string* withoutQuery = nullptr);

} // namespace vesko
