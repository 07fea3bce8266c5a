#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/net/DataFetch.h"
#include "platform/ui/images/Image.h"

namespace platform {

class ImageView;

// Fetches the picture at a URL while the caller waits: the bytes, then an image of them.
class ImageFetcher {
public:
    virtual ~ImageFetcher() = default;
    // Null, with a log line, when nothing can be fetched or the bytes are no picture. Called
    // on a worker thread unless `answersAtOnce`.
    virtual std::shared_ptr<Image> imageAtUrl(const std::string& url) = 0;
    // A stand-in that never waits (tests install one) is asked on the main thread, and its
    // answer is used at once.
    virtual bool answersAtOnce() const { return false; }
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

// The fetcher the functions below use: a network fetcher until another is installed (tests
// install one that counts). Installing null restores the network fetcher. Installing starts a
// new session: the pictures kept so far are forgotten, and fetches still running are not
// delivered. Returns the previous one.
std::shared_ptr<ImageFetcher> setImageFetcher(std::shared_ptr<ImageFetcher> fetcher);

// The picture at `url`, kept by address for the session: a picture fetched once is not fetched
// again. `done` gets it on the main thread: at once when it is kept (or the fetcher answers at
// once), else once a worker thread has fetched it, so that a slow or silent host never stalls
// frames and timers. Null when nothing came; a failed address is tried again on the next call.
// Calls for an address already on its way share its one fetch. Main thread.
void loadImageFromUrl(const std::string& url, std::function<void(std::shared_ptr<Image>)> done);

// Shows `placeholder` in the view until the picture at `url` arrives (it stays when none
// does). A later image or address for the view wins over a picture still on its way. An empty
// address shows the placeholder. Main thread.
void setImageFromUrl(const std::shared_ptr<ImageView>& view, const std::string& url,
    std::shared_ptr<Image> placeholder = nullptr);

// The picture at `url` through the installed fetcher while the caller waits, kept like the
// others; the image's source name is the URL. For work that is off the main thread already.
std::shared_ptr<Image> imageFromUrl(const std::string& url);

} // namespace platform
