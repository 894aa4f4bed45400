#pragma once

#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

class CheckRun;
class CheckRunHost;
class RowClient;

// One worker of a check run: claims the next row, probes its URL three times and hands every
// result to the run on the UI thread, until no row is left or its run has ended. It never
// touches a control; the run reaps it once its thread has ended.
class TMyThread : public QThread
{
    Q_OBJECT
public:
    // The run's claim counter is shared by all workers of that run and by no other run.
    TMyThread(CheckRun& run, std::shared_ptr<std::atomic<int>> nextOffset, quint32 generation, int firstRow,
              int lastRow, quint64 id);
    ~TMyThread() override;

    // Probes LinkGrid row FNum; the outcome of its last attempt. Throws ProxyPortError when the
    // proxy port does not convert.
    bool checkurl(int FNum);

    quint32 generation() const { return FGeneration; }
    quint64 id() const { return m_id; }

    // The worker's run has ended: cut short its pause, its pending question to the window and
    // its request in progress. Any thread.
    void wake();

protected:
    void run() override;

private:
    // Shared with the questions in flight on the UI thread, which may answer after the worker
    // has stopped waiting for them.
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
    template <typename T, typename Read> std::optional<T> askWindow(Read read);
    void postAttempt(int row, int attempt, bool success, const QString& url);

    CheckRun& m_run;
    bool FFlag = false;
    int nu = 0;
    std::shared_ptr<std::atomic<int>> FNextOffset;
    const quint32 FGeneration;
    const int m_firstRow;
    const int m_lastRow;
    const quint64 m_id;
    std::shared_ptr<Signal> m_signal;
};
