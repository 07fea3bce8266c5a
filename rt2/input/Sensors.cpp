#include "rt2/input/Sensors.h"

namespace vesko {

void Sensors::start(int type, int intervalKind)
{
    if (type >= 1 && type <= 4)
        m_active.insert(type);
}

void Sensors::stop(int type)
{
    m_active.erase(type);
}

void Sensors::stopAll()
{
    m_stopped = m_active;
    m_active.clear();
}

void Sensors::restart()
{
    m_active.insert(m_stopped.begin(), m_stopped.end());
    m_stopped.clear();
}

} // namespace vesko
