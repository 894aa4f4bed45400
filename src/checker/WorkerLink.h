#pragma once

#include "checker/AttemptOutcome.h"
#include "checker/ProxySettings.h"

#include <QString>

#include <functional>
#include <optional>

class HostGate;

// What a worker of a check run may do with its run, and nothing more. The run (CheckRun)
// implements it; every hand-over goes to the UI thread in the order the worker made it, and
// whatever arrives after the worker's run has ended is dropped there.
class WorkerLink
{
public:
    virtual ~WorkerLink() = default;

    // Any thread.
    virtual bool isCurrent(quint32 generation) const = 0;
    virtual int attemptPauseMs() const = 0;
    // The overall limit of one attempt, from its first request on.
    virtual int attemptLimitMs() const = 0;

    // Reads on the UI thread, after everything handed over before. The answer is empty when
    // the run has ended by the time the question is read.
    virtual void askUrl(quint32 generation, int row, std::function<void(std::optional<QString>)> answer) = 0;
    virtual void askProxy(quint32 generation, std::function<void(std::optional<ProxyFields>)> answer) = 0;

    // The row's probe is over (the progress bar counts such rows).
    virtual void reportProgress(quint32 generation, int row) = 0;
    virtual void reportAttempt(quint32 generation, const AttemptReport& report) = 0;
    // A row whose link is not a web link and was not probed.
    virtual void reportNotChecked(quint32 generation, int row, const QString& scheme) = 0;
    // Handed over after the worker's last report; the run may then reap the worker.
    virtual void reportEnd(quint64 workerId) = 0;
};
