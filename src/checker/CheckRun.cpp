#include "checker/CheckRun.h"

#include "checker/CheckReport.h"
#include "checker/CheckRunHost.h"
#include "checker/HappensBefore.h"
#include "checker/HostGate.h"
#include "checker/ProxySettings.h"
#include "checker/RowClient.h"
#include "checker/TMyThread.h"
#include "platform/LinkGridModel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTime>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// The button's captions, read when shown so that the translation in force applies.
QString idleCaption()
{
    return CheckRun::tr("检测有效性");
}

QString runningCaption()
{
    // While a run goes, the button says what pressing it does.
    return CheckRun::tr("停止检测");
}

const QString SuccessMark = QStringLiteral("\u221A");
const QString FailureMark = QStringLiteral("\u00D7");
const QString NotCheckedMark = QStringLiteral("\u2013");
const QString RestrictedMark = QStringLiteral("!");
const QString SuspectMark = QStringLiteral("?");
constexpr uint Green = 65280;
constexpr uint Red = 255;
constexpr uint Grey = 0x808080;
constexpr uint Orange = 255 + 256 * 165;
constexpr int UrlColumn = LinkGridModel::UrlColumn;
constexpr int FirstAttemptColumn = LinkGridModel::Attempt1Column;

// The verdicts as the check report writes them: file contents, the same in every language.
const QString Valid = QStringLiteral("有效");
const QString Dead = QStringLiteral("失效");
const QString Undecided = QStringLiteral("未定");
const QString Suspect = QStringLiteral("可疑");
const QString NotChecked = QStringLiteral("未检测");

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

// A call handed from a worker to the UI thread.
class UiCall : public QEvent
{
public:
    explicit UiCall(std::function<void()> call) : QEvent(type()), call(std::move(call)) {}
    static QEvent::Type type()
    {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
    std::function<void()> call;
};

// What a row's three marks say, as a person would read them: a site that answered every time
// (with the page or with a login, a bot wall, maintenance) is there; three failures are a dead
// link; failures and home pages without the page ever showing make it suspect; anything else
// is left open. None until the three marks are in.
enum class RowVerdict
{
    None,
    Valid,
    Dead,
    Suspect,
    Undecided
};

RowVerdict rowVerdict(const QString (&marks)[3])
{
    int success = 0, failure = 0, restricted = 0, suspect = 0;
    for (const QString& mark : marks) {
        if (mark.isEmpty())
            return RowVerdict::None;
        success += mark == SuccessMark;
        failure += mark == FailureMark;
        restricted += mark == RestrictedMark;
        suspect += mark == SuspectMark;
    }
    if (success + restricted == 3)
        return RowVerdict::Valid;
    if (failure == 3)
        return RowVerdict::Dead;
    if (suspect > 0 && suspect + failure == 3)
        return RowVerdict::Suspect;
    return RowVerdict::Undecided;
}

} // namespace

// Requests to hosts that answered earlier, made while a silent stretch is in question.
struct CheckRun::Recheck
{
    std::unique_ptr<RowClient> client;
    std::thread thread;
};

CheckRun::CheckRun(CheckRunHost& host, QObject* parent)
    : QObject(parent), m_host(host), m_attemptLimitMs(RowClient::AttemptLimitMs)
{
    m_outageTimer.setSingleShot(true);
    m_outageTimer.setInterval(OutageGraceMs);
    connect(&m_outageTimer, &QTimer::timeout, this, [this] {
        if (isRunning() && !m_asking && !m_rechecking && outageSuspected())
            checkNetwork();
    });
}

CheckRun::~CheckRun()
{
    shutdown();
}

QString CheckRun::suspectVerdict()
{
    return Suspect;
}

void CheckRun::post(std::function<void()> call)
{
    auto* e = new UiCall(std::move(call));
    handOff(e);
    // Events for one receiver are delivered in the order they were posted.
    QCoreApplication::postEvent(this, e);
}

bool CheckRun::event(QEvent* e)
{
    takeOver(e);
    if (e->type() != UiCall::type())
        return QObject::event(e);
    static_cast<UiCall*>(e)->call();
    return true;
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

void CheckRun::btn2Click()
{
    if (m_tag == 0)
        start();
    else
        cancel();
}

void CheckRun::start()
{
    // A port that cannot be used would end every worker at its first row and report a finished
    // run with nothing checked.
    const ProxyFields proxy = m_host.proxyFields();
    const QString problem = ProxySettings::startProblem(proxy);
    if (!problem.isEmpty()) {
        m_host.showError(problem);
        return;
    }
    setProxyFields(proxy);

    LinkGridModel& grid = m_host.linkGrid();
    m_tag = 1;
    m_host.setCheckButton(runningCaption(), m_tag);
    grid.clearAttemptColumns();
    StartTick = tickCount();
    ValidCount = 0;
    InvalidCount = 0;
    m_suspectCount = 0;
    // A run that finds nothing of a kind shows 0 for it, not an empty label.
    m_host.setValidText(QStringLiteral("0"));
    m_host.setInvalidText(QStringLiteral("0"));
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
    FirstRow = 1;
    LastRow = grid.gridRowCount() - 1;
    // The work comes with the workers, so that they never wait for this thread.
    auto work = std::make_shared<std::vector<WorkItem>>();
    work->reserve(size_t(std::max(0, LastRow - FirstRow + 1)));
    for (int row = FirstRow; row <= LastRow; ++row)
        work->push_back({row, grid.rowId(row), grid.cell(UrlColumn, row)});
    m_work = std::move(work);
    const quint32 generation = RunGeneration.load() + 1;
    RunGeneration.store(generation);
    CheckRunning.store(true);
    m_host.setProgressVisible(true);
    m_host.setProgressPos(0);
    m_host.setProgressMax(LastRow);

    for (int i = 0; i < WorkerCount; ++i) {
        const quint64 id = ++m_nextWorkerId;
        auto* worker = new TMyThread(*this, m_work, NextOffset, m_gate, generation, id);
        ++ActiveWorkers;
        m_live.emplace(id, worker);
        worker->start();
    }
}

void CheckRun::cancel()
{
    stopRun(Ending::Cancelled, tr("检测被取消 总耗时 %1").arg(elapsedNow()));
}

void CheckRun::stopRun(Ending ending, const QString& status)
{
    CheckRunning.store(false);
    RunGeneration.fetch_add(1);
    m_ending = ending;
    m_tag = 0;
    m_host.setCheckButton(idleCaption(), m_tag);
    stopWorkers();
    // Rows held back for want of any answer stay unticked: nothing showed the sites are gone.
    for (const auto& [id, startRow] : m_heldRows) {
        const int row = rowNow(id, startRow);
        if (row > 0)
            decide(row, Undecided);
    }
    m_heldRows.clear();
    m_completionPending = false;
    m_rechecking = false;
    m_outageTimer.stop();
    m_host.setStatusText(status);
    m_host.setProgressVisible(false);
}

void CheckRun::shutdown()
{
    if (CheckRunning.exchange(false)) {
        RunGeneration.fetch_add(1);
        m_ending = Ending::Cancelled;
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
        // The question about the network decides first what becomes of the held rows; while it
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
    QString status = tr("检测完成 总耗时 %1").arg(elapsedNow());
    if (m_suspectCount > 0)
        status += tr("，%1 个可疑链接").arg(m_suspectCount);
    if (m_notChecked > 0)
        status += tr("，%1 个非网页链接未检测").arg(m_notChecked);
    m_host.setStatusText(status);
    m_host.setProgressVisible(false);
    CheckRunning.store(false);
    m_ending = Ending::Completed;
    m_tag = 0;
    m_host.setCheckButton(idleCaption(), m_tag);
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

int CheckRun::rowNow(qint64 id, int row) const
{
    const LinkGridModel& grid = m_host.linkGrid();
    if (id >= 0)
        return grid.rowOfId(id);
    return row < grid.gridRowCount() ? row : -1;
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
        m_host.setProgressPos(++m_rowsDone);
}

void CheckRun::resetCounts()
{
    ValidCount = 0;
    InvalidCount = 0;
    m_suspectCount = 0;
    m_host.setValidText(QString());
    m_host.setInvalidText(QString());
}

void CheckRun::applyAttempt(quint32 generation, const AttemptReport& report)
{
    if (!isCurrent(generation))
        return;
    LinkGridModel& grid = m_host.linkGrid();
    const int row = rowNow(report.id, report.row);
    if (row <= 0)
        return;
    const AttemptOutcome& outcome = report.outcome;
    const AttemptOutcome::Mark kind = outcome.mark();
    const QString& mark = kind == AttemptOutcome::Mark::Success      ? SuccessMark
                          : kind == AttemptOutcome::Mark::Restricted ? RestrictedMark
                          : kind == AttemptOutcome::Mark::Suspect    ? SuspectMark
                                                                     : FailureMark;
    const uint colour = kind == AttemptOutcome::Mark::Success   ? Green
                        : kind == AttemptOutcome::Mark::Failure ? Red
                                                                : Orange;
    const int column = FirstAttemptColumn - 1 + report.attempt;
    grid.setFontColor(column, row, colour);
    grid.setCell(column, row, mark);
    LinkGridModel::AttemptNote note;
    note.text = outcome.text();
    note.shownText = outcome.text(AttemptOutcome::Wording::Shown);
    note.brief = outcome.brief();
    note.finalUrl = outcome.finalUrl;
    note.decisive = kind != AttemptOutcome::Mark::Failure || outcome.countsAgainstLink();
    note.silent = outcome.silentFailure();
    grid.setAttemptNote(row, report.attempt, note);

    // Reads the cells as they stand, so marks typed into the row during the run take part.
    QString marks[3];
    for (int i = 0; i < 3; ++i)
        marks[i] = grid.cell(FirstAttemptColumn + i, row);
    switch (rowVerdict(marks)) {
    case RowVerdict::Valid:
        ++ValidCount;
        decide(row, Valid);
        break;
    case RowVerdict::Dead: {
        const auto& attempts = grid.checkNotes(row)->attempts;
        const bool decisive =
            std::all_of(attempts.begin(), attempts.end(), [](const auto& a) { return a.decisive; });
        const bool silent =
            std::all_of(attempts.begin(), attempts.end(), [](const auto& a) { return a.silent; });
        if (!decisive)
            decide(row, Undecided);
        else if (silent && !m_goOnWithoutNetwork)
            m_heldRows.emplace_back(report.id, row);
        else
            tick(row);
        break;
    }
    case RowVerdict::Suspect:
        ++m_suspectCount;
        decide(row, Suspect);
        break;
    case RowVerdict::Undecided:
        decide(row, Undecided);
        break;
    case RowVerdict::None:
        if (report.attempt == 3)
            decide(row, Undecided);
        break;
    }
    m_host.setStatusText(tr("检测 %1").arg(report.url));
    if (kind == AttemptOutcome::Mark::Success || kind == AttemptOutcome::Mark::Restricted)
        m_host.setValidText(QString::number(ValidCount));
    else if (kind == AttemptOutcome::Mark::Failure)
        m_host.setInvalidText(QString::number(InvalidCount));

    if (outcome.answered()) {
        m_silentHosts.clear();
        m_outageTimer.stop();
        releaseHeldRows();
        if (!report.host.isEmpty()) {
            auto found = std::find_if(m_answeredUrls.begin(), m_answeredUrls.end(),
                                      [&](const auto& answered) { return answered.first == report.host; });
            if (found != m_answeredUrls.end())
                m_answeredUrls.erase(found);
            m_answeredUrls.insert(m_answeredUrls.begin(), {report.host, report.url});
            if (m_answeredUrls.size() > size_t(RecheckHosts))
                m_answeredUrls.pop_back();
        }
    } else if (outcome.silentFailure() && !report.host.isEmpty() && !m_goOnWithoutNetwork) {
        m_silentHosts.insert(report.host);
        if (outageSuspected() && !m_outageTimer.isActive())
            m_outageTimer.start();
    } else if (outcome.proxyFailure() && ++m_proxyFailures >= MaxProxyFailures) {
        const QString proxy = outcome.proxy.isEmpty() ? tr("（未填写）") : outcome.proxy;
        stopRun(Ending::ProxyFailure,
                tr("检测已停止：代理服务器 %1 无法使用 总耗时 %2").arg(proxy, elapsedNow()));
        Q_EMIT runStopped();
        m_host.showProxyFailure(tr("代理服务器 %1 已有 %2 次无法使用（最近一次：%3），检测已停止。\n"
                                   "因代理失败而未能检测的链接都没有被勾选。")
                                    .arg(proxy)
                                    .arg(MaxProxyFailures)
                                    .arg(outcome.text(AttemptOutcome::Wording::Shown)));
    }
}

void CheckRun::applyNotChecked(quint32 generation, const WorkItem& item, const QString& scheme)
{
    if (!isCurrent(generation))
        return;
    LinkGridModel& grid = m_host.linkGrid();
    const int row = rowNow(item.id, item.row);
    if (row <= 0)
        return;
    LinkGridModel::AttemptNote note;
    const char* notWeb = QT_TR_NOOP("不是网页链接（%1:），未检测");
    note.text = QString::fromUtf8(notWeb).arg(scheme);
    note.shownText = tr(notWeb).arg(scheme);
    note.brief = NotChecked;
    note.decisive = false;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const int column = FirstAttemptColumn - 1 + attempt;
        grid.setFontColor(column, row, Grey);
        grid.setCell(column, row, NotCheckedMark);
        grid.setAttemptNote(row, attempt, note);
    }
    grid.setVerdict(row, NotChecked, note.text);
    ++m_notChecked;
}

void CheckRun::tick(int row)
{
    LinkGridModel& grid = m_host.linkGrid();
    ++InvalidCount;
    grid.setCheckBox(row, true);
    decide(row, Dead);
}

void CheckRun::decide(int row, const QString& verdict)
{
    LinkGridModel& grid = m_host.linkGrid();
    const LinkGridModel::CheckNotes* notes = grid.checkNotes(row);
    // Suspects may be ticked and removed as well; the dead-link file then says why.
    const bool removable = verdict == Dead || verdict == Suspect;
    grid.setVerdict(row, verdict, CheckReport::reason(notes),
                    removable ? CheckReport::deadReason(notes) : QString());
}

void CheckRun::releaseHeldRows()
{
    if (m_heldRows.empty())
        return;
    for (const auto& [id, startRow] : m_heldRows) {
        const int row = rowNow(id, startRow);
        if (row > 0)
            tick(row);
    }
    m_heldRows.clear();
    m_host.setInvalidText(QString::number(InvalidCount));
}

bool CheckRun::outageSuspected() const
{
    return !m_goOnWithoutNetwork && m_silentHosts.size() >= SilentHostsForOutage;
}

void CheckRun::checkNetwork()
{
    m_outageTimer.stop();
    if (m_answeredUrls.empty()) {
        askAboutNetwork();
        return;
    }
    // The hosts that answered before answer again when the network is up: then the silent hosts
    // are gone, not out of reach.
    m_rechecking = true;
    m_recheckLeft = int(m_answeredUrls.size());
    const quint64 recheck = ++m_recheck;
    const quint32 generation = RunGeneration.load();
    const ProxySettings proxy = ProxySettings::fromFields(proxyFields());
    for (const auto& [host, url] : m_answeredUrls) {
        const quint64 id = ++m_nextRecheckThread;
        auto entry = std::make_unique<Recheck>();
        entry->client = std::make_unique<RowClient>([this, generation] { return isCurrent(generation); });
        entry->client->setAttemptLimitMs(RecheckLimitMs);
        RowClient* client = entry->client.get();
        entry->thread = std::thread([this, client, url = url, proxy, generation, recheck, id] {
            client->get(url, proxy);
            const bool answered = client->outcome().answered();
            post([this, generation, recheck, id, answered] {
                recheckDone(generation, recheck, id, answered);
            });
        });
        m_rechecks.emplace(id, std::move(entry));
    }
}

void CheckRun::recheckDone(quint32 generation, quint64 recheck, quint64 thread, bool answered)
{
    if (auto found = m_rechecks.find(thread); found != m_rechecks.end()) {
        found->second->thread.join();
        m_rechecks.erase(found);
    }
    if (!isCurrent(generation) || !m_rechecking || recheck != m_recheck)
        return;
    if (answered) {
        // The network is up: the silent hosts are judged as usual.
        m_rechecking = false;
        judgeSilentHosts();
        return;
    }
    if (--m_recheckLeft > 0)
        return;
    m_rechecking = false;
    askAboutNetwork();
}

void CheckRun::joinRechecks()
{
    for (auto& [id, recheck] : m_rechecks) {
        if (recheck->thread.joinable())
            recheck->thread.join();
    }
    m_rechecks.clear();
}

void CheckRun::judgeSilentHosts()
{
    m_silentHosts.clear();
    releaseHeldRows();
    if (m_completionPending)
        complete();
}

void CheckRun::askAboutNetwork()
{
    m_outageTimer.stop();
    const quint32 generation = RunGeneration.load();
    m_asking = true;
    const bool goOn = m_host.askGoOnWithoutNetwork(int(m_silentHosts.size()));
    m_asking = false;
    if (!isCurrent(generation))
        return;
    if (goOn) {
        m_goOnWithoutNetwork = true;
        judgeSilentHosts();
        return;
    }
    stopRun(Ending::NetworkDown, tr("检测已停止：网络似乎不可用 总耗时 %1").arg(elapsedNow()));
    Q_EMIT runStopped();
}
