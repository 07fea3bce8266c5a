/*
 * Runs the FPS board's log panel. Each sent line becomes an FPSLogItem, stamped with the panel's
 * current whole second and measured once, and is appended to m_logArray. The first m_displayCount
 * items are the shown ones: their texts are joined in m_labelText and their heights summed in
 * m_height. Later items wait until they fit under m_maxHeight. update turns frame time into whole
 * seconds, drops aged items from the front, then admits the waiting ones. refreshLabel copies text
 * and frame to the label after any change.
 */
#include "rt2/core/periphery/FPSLog.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/layout/Screen.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/text/TextMeasure.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/View.h"

platform::Color fpsLogColor(int type)
{
    switch (type) {
    case 1:
        return platform::Color::yellow();
    case 2:
        return platform::Color::red();
    default:
        return platform::Color::white();
    }
}

FPSLogItem::FPSLogItem(const std::string& log, int type, int64_t timeStamp, float textSize)
    : m_logText(log, fpsLogColor(type))
    , m_timeStamp(timeStamp)
{
    // Wrapped at the screen's width, like the panel that shows it.
    platform::TextLayout layout = platform::measureText(
        log, platform::Font::system(textSize), platform::Screen::main().bounds().width());
    m_width = static_cast<float>(layout.size.width);
    m_height = static_cast<float>(layout.size.height);
}

FPSLog::FPSLog(const std::shared_ptr<platform::View>& superView, float textSize, float offset, int64_t time)
    : m_duration(time)
    , m_y(static_cast<int>(offset))
    , m_textSize(textSize)
{
    m_logArray.reserve(20);
    // Without a superview the limit is 0, so a line with any height never shows and only waits
    // until it ages out.
    m_maxHeight = superView ? static_cast<float>(superView->frame().height()) - offset : 0;
    m_label = std::make_shared<platform::Label>(platform::Rect(m_x, m_y, 0, 0));
    m_label->setBackgroundColor(platform::Color::black(0.5));
    m_label->setNumberOfLines(0);
    m_label->setLineBreakMode(platform::LineBreakMode::WordWrapping);
    m_label->setFont(platform::Font::system(textSize));
    m_label->setText("");
    if (superView)
        superView->addSubview(m_label);
}

FPSLog::~FPSLog() = default;

void FPSLog::sendLog(const std::string& text, int type)
{
    addLog(std::make_shared<FPSLogItem>(text, type, m_timeStamp, m_textSize));
}

void FPSLog::addLog(std::shared_ptr<FPSLogItem> item)
{
    if (!item)
        return;
    m_logArray.push_back(std::move(item));
    // Only the oldest lines are shown, in order: a new line waits behind any waiting one.
    bool nothingWaiting = m_displayCount == static_cast<int>(m_logArray.size()) - 1;
    if (nothingWaiting && showNextIfFits())
        refreshLabel();
}

bool FPSLog::showNextIfFits()
{
    if (m_displayCount >= static_cast<int>(m_logArray.size()))
        return false;
    const FPSLogItem& item = *m_logArray[m_displayCount];
    // Checking stops at the first line that does not fit, even if a later, shorter one would, so
    // order is kept. With a limit of 100, 80 shown and a next line of 30, that line waits.
    if (m_height + item.height() > m_maxHeight)
        return false;
    m_labelText.append(item.logText());
    m_height += item.height();
    ++m_displayCount;
    return true;
}

void FPSLog::update(double dt)
{
    // Frame time drives the panel's clock; a long stall advances it by one second at most.
    if (!(dt > 0))
        return;
    // Three frames of 0.4 give 1.2: the stamp advances once and 0.2 carries over. A dt of 5 adds
    // only 1.
    m_dt += std::min(dt, 1.0);
    if (m_dt < 1)
        return;
    m_dt -= 1;
    ++m_timeStamp;

    bool changed = false;
    // Stamps never decrease, so the front item is the oldest and the loop stops at the first young
    // one. With a duration of 3, a line stamped 10 leaves when the clock reaches 13.
    while (!m_logArray.empty() && m_timeStamp - m_logArray.front()->timeStamp() >= m_duration) {
        const FPSLogItem& item = *m_logArray.front();
        // Shown items are a prefix of the array, so a front item is shown exactly when the count
        // is above 0. An unshown one leaves the text untouched.
        if (m_displayCount > 0) {
            // Removes the front line's characters from the start of the joined text, never more
            // than the text holds.
            m_labelText.deleteCharacters(0, std::min(item.logText().length(), m_labelText.length()));
            m_height -= item.height();
            --m_displayCount;
        }
        m_logArray.erase(m_logArray.begin());
        changed = true;
    }
    while (showNextIfFits())
        changed = true;
    if (changed)
        refreshLabel();
}

void FPSLog::refreshLabel()
{
    if (m_displayCount == 0)
        m_height = 0; // no float residue from many additions and removals
    float width = 0;
    // The label is as wide as its widest shown line, or 0 when none is shown.
    for (int i = 0; i < m_displayCount; ++i)
        width = std::max(width, m_logArray[i]->width());
    m_width = width;
    m_label->setAttributedText(m_labelText);
    m_label->setFrame(platform::Rect(m_x, m_y, m_width, m_height));
}

void FPSLog::removeAllViews()
{
    m_label->removeFromSuperview();
}
