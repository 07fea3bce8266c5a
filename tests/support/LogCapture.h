/*
 * Declares a non-copyable log capture whose sink writes into m_lines from whatever thread logs, so
 * every reader locks m_mutex; the sink holds this object's address.
 */
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/SystemLog.h"

namespace vesko::test {

// Captures system-log lines for the lifetime of the object.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(std::string_view fragment) const;
    size_t count(std::string_view fragment) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    // The sink active before construction, handed back by the destructor.
    platform::SystemLogSink m_previous;
};

} // namespace vesko::test
