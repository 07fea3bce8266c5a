#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/ui/images/ImageFetch.h"

namespace vesko::test {

// Stands in for the network while it lives: answers the URLs it was given pictures for
// (flat-coloured ones by default, named by their URL), null for the others, and counts every
// call per URL, so tests see one fetch per cell shown. Restores the previous fetcher when it
// goes.
class CountingImageFetcher {
public:
    CountingImageFetcher();
    ~CountingImageFetcher();
    CountingImageFetcher(const CountingImageFetcher&) = delete;
    CountingImageFetcher& operator=(const CountingImageFetcher&) = delete;

    // A flat picture of the given size under `url`.
    void serve(const std::string& url, int width = 40, int height = 40);
    void serve(const std::string& url, std::shared_ptr<platform::Image> image);

    int calls(const std::string& url) const;
    int totalCalls() const { return m_total; }

private:
    class Installed;

    std::shared_ptr<platform::Image> answer(const std::string& url);

    std::map<std::string, std::shared_ptr<platform::Image>> m_images;
    std::map<std::string, int> m_calls;
    int m_total { 0 };
    std::shared_ptr<Installed> m_installed;
    std::shared_ptr<platform::ImageFetcher> m_previous;
};

} // namespace vesko::test
