/*
 * Redirects the system log into an in-memory list for the object's lifetime. The constructor
 * installs a sink that appends each line under the mutex and keeps the sink it replaced. The
 * destructor hands that earlier sink back.
 */
#include "tests/support/LogCapture.h"

namespace vesko::test {

LogCapture::LogCapture()
{
    m_previous = platform::setSystemLogSink([this](std::string_view line) {
        std::lock_guard lock(m_mutex);
        m_lines.emplace_back(line);
    });
}

LogCapture::~LogCapture()
{
    platform::setSystemLogSink(std::move(m_previous));
}

std::vector<std::string> LogCapture::lines() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy, so callers can walk it while the sink keeps appending.
    return m_lines;
}

bool LogCapture::contains(std::string_view fragment) const
{
    return count(fragment) > 0;
}

size_t LogCapture::count(std::string_view fragment) const
{
    std::lock_guard lock(m_mutex);
    size_t n = 0;
    // Counts matching lines, not occurrences: a line holding the fragment twice adds 1, and an
    // empty fragment matches every line.
    for (const auto& line : m_lines)
        n += line.find(fragment) != std::string::npos;
    return n;
}

void LogCapture::clear()
{
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

} // namespace vesko::test
