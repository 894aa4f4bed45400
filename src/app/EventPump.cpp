/*
 * Throttles event processing by the time since the last pass, and holds back progress values until
 * that pass.
 */
#include "EventPump.h"

#include <QCoreApplication>
#include <QProgressBar>

#include <algorithm>

EventPump::EventPump(QProgressBar* bar) : m_bar(bar) {}

void EventPump::setProgress(int value)
{
    m_pending = value;
    m_hasPending = true;
    if (!m_bar->isVisible())
        flushProgress();
}

void EventPump::flushProgress()
{
    if (!m_hasPending)
        return;
    m_hasPending = false;
    // A position past the maximum shows as a full bar.
    const int value = std::clamp(m_pending, m_bar->minimum(), m_bar->maximum());
    if (m_bar->value() != value)
        m_bar->setValue(value);
}

void EventPump::pump()
{
    // The timer is invalid before the first pass, so the first call always runs the loop.
    if (m_sinceLast.isValid() && m_sinceLast.elapsed() < m_intervalMs)
        return;
    pumpNow();
}

void EventPump::pumpNow()
{
    flushProgress();
    QCoreApplication::processEvents();
    // Restarted after the events, so the interval does not include their own time.
    m_sinceLast.start();
}
