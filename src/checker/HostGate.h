#pragma once

#include <QByteArray>
#include <QHash>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// Keeps a check run polite to each site: at most MaxInFlight requests to one host at a time, and
// their starts at least MinSpacingMs apart. Requests to other hosts never wait for a busy one.
// Shared by the workers of one run.
class HostGate
{
public:
    static constexpr int MaxInFlight = 8;
    static constexpr int MinSpacingMs = 50;

    // Waits until a request to host may start and counts it in. False, without counting it, once
    // stillWanted() has turned false (asked at least every MinSpacingMs and after wakeAll()).
    bool enter(const QByteArray& host, const std::function<bool()>& stillWanted);
    void leave(const QByteArray& host);
    // Lets every waiter ask stillWanted() at once.
    void wakeAll();

private:
    using Clock = std::chrono::steady_clock;
    struct Site
    {
        int inFlight = 0;
        Clock::time_point lastStart{};
    };

    std::mutex m_mutex;
    std::condition_variable m_changed;
    QHash<QByteArray, Site> m_sites;
};
