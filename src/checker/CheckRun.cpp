#include "checker/CheckRun.h"

#include "checker/CheckReport.h"
#include "checker/CheckRunRecheck.h"
#include "checker/HappensBefore.h"
#include "checker/HostGate.h"
#include "checker/ProxySettings.h"
#include "checker/RowClient.h"
#include "checker/TMyThread.h"
#include "session/BookmarkSession.h"
#include "session/Progress.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTime>

#include <algorithm>
#include <chrono>

namespace {

// Qt's Chinese data pads the hour ("HH:mm:ss"), where the Chinese long time format that users
// of this tool know does not.
const QString ChineseLongTime = QStringLiteral("H:mm:ss");

// The long time format of a locale without its time-zone parts, and for a duration: no day
// period and the hour counted from 0 to 23, so that 83 seconds never read "12:01:23 AM".
// Pattern letters inside quotes are literal text and stay.
QString longTimeFormat(const QLocale& locale)
{
    if (locale.language() == QLocale::Chinese && locale.script() != QLocale::TraditionalChineseScript)
        return ChineseLongTime;
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && (c == QLatin1Char('t') || c == QLatin1Char('a') || c == QLatin1Char('A') ||
                        c == QLatin1Char('p') || c == QLatin1Char('P') || c == QLatin1Char('B')))
            continue;
        out += !quoted && c == QLatin1Char('h') ? QLatin1Char('H') : c;
    }
    out.remove(QLatin1String("()"));
    out.remove(QLatin1String("[]"));
    return out.simplified();
}

// What a link's three attempts say, as a person would read them: a site that answered every time
// (with the page or with a login, a bot wall, maintenance) is there; three failures are a dead
// link; failures and home pages without the page ever showing make it suspect; anything else
// is left open. None until the three attempts are in.
enum class RowVerdict
{
    None,
    Valid,
    Dead,
    Suspect,
    Undecided
};

RowVerdict rowVerdict(const CheckNotes& notes)
{
    int success = 0, failure = 0, restricted = 0, suspect = 0;
    for (const AttemptNote& note : notes.attempts) {
        if (note.mark == AttemptMark::None)
            return RowVerdict::None;
        success += note.mark == AttemptMark::Success;
        failure += note.mark == AttemptMark::Failure;
        restricted += note.mark == AttemptMark::Restricted;
        suspect += note.mark == AttemptMark::Suspect;
    }
    if (success + restricted == 3)
        return RowVerdict::Valid;
    if (failure == 3)
        return RowVerdict::Dead;
    if (suspect > 0 && suspect + failure == 3)
        return RowVerdict::Suspect;
    return RowVerdict::Undecided;
}

AttemptMark markOf(AttemptOutcome::Mark kind)
{
    switch (kind) {
    case AttemptOutcome::Mark::Success:
        return AttemptMark::Success;
    case AttemptOutcome::Mark::Restricted:
        return AttemptMark::Restricted;
    case AttemptOutcome::Mark::Suspect:
        return AttemptMark::Suspect;
    case AttemptOutcome::Mark::Failure:
        break;
    }
    return AttemptMark::Failure;
}

} // namespace

CheckRun::CheckRun(BookmarkSession& session, QObject* parent)
    : QObject(parent), m_session(session), m_attemptLimitMs(RowClient::AttemptLimitMs)
{
    m_outageTimer.setSingleShot(true);
    m_outageTimer.setInterval(OutageGraceMs);
    connect(&m_outageTimer, &QTimer::timeout, this, [this] {
        if (isRunning() && !m_asking && !m_rechecking && outageSuspected())
            checkNetwork();
    });
    m_notifyTimer.setSingleShot(true);
    m_notifyTimer.setInterval(NotifyIntervalMs);
    connect(&m_notifyTimer, &QTimer::timeout, this, &CheckRun::notify);
}

CheckRun::~CheckRun()
{
    shutdown();
}

std::vector<WorkItem> CheckRun::workOf(const BookmarkSession& session)
{
    std::vector<WorkItem> work;
    work.reserve(size_t(session.linkCount()));
    session.forEachKeptLink([&](const BookmarkSession::LinkRow& row) {
        work.push_back({row.id, row.item->URL});
    });
    return work;
}

void CheckRun::post(std::function<void()> call)
{
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(m_postedMutex);
        m_posted.push_back(std::move(call));
        first = !m_applyQueued;
        m_applyQueued = true;
        handOff(&m_posted);
    }
    if (first) {
        // A plain event rather than a queued call: its hand-over is one that ThreadSanitizer
        // can be told about.
        auto* e = new QEvent(postedType());
        handOff(e);
        QCoreApplication::postEvent(this, e);
    }
}

QEvent::Type CheckRun::postedType()
{
    static const auto registered = QEvent::Type(QEvent::registerEventType());
    return registered;
}

bool CheckRun::event(QEvent* e)
{
    // Before the event is read: a worker made it.
    takeOver(e);
    if (e->type() != postedType())
        return QObject::event(e);
    applyPosted();
    return true;
}

void CheckRun::applyPosted()
{
    // One call at a time off the shared queue: a call that opens a question turns the event
    // loop, and what arrives meanwhile is applied in its order, before what this turn left.
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard<std::mutex> lock(m_postedMutex);
            takeOver(&m_posted);
            if (m_posted.empty()) {
                m_applyQueued = false;
                break;
            }
            call = std::move(m_posted.front());
            m_posted.pop_front();
        }
        call();
    }
    // What the batches change is told a few times a second.
    if (isRunning() && !m_notifyTimer.isActive())
        m_notifyTimer.start();
}

void CheckRun::notify()
{
    m_session.flushChanges();
    if (!isRunning())
        return;
    if (!m_lastUrl.isEmpty())
        Q_EMIT statusChanged(tr("检测 %1").arg(m_lastUrl));
    m_lastUrl.clear();
    Q_EMIT countsChanged(ValidCount, InvalidCount);
    if (m_progress)
        m_progress->setProgressPos(m_rowsDone);
}

QString CheckRun::elapsedText(quint32 elapsedMs, const QLocale& locale)
{
    const QTime timeOfDay = QTime(0, 0).addMSecs(int((elapsedMs / 1000) % 86400) * 1000);
    return locale.toString(timeOfDay, longTimeFormat(locale));
}

quint32 CheckRun::tickCount()
{
    using namespace std::chrono;
    return quint32(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

QString CheckRun::elapsedNow() const
{
    return elapsedText(tickCount() - StartTick);
}

void CheckRun::setRunning(bool running)
{
    CheckRunning.store(running);
    if (!running)
        m_notifyTimer.stop();
    m_session.setChangesHeld(running);
    Q_EMIT runningChanged(running);
}

QString CheckRun::start(std::vector<WorkItem> work, Forget forget)
{
    if (isRunning())
        return QString();
    // A port that cannot be used would end every worker at its first link and report a finished
    // run with nothing checked.
    const QString problem = ProxySettings::startProblem(proxyFields());
    if (!problem.isEmpty())
        return problem;

    if (forget == Forget::AllNotes) {
        m_session.clearCheckNotes();
    } else {
        std::vector<LinkId> ids;
        ids.reserve(work.size());
        for (const WorkItem& item : work)
            ids.push_back(item.id);
        m_session.clearCheckNotes(ids);
    }
    StartTick = tickCount();
    ValidCount = 0;
    InvalidCount = 0;
    m_suspectCount = 0;
    m_rowsDone = 0;
    ActiveWorkers = 0;
    NextOffset = std::make_shared<std::atomic<int>>(0);
    m_gate = std::make_shared<HostGate>();
    m_notChecked = 0;
    m_proxyFailures = 0;
    m_ending = Ending::None;
    m_silentHosts.clear();
    m_heldRows.clear();
    m_goOnWithoutNetwork = false;
    m_completionPending = false;
    m_answeredUrls.clear();
    m_rechecking = false;
    m_lastUrl.clear();
    // The work comes with the workers, so that they never wait for this thread.
    m_work = std::make_shared<const std::vector<WorkItem>>(std::move(work));
    const quint32 generation = RunGeneration.load() + 1;
    RunGeneration.store(generation);
    setRunning(true);
    // A run that finds nothing of a kind shows 0 for it, not an empty label.
    Q_EMIT countsChanged(0, 0);
    if (m_progress) {
        m_progress->setProgressVisible(true);
        m_progress->setProgressPos(0);
        m_progress->setProgressMax(int(m_work->size()));
    }

    for (int i = 0; i < WorkerCount; ++i) {
        const quint64 id = ++m_nextWorkerId;
        auto* worker = new TMyThread(*this, m_work, NextOffset, m_gate, generation, id);
        ++ActiveWorkers;
        m_live.emplace(id, worker);
        worker->start();
    }
    return QString();
}

void CheckRun::cancel()
{
    if (isRunning())
        stopRun(Ending::Cancelled, tr("检测被取消 总耗时 %1").arg(elapsedNow()));
}

void CheckRun::stopRun(Ending ending, const QString& status)
{
    RunGeneration.fetch_add(1);
    m_ending = ending;
    setRunning(false);
    stopWorkers();
    // Links held back for want of any answer stay unticked: nothing showed the sites are gone.
    for (const qint64 id : m_heldRows)
        decide(id, Verdict::Undecided);
    m_heldRows.clear();
    m_session.flushChanges();
    m_completionPending = false;
    m_rechecking = false;
    m_outageTimer.stop();
    Q_EMIT statusChanged(status);
    if (m_progress)
        m_progress->setProgressVisible(false);
}

void CheckRun::shutdown()
{
    if (CheckRunning.exchange(false)) {
        RunGeneration.fetch_add(1);
        m_ending = Ending::Cancelled;
        m_notifyTimer.stop();
        m_session.setChangesHeld(false);
    }
    stopWorkers();
    joinRechecks();
    for (auto& [id, worker] : m_live) {
        worker->wait();
        takeOver(worker);
    }
    // Their end notices may still be queued; they find nothing to reap.
    for (auto& [id, worker] : m_live)
        delete worker;
    const bool hadThreads = !m_live.empty();
    m_live.clear();
    if (hadThreads)
        Q_EMIT allThreadsEnded();
}

void CheckRun::stopWorkers()
{
    // Workers of earlier, cancelled runs may still sit in a request; they are woken as well.
    for (auto& [id, worker] : m_live)
        worker->wake();
    for (auto& [id, recheck] : m_rechecks)
        recheck->client->wake();
}

void CheckRun::ThreadDone(quint64 workerId)
{
    const auto found = m_live.find(workerId);
    if (found == m_live.end())
        return;
    TMyThread* worker = found->second;
    m_live.erase(found);
    const quint32 generation = worker->generation();
    // The notice comes from the last lines of the worker's thread, which is about to end.
    worker->wait();
    takeOver(worker);
    delete worker;

    if (generation == RunGeneration.load() && CheckRunning.load() && --ActiveWorkers == 0) {
        // The question about the network decides first what becomes of the held links; while it
        // is open, its answer completes the run.
        m_completionPending = true;
        if (!m_asking && !m_rechecking) {
            if (outageSuspected())
                checkNetwork();
            else
                complete();
        }
    }
    if (m_live.empty())
        Q_EMIT allThreadsEnded();
}

void CheckRun::complete()
{
    m_completionPending = false;
    m_outageTimer.stop();
    // Fewer than SilentHostsForOutage hosts went silent at the end: judged as before.
    releaseHeldRows();
    m_session.flushChanges();
    QString status = tr("检测完成 总耗时 %1").arg(elapsedNow());
    if (m_suspectCount > 0)
        status += tr("，%1 个可疑链接").arg(m_suspectCount);
    if (m_notChecked > 0)
        status += tr("，%1 个非网页链接未检测").arg(m_notChecked);
    m_ending = Ending::Completed;
    setRunning(false);
    Q_EMIT countsChanged(ValidCount, InvalidCount);
    Q_EMIT statusChanged(status);
    if (m_progress) {
        m_progress->setProgressPos(m_rowsDone);
        m_progress->setProgressVisible(false);
    }
    Q_EMIT runCompleted();
}

void CheckRun::setProxyFields(const ProxyFields& fields)
{
    std::lock_guard<std::mutex> lock(m_proxyMutex);
    m_proxy = fields;
}

ProxyFields CheckRun::proxyFields() const
{
    std::lock_guard<std::mutex> lock(m_proxyMutex);
    return m_proxy;
}

void CheckRun::reportProgress(quint32 generation, const WorkItem&)
{
    post([this, generation] { applyProgress(generation); });
}

void CheckRun::reportAttempt(quint32 generation, const AttemptReport& report)
{
    post([this, generation, report] { applyAttempt(generation, report); });
}

void CheckRun::reportNotChecked(quint32 generation, const WorkItem& item, const QString& scheme)
{
    post([this, generation, item, scheme] { applyNotChecked(generation, item, scheme); });
}

void CheckRun::reportEnd(quint64 workerId)
{
    post([this, workerId] { ThreadDone(workerId); });
}

void CheckRun::applyProgress(quint32 generation)
{
    if (isCurrent(generation))
        ++m_rowsDone;
}

void CheckRun::resetCounts()
{
    ValidCount = 0;
    InvalidCount = 0;
    m_suspectCount = 0;
}

void CheckRun::applyAttempt(quint32 generation, const AttemptReport& report)
{
    if (!isCurrent(generation) || !m_session.item(report.id))
        return;
    const AttemptOutcome& outcome = report.outcome;
    AttemptNote note;
    note.mark = markOf(outcome.mark());
    note.text = outcome.text();
    note.shownText = outcome.text(AttemptOutcome::Wording::Shown);
    note.brief = outcome.brief();
    note.finalUrl = outcome.finalUrl;
    note.movedTo = outcome.movedTo;
    note.decisive = note.mark != AttemptMark::Failure || outcome.countsAgainstLink();
    note.silent = outcome.silentFailure();
    m_session.setAttemptNote(report.id, report.attempt, note);
    m_lastUrl = report.url;

    const CheckNotes& notes = *m_session.checkNotes(report.id);
    switch (rowVerdict(notes)) {
    case RowVerdict::Valid:
        ++ValidCount;
        decide(report.id, Verdict::Valid);
        break;
    case RowVerdict::Dead: {
        const auto& attempts = notes.attempts;
        const bool decisive =
            std::all_of(attempts.begin(), attempts.end(), [](const auto& a) { return a.decisive; });
        const bool silent =
            std::all_of(attempts.begin(), attempts.end(), [](const auto& a) { return a.silent; });
        if (!decisive)
            decide(report.id, Verdict::Undecided);
        else if (silent && !m_goOnWithoutNetwork)
            m_heldRows.push_back(report.id);
        else
            tick(report.id);
        break;
    }
    case RowVerdict::Suspect:
        ++m_suspectCount;
        decide(report.id, Verdict::Suspect);
        break;
    case RowVerdict::Undecided:
        decide(report.id, Verdict::Undecided);
        break;
    case RowVerdict::None:
        if (report.attempt == 3)
            decide(report.id, Verdict::Undecided);
        break;
    }
    noteAnswer(report);
}

void CheckRun::applyNotChecked(quint32 generation, const WorkItem& item, const QString& scheme)
{
    if (!isCurrent(generation) || !m_session.item(item.id))
        return;
    AttemptNote note;
    note.mark = AttemptMark::NotChecked;
    const char* notWeb = QT_TR_NOOP("不是网页链接（%1:），未检测");
    note.text = QString::fromUtf8(notWeb).arg(scheme);
    note.shownText = tr(notWeb).arg(scheme);
    note.brief = verdictText(Verdict::NotChecked);
    note.decisive = false;
    for (int attempt = 1; attempt <= 3; ++attempt)
        m_session.setAttemptNote(item.id, attempt, note);
    m_session.setVerdict(item.id, Verdict::NotChecked, note.text);
    ++m_notChecked;
}

void CheckRun::tick(qint64 id)
{
    ++InvalidCount;
    m_session.setTicked(id, true);
    decide(id, Verdict::Dead);
}

void CheckRun::decide(qint64 id, Verdict verdict)
{
    const CheckNotes* notes = m_session.checkNotes(id);
    // Suspects may be ticked and removed as well; the dead-link file then says why.
    const bool removable = verdict == Verdict::Dead || verdict == Verdict::Suspect;
    m_session.setVerdict(id, verdict, CheckReport::reason(notes),
                         removable ? CheckReport::deadReason(notes) : QString(),
                         verdict == Verdict::Valid ? CheckReport::movedTo(notes) : QString());
}

void CheckRun::releaseHeldRows()
{
    if (m_heldRows.empty())
        return;
    for (const qint64 id : m_heldRows)
        tick(id);
    m_heldRows.clear();
    Q_EMIT countsChanged(ValidCount, InvalidCount);
}
