#pragma once

#include <QLocale>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

class CheckRunHost;
class TMyThread;

// One check of every LinkGrid row by a pool of worker threads: start and cancel (btn2Click),
// the end of each worker (ThreadDone) and the run state that the window shows. Lives on the UI
// thread; its workers ask it for the cells and fields they read and hand it their updates, which
// it applies only while their run is current.
class CheckRun : public QObject
{
    Q_OBJECT
public:
    static constexpr int WorkerCount = 50;
    static constexpr int DefaultAttemptPauseMs = 500;

    explicit CheckRun(CheckRunHost& host, QObject* parent = nullptr);
    // Shuts down: no thread of any run outlives this object.
    ~CheckRun() override;

    // Starts a run while idle (button tag 0), cancels the running one otherwise. A proxy port
    // that cannot be used is reported through the host's error box and starts nothing.
    void btn2Click();

    // For the window's close: ends the current run without any message or change of controls,
    // interrupts every worker's request, pause or pending question, and waits for all of them.
    void shutdown();

    // True while a run is going; the window keeps actions that add, remove or reorder grid rows
    // out meanwhile, so that every mark lands on the row it belongs to.
    bool isRunning() const { return CheckRunning.load(); }

    int tag() const { return m_tag; }
    int validCount() const { return ValidCount; }
    int invalidCount() const { return InvalidCount; }
    int activeWorkers() const { return ActiveWorkers; }
    int firstRow() const { return FirstRow; }
    int lastRow() const { return LastRow; }
    quint32 runGeneration() const { return RunGeneration.load(); }
    // Worker threads of any run, cancelled ones included, that have not been reaped yet.
    int liveThreadCount() const { return int(m_live.size()); }

    // The pause before every attempt of a probe. Tests and benchmarks shorten it.
    void setAttemptPauseMs(int ms) { m_attemptPauseMs.store(ms); }
    int attemptPauseMs() const { return m_attemptPauseMs.load(); }

    // Elapsed milliseconds as a time of day in the locale's long time format without its time
    // zone, whole seconds only: 83,400 ms read "0:01:23" in Chinese.
    static QString elapsedText(quint32 elapsedMs, const QLocale& locale = QLocale());
    // A 32-bit millisecond tick count; differences survive one wrap-around.
    static quint32 tickCount();

    // Any thread.
    bool isCurrent(quint32 generation) const
    {
        return CheckRunning.load() && RunGeneration.load() == generation;
    }
    CheckRunHost& host() const { return m_host; }

Q_SIGNALS:
    // The completion message of a run has been shown.
    void runCompleted();
    // The last worker thread of any run has ended and been reaped.
    void allThreadsEnded();

protected:
    bool event(QEvent* e) override;

private:
    friend class TMyThread;

    // Runs call on the UI thread, after everything the calling thread posted before. Any thread.
    void post(std::function<void()> call);
    void start();
    void cancel();
    void stopWorkers();
    void ThreadDone(quint64 workerId);
    void applyProgress(quint32 generation, int row);
    void applyAttempt(quint32 generation, int row, int attempt, bool success, const QString& url);
    QString elapsedNow() const;

    CheckRunHost& m_host;
    int m_tag = 0;
    std::atomic<int> m_attemptPauseMs{DefaultAttemptPauseMs};

    std::atomic<bool> CheckRunning{false};
    std::atomic<quint32> RunGeneration{0};
    int ValidCount = 0;
    int InvalidCount = 0;
    int ActiveWorkers = 0;
    int FirstRow = 1;
    int LastRow = 0;
    quint32 StartTick = 0;
    // NextOffset of the current run. Each run has its own, shared with its workers, so that a
    // worker of a cancelled run cannot claim a row of the next one.
    std::shared_ptr<std::atomic<int>> NextOffset;

    // Every worker thread not yet reaped, by a serial number that is never reused.
    std::map<quint64, TMyThread*> m_live;
    quint64 m_nextWorkerId = 0;
};
