#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/images/Color.h"
#include "platform/ui/text/AttributedString.h"

namespace platform {
class Label;
class View;
} // namespace platform

// The text colour of an FPS board log line: 1 warning (yellow), 2 error (red), else white.
platform::Color fpsLogColor(int type);

// One line of the FPS board's log panel, measured once with the system font of the text size.
class FPSLogItem {
public:
    FPSLogItem(const std::string& log, int type, int64_t timeStamp, float textSize);

    const platform::AttributedString& logText() const { return m_logText; }
    void setLogText(platform::AttributedString text) { m_logText = std::move(text); }
    int64_t timeStamp() const { return m_timeStamp; }
    void setTimeStamp(int64_t timeStamp) { m_timeStamp = timeStamp; }
    float width() const { return m_width; }
    void setWidth(float width) { m_width = width; }
    float height() const { return m_height; }
    void setHeight(float height) { m_height = height; }

private:
    float m_width { 0 };
    float m_height { 0 };
    platform::AttributedString m_logText;
    int64_t m_timeStamp { 0 };
};

// The FPS board's scrolling log panel: a label under the rates that shows the oldest recent
// log lines that fit, each staying for a fixed number of seconds of frame time. Main thread.
class FPSLog {
public:
    // Adds the panel's label to `superView` at (0, offset), at most as high as the rest of the
    // superview; lines stay `time` seconds.
    FPSLog(const std::shared_ptr<platform::View>& superView, float textSize, float offset, int64_t time);
    ~FPSLog();
    FPSLog(const FPSLog&) = delete;
    FPSLog& operator=(const FPSLog&) = delete;

    void sendLog(const std::string& text, int type);
    void addLog(std::shared_ptr<FPSLogItem> item);
    // Advances the panel's clock by the frame time (at most one second per call) and, on each
    // new second, drops the lines that have aged out and shows the waiting ones that fit.
    void update(double dt);
    void removeAllViews();

    const std::shared_ptr<platform::Label>& label() const { return m_label; }
    const std::vector<std::shared_ptr<FPSLogItem>>& items() const { return m_logArray; }
    int displayCount() const { return m_displayCount; }
    int64_t timeStamp() const { return m_timeStamp; }
    const platform::AttributedString& shownText() const { return m_labelText; }

private:
    // Shows item `m_displayCount` when it fits under the maximum height.
    bool showNextIfFits();
    void refreshLabel();

    std::vector<std::shared_ptr<FPSLogItem>> m_logArray;
    int m_displayCount { 0 };
    int64_t m_timeStamp { 0 };
    double m_dt { 0 };
    int64_t m_duration { 0 };
    std::shared_ptr<platform::Label> m_label;
    platform::AttributedString m_labelText;
    int m_x { 0 };
    int m_y { 0 };
    float m_width { 0 };
    float m_height { 0 };
    float m_maxHeight { 0 };
    float m_textSize { 0 };
};
