#include "tests/support/ui/CountingImageFetcher.h"

namespace vesko::test {

// What the toolkit holds: it forwards to the test's object, which outlives it as installed.
class CountingImageFetcher::Installed : public platform::ImageFetcher {
public:
    explicit Installed(CountingImageFetcher& owner)
        : m_owner(&owner)
    {
    }
    std::shared_ptr<platform::Image> imageAtUrl(const std::string& url) override
    {
        return m_owner ? m_owner->answer(url) : nullptr;
    }
    // The stand-in answers on the main thread at once, so that tests see a row's pictures as
    // soon as it is laid out.
    bool answersAtOnce() const override { return true; }
    void detach() { m_owner = nullptr; }

private:
    CountingImageFetcher* m_owner;
};

CountingImageFetcher::CountingImageFetcher()
    : m_installed(std::make_shared<Installed>(*this))
{
    m_previous = platform::setImageFetcher(m_installed);
}

CountingImageFetcher::~CountingImageFetcher()
{
    m_installed->detach();
    platform::setImageFetcher(std::move(m_previous));
}

void CountingImageFetcher::serve(const std::string& url, int width, int height)
{
    serve(url, platform::Image::filled(width, height, 0x336699ff, url));
}

void CountingImageFetcher::serve(const std::string& url, std::shared_ptr<platform::Image> image)
{
    m_images[url] = std::move(image);
}

std::shared_ptr<platform::Image> CountingImageFetcher::answer(const std::string& url)
{
    ++m_calls[url];
    ++m_total;
    auto it = m_images.find(url);
    return it == m_images.end() ? nullptr : it->second;
}

int CountingImageFetcher::calls(const std::string& url) const
{
    auto it = m_calls.find(url);
    return it == m_calls.end() ? 0 : it->second;
}

} // namespace vesko::test
