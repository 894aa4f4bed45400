#include "checker/CheckRun.h"

#include "checker/CheckRunHost.h"
#include "checker/HappensBefore.h"
#include "checker/ProxySettings.h"
#include "checker/TMyThread.h"
#include "platform/LinkGridModel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTime>

#include <chrono>

namespace {

const QString IdleCaption = QStringLiteral("检测有效性");
const QString RunningCaption = QStringLiteral("检测中...");
const QString SuccessMark = QStringLiteral("\u221A");
const QString FailureMark = QStringLiteral("\u00D7");
constexpr uint Green = 65280;
constexpr uint Red = 255;
constexpr int FirstAttemptColumn = LinkGridModel::Attempt1Column;

// Qt's Chinese data pads the hour ("HH:mm:ss"), where the Chinese long time format that users
// of this tool know does not.
const QString ChineseLongTime = QStringLiteral("H:mm:ss");

// The long time format of a locale without its time-zone parts. Pattern letters inside quotes
// are literal text and stay.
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
        if (!quoted && c == QLatin1Char('t'))
            continue;
        // Qt does not know the flexible day period of some locales; its plain one stands in.
        if (!quoted && c == QLatin1Char('B')) {
            out += QLatin1String("AP");
            continue;
        }
        out += c;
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

} // namespace

CheckRun::CheckRun(CheckRunHost& host, QObject* parent) : QObject(parent), m_host(host) {}

CheckRun::~CheckRun()
{
    shutdown();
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
    const QString problem = ProxySettings::startProblem(m_host.proxyFields());
    if (!problem.isEmpty()) {
        m_host.showError(problem);
        return;
    }

    LinkGridModel& grid = m_host.linkGrid();
    m_tag = 1;
    m_host.setCheckButton(RunningCaption, m_tag);
    grid.clearAttemptColumns();
    StartTick = tickCount();
    ValidCount = 0;
    InvalidCount = 0;
    m_host.setValidText(QString());
    m_host.setInvalidText(QString());
    ActiveWorkers = 0;
    NextOffset = std::make_shared<std::atomic<int>>(0);
    FirstRow = 1;
    LastRow = grid.gridRowCount() - 1;
    const quint32 generation = RunGeneration.load() + 1;
    RunGeneration.store(generation);
    CheckRunning.store(true);
    m_host.setProgressVisible(true);
    m_host.setProgressPos(0);
    m_host.setProgressMax(LastRow);

    for (int i = 0; i < WorkerCount; ++i) {
        const quint64 id = ++m_nextWorkerId;
        auto* worker = new TMyThread(*this, NextOffset, generation, FirstRow, LastRow, id);
        ++ActiveWorkers;
        m_live.emplace(id, worker);
        worker->start();
    }
}

void CheckRun::cancel()
{
    CheckRunning.store(false);
    RunGeneration.fetch_add(1);
    m_tag = 0;
    m_host.setCheckButton(IdleCaption, m_tag);
    stopWorkers();
    m_host.setStatusText(QStringLiteral("检测被取消 总耗时 ") + elapsedNow());
    m_host.setProgressVisible(false);
}

void CheckRun::shutdown()
{
    if (CheckRunning.exchange(false))
        RunGeneration.fetch_add(1);
    stopWorkers();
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
        m_host.setStatusText(QStringLiteral("检测完成 总耗时 ") + elapsedNow());
        m_host.setProgressVisible(false);
        CheckRunning.store(false);
        m_tag = 0;
        m_host.setCheckButton(IdleCaption, m_tag);
        Q_EMIT runCompleted();
    }
    if (m_live.empty())
        Q_EMIT allThreadsEnded();
}

void CheckRun::applyProgress(quint32 generation, int row)
{
    if (isCurrent(generation))
        m_host.setProgressPos(row);
}

void CheckRun::applyAttempt(quint32 generation, int row, int attempt, bool success, const QString& url)
{
    if (!isCurrent(generation))
        return;
    LinkGridModel& grid = m_host.linkGrid();
    if (row >= grid.gridRowCount())
        return;
    const QString& mark = success ? SuccessMark : FailureMark;
    const int column = FirstAttemptColumn - 1 + attempt;
    grid.setFontColor(column, row, success ? Green : Red);
    grid.setCell(column, row, mark);
    // Reads the cells as they stand, so marks typed into the row during the run take part.
    bool allThree = true;
    for (int c = FirstAttemptColumn; c < FirstAttemptColumn + 3; ++c)
        allThree = allThree && grid.cell(c, row) == mark;
    if (allThree) {
        if (success) {
            ++ValidCount;
        } else {
            ++InvalidCount;
            grid.setCheckBox(row, true);
        }
    }
    m_host.setStatusText(QStringLiteral("检测 ") + url);
    if (success)
        m_host.setValidText(QString::number(ValidCount));
    else
        m_host.setInvalidText(QString::number(InvalidCount));
}
