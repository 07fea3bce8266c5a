/*
 * Resolves a URL to an image through one replaceable, process-wide fetcher. The first imageFromUrl
 * call installs a network fetcher if none is set, and setImageFetcher swaps fetchers and hands
 * back the old one. The network fetcher gets the bytes within its limits, then decodes them at
 * scale 1.
 */
#include "platform/ui/ImageFetch.h"

#include "platform/ui/UiLog.h"

namespace platform {

namespace {

std::shared_ptr<ImageFetcher>& installedFetcher()
{
    static std::shared_ptr<ImageFetcher> fetcher;
    return fetcher;
}

// URLs come from servers: a log line shows no more of one than this.
std::string shortened(const std::string& url)
{
    constexpr size_t limit = 200;
    // A 250-character URL logs as its first 200 characters plus "...".
    return url.size() <= limit ? url : url.substr(0, limit) + "...";
}

} // namespace

std::shared_ptr<Image> NetworkImageFetcher::imageAtUrl(const std::string& url)
{
    FetchResult fetched = fetchUrlData(url, m_limits);
    if (!fetched.body) {
        uiLog("no image from %s: %s", shortened(url).c_str(), fetched.error.c_str());
        return nullptr;
    }
    auto image = Image::fromData(*fetched.body, 1, url);
    if (!image)
        uiLog("no image from %s: the data is no picture", shortened(url).c_str());
    return image;
}

std::shared_ptr<ImageFetcher> setImageFetcher(std::shared_ptr<ImageFetcher> fetcher)
{
    // Moving out empties the slot. A null `fetcher` leaves it empty, so the next imageFromUrl
    // installs a fresh network fetcher.
    auto previous = std::move(installedFetcher());
    installedFetcher() = std::move(fetcher);
    return previous;
}

std::shared_ptr<Image> imageFromUrl(const std::string& url)
{
    auto& fetcher = installedFetcher();
    if (!fetcher)
        fetcher = std::make_shared<NetworkImageFetcher>();
    // The fetcher may be replaced while it works.
    auto keep = fetcher;
    return keep->imageAtUrl(url);
}

} // namespace platform
