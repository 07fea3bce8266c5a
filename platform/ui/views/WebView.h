#pragma once

#include <optional>
#include <string>

#include "platform/ui/views/View.h"

namespace platform {

// A stand-in for an embedded web view: nothing is loaded or shown, but what it was asked to
// load is recorded for tests (a view's hidden state is the view's own).
class WebView : public View {
public:
    struct LoadedData {
        std::string data;
        std::string mimeType;
        std::string textEncodingName;
        std::string baseUrl;
    };

    explicit WebView(const Rect& frame = {})
        : View(frame)
    {
    }

    void loadData(std::string data, std::string mimeType, std::string textEncodingName, std::string baseUrl)
    {
        m_loaded = LoadedData { std::move(data), std::move(mimeType), std::move(textEncodingName),
            std::move(baseUrl) };
        ++m_loadCount;
    }
    // The last load, null before the first.
    const std::optional<LoadedData>& loadedData() const { return m_loaded; }
    int loadCount() const { return m_loadCount; }

    std::string debugAttributes() const override
    {
        std::string out = View::debugAttributes();
        if (m_loaded) {
            if (!out.empty())
                out += ' ';
            out += "loaded=" + m_loaded->mimeType + ":" + std::to_string(m_loaded->data.size());
        }
        return out;
    }

private:
    std::optional<LoadedData> m_loaded;
    int m_loadCount { 0 };
};

} // namespace platform
