#pragma once

#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class HostGate;
class RowClient;
class WorkerLink;
struct WorkItem;

// One worker of a check run: claims the next link of the run's work list, probes its URL three
// times and hands every result to its run, until no link is left or its run has ended. It never touches a
// control and knows its run only through WorkerLink; the run reaps it once its thread has ended.
class TMyThread : public QThread
{
    Q_OBJECT
public:
    // The claim counter and the host gate are shared by all workers of one run and no other.
    TMyThread(WorkerLink& run, std::shared_ptr<const std::vector<WorkItem>> work,
              std::shared_ptr<std::atomic<int>> nextOffset, std::shared_ptr<HostGate> gate,
              quint32 generation, quint64 id);
    ~TMyThread() override;

    // Probes one link of the work list; the outcome of its last attempt. Throws ProxyPortError
    // when the proxy port does not convert.
    bool checkurl(const WorkItem& item);

    quint32 generation() const { return FGeneration; }
    quint64 id() const { return m_id; }

    // The worker's run has ended: cut short its pause, its wait for a host, its pending question
    // to the window and its request in progress. Any thread.
    void wake();

protected:
    void run() override;

private:
    // Shared with wake(), which may come from another thread at any time.
    struct Signal
    {
        std::mutex mutex;
        std::condition_variable changed;
        RowClient* client = nullptr;
    };
    class ClientSlot;

    void Execute();
    bool current() const;
    bool pause(int ms);

    WorkerLink& m_run;
    bool FFlag = false;
    int nu = 0;
    std::shared_ptr<const std::vector<WorkItem>> m_work;
    std::shared_ptr<std::atomic<int>> FNextOffset;
    std::shared_ptr<HostGate> m_gate;
    const quint32 FGeneration;
    const quint64 m_id;
    std::shared_ptr<Signal> m_signal;
};
