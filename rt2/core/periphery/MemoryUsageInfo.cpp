#include "rt2/core/periphery/MemoryUsageInfo.h"

#include "platform/foundation/AppState.h"
#include "platform/sys/Memory.h"
#include "platform/sys/SystemLog.h"

namespace {

constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;
// Memory stays low until the process uses less than this share of physical memory.
constexpr double kRecoveryShare = 0.4;

} // namespace

MemoryUsageInfo::MemoryUsageInfo()
    : MemoryUsageInfo(Source {})
{
}

MemoryUsageInfo::MemoryUsageInfo(Source source)
    : m_source(std::move(source))
{
    if (!m_source.residentBytes)
        m_source.residentBytes = platform::residentMemoryBytes;
    if (!m_source.physicalBytes)
        m_source.physicalBytes = platform::physicalMemoryBytes;
    m_totalMemory = static_cast<double>(m_source.physicalBytes()) / kBytesPerMegabyte;
    m_observer = platform::NotificationCenter::defaultCenter().addObserver(
        platform::Application::didReceiveMemoryWarningNotification,
        [this](const platform::Notification&) { handleMemoryWarning(); });
}

MemoryUsageInfo::~MemoryUsageInfo()
{
    platform::NotificationCenter::defaultCenter().removeObserver(m_observer);
}

void MemoryUsageInfo::handleMemoryWarning()
{
    m_didReceiveMemoryWarning = true;
}

double MemoryUsageInfo::usedMemory() const
{
    return static_cast<double>(m_source.residentBytes()) / kBytesPerMegabyte;
}

bool MemoryUsageInfo::lowMemory()
{
    // Every test consumes the warning, also one that arrives while memory is already low:
    // left pending, it would keep memory low for good.
    bool warned = m_didReceiveMemoryWarning.exchange(false);
    if (!m_lowMemory) {
        if (warned) {
            m_lowMemory = true;
            platform::systemLog("_lowMemory = true;");
        }
    } else if (!warned && usedMemory() < m_totalMemory * kRecoveryShare) {
        m_lowMemory = false;
        platform::systemLog("_lowMemory = false;");
    }
    return m_lowMemory;
}
