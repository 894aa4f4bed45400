#pragma once

#include "checker/AttemptOutcome.h"
#include "checker/ProxySettings.h"

#include <QString>

#include <functional>
#include <optional>

class HostGate;

// One link of a run's work list: the link and the URL to check, as they stood when the run
// started.
struct WorkItem
{
    qint64 id = -1;
    QString url;
};

// What a worker of a check run may do with its run, and nothing more. The run (CheckRun)
// implements it; every hand-over goes to the UI thread in the order the worker made it, and
// whatever arrives after the worker's run has ended is dropped there. Hand-overs travel in
// batches: a worker never waits for them to be applied. A worker never waits for
// the UI thread: its work comes with it, and what it reads of the run is guarded here.
class WorkerLink
{
public:
    virtual ~WorkerLink() = default;

    // Any thread.
    virtual bool isCurrent(quint32 generation) const = 0;
    virtual int attemptPauseMs() const = 0;
    // The overall limit of one attempt, from its first request on.
    virtual int attemptLimitMs() const = 0;

    // The proxy fields as they stand now: the window replaces them when the user edits them, and
    // every attempt reads them afresh. Any thread.
    virtual ProxyFields proxyFields() const = 0;

    // The row's probe is over (the progress bar counts such rows).
    virtual void reportProgress(quint32 generation, const WorkItem& item) = 0;
    virtual void reportAttempt(quint32 generation, const AttemptReport& report) = 0;
    // A row whose link is not a web link and was not probed.
    virtual void reportNotChecked(quint32 generation, const WorkItem& item, const QString& scheme) = 0;
    // Handed over after the worker's last report; the run may then reap the worker.
    virtual void reportEnd(quint64 workerId) = 0;
};
