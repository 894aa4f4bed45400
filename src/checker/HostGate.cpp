#include "checker/HostGate.h"

bool HostGate::enter(const QByteArray& host, const std::function<bool()>& stillWanted)
{
    const auto spacing = std::chrono::milliseconds(MinSpacingMs);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (stillWanted && !stillWanted())
            return false;
        Site& site = m_sites[host];
        const Clock::time_point now = Clock::now();
        const Clock::time_point allowed = site.lastStart + spacing;
        if (site.inFlight < MaxInFlight && (site.lastStart == Clock::time_point{} || now >= allowed)) {
            ++site.inFlight;
            site.lastStart = now;
            return true;
        }
        // A slot that frees up or the spacing running out both end the wait.
        m_changed.wait_until(lock, site.inFlight < MaxInFlight ? allowed : now + spacing);
    }
}

void HostGate::leave(const QByteArray& host)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_sites.find(host);
        if (found != m_sites.end() && found->inFlight > 0)
            --found->inFlight;
    }
    m_changed.notify_all();
}

void HostGate::wakeAll()
{
    {
        // Taken so that a waiter between its check and its wait cannot miss the notice.
        std::lock_guard<std::mutex> lock(m_mutex);
    }
    m_changed.notify_all();
}
