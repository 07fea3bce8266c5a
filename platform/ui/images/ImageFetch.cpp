#include "platform/ui/images/ImageFetch.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/ui/UiLog.h"
#include "platform/ui/views/ImageView.h"

namespace platform {

namespace {

using ImageCallback = std::function<void(std::shared_ptr<Image>)>;

// The installed fetcher and the session's pictures. The fetcher is read on the worker threads
// too; the rest is the main thread's.
struct Session {
    std::mutex mutex;
    std::shared_ptr<ImageFetcher> fetcher;
    uint64_t generation { 0 };
    std::map<std::string, std::shared_ptr<Image>> kept;
    std::map<std::string, std::vector<ImageCallback>> waiting;
};

Session& session()
{
    static Session* instance = new Session;
    return *instance;
}

std::shared_ptr<ImageFetcher> currentFetcher()
{
    Session& s = session();
    std::lock_guard lock(s.mutex);
    if (!s.fetcher)
        s.fetcher = std::make_shared<NetworkImageFetcher>();
    return s.fetcher;
}

// A few threads for the fetches, so that one silent host holds up only its own queue. They
// live as long as the process: a fetch still running at exit is simply not delivered.
SerialQueue& workerFor(const std::string& url)
{
    static constexpr size_t kWorkers = 4;
    static std::vector<SerialQueue*>* workers = [] {
        auto* made = new std::vector<SerialQueue*>;
        for (size_t i = 0; i < kWorkers; ++i)
            made->push_back(new SerialQueue("com.vesko.imagefetch." + std::to_string(i)));
        return made;
    }();
    return *(*workers)[std::hash<std::string> {}(url) % kWorkers];
}

void deliver(const std::string& url, uint64_t generation, std::shared_ptr<Image> image)
{
    Session& s = session();
    std::vector<ImageCallback> callbacks;
    {
        std::lock_guard lock(s.mutex);
        if (generation != s.generation)
            return;
        auto it = s.waiting.find(url);
        if (it == s.waiting.end())
            return;
        callbacks = std::move(it->second);
        s.waiting.erase(it);
        if (image)
            s.kept[url] = image;
    }
    for (auto& callback : callbacks)
        callback(image);
}

// URLs come from servers: a log line shows no more of one than this.
std::string shortened(const std::string& url)
{
    constexpr size_t limit = 200;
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
    Session& s = session();
    std::lock_guard lock(s.mutex);
    auto previous = std::move(s.fetcher);
    s.fetcher = std::move(fetcher);
    ++s.generation;
    s.kept.clear();
    s.waiting.clear();
    return previous;
}

void loadImageFromUrl(const std::string& url, std::function<void(std::shared_ptr<Image>)> done)
{
    Session& s = session();
    uint64_t generation = 0;
    std::shared_ptr<Image> kept;
    {
        std::lock_guard lock(s.mutex);
        if (auto it = s.kept.find(url); it != s.kept.end()) {
            kept = it->second;
        } else if (auto waiting = s.waiting.find(url); waiting != s.waiting.end()) {
            waiting->second.push_back(std::move(done));
            return;
        } else {
            s.waiting[url].push_back(std::move(done));
            generation = s.generation;
        }
    }
    if (kept) {
        done(std::move(kept));
        return;
    }
    // The fetcher may be replaced while it works: this fetch keeps the one it started with.
    std::shared_ptr<ImageFetcher> fetcher = currentFetcher();
    if (fetcher->answersAtOnce()) {
        deliver(url, generation, fetcher->imageAtUrl(url));
        return;
    }
    workerFor(url).post([url, generation, fetcher] {
        std::shared_ptr<Image> image = fetcher->imageAtUrl(url);
        dispatchToMain([url, generation, image = std::move(image)]() mutable {
            deliver(url, generation, std::move(image));
        });
    });
}

void setImageFromUrl(
    const std::shared_ptr<ImageView>& view, const std::string& url, std::shared_ptr<Image> placeholder)
{
    if (!view)
        return;
    view->setImage(std::move(placeholder));
    if (url.empty())
        return;
    view->setAwaitedImageUrl(url);
    std::weak_ptr<ImageView> weak = view;
    loadImageFromUrl(url, [weak, url](std::shared_ptr<Image> image) {
        auto shown = weak.lock();
        // Another image or address came since; a failed fetch leaves the placeholder.
        if (!shown || shown->awaitedImageUrl() != url)
            return;
        if (image)
            shown->setImage(std::move(image));
        else
            shown->setAwaitedImageUrl({});
    });
}

std::shared_ptr<Image> imageFromUrl(const std::string& url)
{
    Session& s = session();
    {
        std::lock_guard lock(s.mutex);
        if (auto it = s.kept.find(url); it != s.kept.end())
            return it->second;
    }
    auto image = currentFetcher()->imageAtUrl(url);
    if (image) {
        std::lock_guard lock(s.mutex);
        s.kept[url] = image;
    }
    return image;
}

} // namespace platform
