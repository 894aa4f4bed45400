#pragma once

#include "checker/WorkerLink.h"
#include "session/LinkCheck.h"

#include <QByteArray>
#include <QEvent>
#include <QLocale>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class BookmarkSession;
class HostGate;
class Progress;
class TMyThread;

// One check of a list of links by a pool of worker threads: start and cancel, the end of each
// worker (ThreadDone) and the run state that the window shows. Lives on the UI thread; its
// workers take their links from the work list it gives them, and hand back what they found in
// batches, which it writes into the session (the attempts' notes, the verdicts, the ticks) only
// while their run is current. How a verdict looks on screen is the views' business.
//
// A link is ticked only on evidence against the link itself: attempts that the site rate-limited,
// that a login, a bot wall or maintenance kept out ("!"), or that failed at the proxy never
// tick, links not on the web are not probed, and links whose hosts never answered wait until some
// host answers, since a run in which nothing answers is more likely offline than facing dead
// sites. Before a silent stretch is taken for an outage, hosts that answered earlier in the run
// are asked again. Deep links sent to a home page make a link suspect, for the user to look at.
class CheckRun : public QObject, private WorkerLink
{
    Q_OBJECT
public:
    static constexpr int WorkerCount = 50;
    static constexpr int DefaultAttemptPauseMs = 500;
    // Failures at the proxy after which the run stops.
    static constexpr int MaxProxyFailures = 10;
    // Different hosts in a row that fail without any answer before the run asks whether the
    // network is down.
    static constexpr int SilentHostsForOutage = 20;
    // How long such a silent stretch must last without any answer before the run asks. The
    // first attempts of a run come back fastest when they fail, so a list with some dead hosts
    // opens with a silent stretch that the answers of the live hosts end a moment later.
    static constexpr int OutageGraceMs = 5000;
    // Hosts that answered earlier and are asked again before the network is taken for down, and
    // the limit of each such request.
    static constexpr int RecheckHosts = 3;
    static constexpr int RecheckLimitMs = 10000;

    enum class Ending
    {
        None,         // no run has ended yet, or one is going
        Completed,    // every link was claimed and every worker ended
        Cancelled,    // cancel() or the window's close
        ProxyFailure, // the proxy failed MaxProxyFailures times
        NetworkDown,  // nothing answered and the question chose to stop without ticking
    };

    explicit CheckRun(BookmarkSession& session, QObject* parent = nullptr);
    // Shuts down: no thread of any run outlives this object.
    ~CheckRun() override;

    // The work of a run over every link of the session that has not left, in the file's order.
    static std::vector<WorkItem> workOf(const BookmarkSession& session);

    // Which notes a run forgets as it starts: those of every link, or only those of the links it
    // checks, so that a run over part of the list keeps the other verdicts.
    enum class Forget
    {
        AllNotes,
        NotesOfWork,
    };
    // Starts a run over work while idle; ticks stay. Returns why it could not start (a proxy port
    // that cannot be used), empty once started.
    QString start(std::vector<WorkItem> work, Forget forget = Forget::AllNotes);
    // Ends the current run; the links not judged yet stay as they are.
    void cancel();

    // For the window's close: ends the current run without any message, interrupts every
    // worker's request or pause, and waits for all of them.
    void shutdown();

    bool isRunning() const { return CheckRunning.load(); }

    // A new import: the counts of the last run start over.
    void resetCounts();

    int validCount() const { return ValidCount; }
    int invalidCount() const { return InvalidCount; }
    // Links whose every attempt found the page gone and at least one found it sent to a home page.
    int suspectCount() const { return m_suspectCount; }
    // Links of the current or last run that are not web links and were not probed.
    int notCheckedCount() const { return m_notChecked; }
    // Links of the current or last run whose probe is over, and all of its links.
    int linksDone() const { return m_rowsDone; }
    int workSize() const { return m_work ? int(m_work->size()) : 0; }
    Ending ending() const { return m_ending; }
    int activeWorkers() const { return ActiveWorkers; }
    quint32 runGeneration() const { return RunGeneration.load(); }
    // Worker threads of any run, cancelled ones included, that have not been reaped yet.
    int liveThreadCount() const { return int(m_live.size()); }

    // Where the run shows its progress: one step per link whose probe is over. None unless set.
    void setProgress(Progress* progress) { m_progress = progress; }
    // Asked when every answer of the run so far failed without any response from silentHosts
    // different hosts in a row, and the hosts that answered earlier (if any did) no longer answer
    // either: the network may be down rather than the sites. True goes on and ticks those links,
    // false stops the run without ticking them. Without a question the run stops.
    void setNetworkQuestion(std::function<bool(int silentHosts)> ask) { m_askNetwork = std::move(ask); }

    // How often a run tells what changed while it goes: the session's changes, the status, the
    // counts and the progress.
    static constexpr int NotifyIntervalMs = 250;

    // The pause before every attempt of a probe. Tests and benchmarks shorten it.
    void setAttemptPauseMs(int ms) { m_attemptPauseMs.store(ms); }
    int attemptPauseMs() const override { return m_attemptPauseMs.load(); }
    // The overall limit of an attempt. Tests shorten it.
    void setAttemptLimitMs(int ms) { m_attemptLimitMs.store(ms); }
    int attemptLimitMs() const override { return m_attemptLimitMs.load(); }

    // Elapsed milliseconds as a time of day in the locale's long time format without its time
    // zone, whole seconds only: 83,400 ms read "0:01:23" in Chinese.
    static QString elapsedText(quint32 elapsedMs, const QLocale& locale = QLocale());
    // A 32-bit millisecond tick count; differences survive one wrap-around.
    static quint32 tickCount();

    // Any thread.
    bool isCurrent(quint32 generation) const override
    {
        return CheckRunning.load() && RunGeneration.load() == generation;
    }

    // The proxy fields every later attempt uses; the window calls it when the user edits them.
    void setProxyFields(const ProxyFields& fields);
    // Any thread.
    ProxyFields proxyFields() const override;

Q_SIGNALS:
    void runningChanged(bool running);
    // The counts of valid and invalid links so far: 0 and 0 when a run starts.
    void countsChanged(int valid, int invalid);
    // What the run is at, or how it ended, in the window's words.
    void statusChanged(const QString& text);
    // The run stopped because the proxy kept failing; the message names the proxy.
    void proxyFailed(const QString& message);
    // The completion message of a run has been told.
    void runCompleted();
    // The run stopped by itself before the end: the proxy kept failing, or the network seemed
    // down and the question chose to stop.
    void runStopped();
    // The last worker thread of any run has ended and been reaped.
    void allThreadsEnded();

protected:
    bool event(QEvent* e) override;

private:
    static QEvent::Type postedType();
    // WorkerLink, for the workers of this run.
    void reportProgress(quint32 generation, const WorkItem& item) override;
    void reportAttempt(quint32 generation, const AttemptReport& report) override;
    void reportNotChecked(quint32 generation, const WorkItem& item, const QString& scheme) override;
    void reportEnd(quint64 workerId) override;

    // Runs call on the UI thread, after everything the calling thread posted before; calls that
    // arrive together are applied together. Any thread.
    void post(std::function<void()> call);
    void applyPosted();
    // Ends the current run early as a cancel does, with its own status text.
    void stopRun(Ending ending, const QString& status);
    void stopWorkers();
    void ThreadDone(quint64 workerId);
    void complete();
    void applyProgress(quint32 generation);
    void applyAttempt(quint32 generation, const AttemptReport& report);
    void applyNotChecked(quint32 generation, const WorkItem& item, const QString& scheme);
    void tick(qint64 id);
    // Records the verdict on a link with the reason that decided it.
    void decide(qint64 id, Verdict verdict);
    void releaseHeldRows();
    bool outageSuspected() const;
    // A silent stretch is long enough: asks hosts that answered before, or the question if none did.
    void checkNetwork();
    void recheckDone(quint32 generation, quint64 recheck, quint64 thread, bool answered);
    void joinRechecks();
    void askAboutNetwork();
    // The network is up after all: the held links and the silent hosts are judged as usual.
    void judgeSilentHosts();
    void noteAnswer(const AttemptReport& report);
    void setRunning(bool running);
    // Tells what the batches since the last time changed.
    void notify();
    QString elapsedNow() const;

    BookmarkSession& m_session;
    Progress* m_progress = nullptr;
    std::function<bool(int)> m_askNetwork;
    std::atomic<int> m_attemptPauseMs{DefaultAttemptPauseMs};
    std::atomic<int> m_attemptLimitMs;

    std::atomic<bool> CheckRunning{false};
    std::atomic<quint32> RunGeneration{0};
    int ValidCount = 0;
    int InvalidCount = 0;
    int m_suspectCount = 0;
    int ActiveWorkers = 0;
    // Links whose probe is over in the current run: the progress bar's position.
    int m_rowsDone = 0;
    quint32 StartTick = 0;
    // NextOffset of the current run. Each run has its own, shared with its workers, so that a
    // worker of a cancelled run cannot claim a link of the next one.
    std::shared_ptr<std::atomic<int>> NextOffset;
    std::shared_ptr<HostGate> m_gate;

    int m_notChecked = 0;
    int m_proxyFailures = 0;
    Ending m_ending = Ending::None;
    // Hosts that failed without any answer since the last answer of any host.
    QSet<QByteArray> m_silentHosts;
    // Links that failed three times without any answer, not yet ticked: they are ticked once some
    // host answers, or at the end of the run, unless the network turned out to be down.
    std::vector<qint64> m_heldRows;
    // The links of the current run; shared with its workers.
    std::shared_ptr<const std::vector<WorkItem>> m_work;
    mutable std::mutex m_proxyMutex;
    ProxyFields m_proxy;
    bool m_goOnWithoutNetwork = false;
    bool m_asking = false;
    // The latest URL of each of the last RecheckHosts hosts that answered, the latest first.
    std::vector<std::pair<QByteArray, QString>> m_answeredUrls;
    // Requests to those hosts while a silent stretch is in question.
    struct Recheck;
    std::map<quint64, std::unique_ptr<Recheck>> m_rechecks;
    quint64 m_nextRecheckThread = 0;
    quint64 m_recheck = 0; // the serial of the recheck in progress
    bool m_rechecking = false;
    int m_recheckLeft = 0;
    bool m_completionPending = false;
    QTimer m_outageTimer;
    QTimer m_notifyTimer;
    // What the workers handed over and the UI thread has not applied yet.
    std::mutex m_postedMutex;
    std::deque<std::function<void()>> m_posted;
    bool m_applyQueued = false;
    QString m_lastUrl; // the last link an attempt was told about, for the status text

    // Every worker thread not yet reaped, by a serial number that is never reused.
    std::map<quint64, TMyThread*> m_live;
    quint64 m_nextWorkerId = 0;
};
