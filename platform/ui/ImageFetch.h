#pragma once

#include <memory>
#include <string>

#include "platform/net/DataFetch.h"
#include "platform/ui/Image.h"

namespace platform {

// Fetches the picture at a URL while the caller waits, as list cells fill their icons: the
// bytes, then an image of them. Main thread.
class ImageFetcher {
public:
    virtual ~ImageFetcher() = default;
    // Null, with a log line, when nothing can be fetched or the bytes are no picture.
    virtual std::shared_ptr<Image> imageAtUrl(const std::string& url) = 0;
};

// Over the network: http and https only, TLS verified, within `limits`.
class NetworkImageFetcher : public ImageFetcher {
public:
    explicit NetworkImageFetcher(FetchLimits limits = {})
        : m_limits(limits)
    {
    }

    std::shared_ptr<Image> imageAtUrl(const std::string& url) override;

private:
    FetchLimits m_limits;
};

// The fetcher that `imageFromUrl` uses: a network fetcher until another is installed (tests
// install one that counts). Installing null restores the network fetcher. Returns the
// previous one.
std::shared_ptr<ImageFetcher> setImageFetcher(std::shared_ptr<ImageFetcher> fetcher);
// The picture at `url` through the installed fetcher; the image's source name is the URL.
std::shared_ptr<Image> imageFromUrl(const std::string& url);

} // namespace platform
