#include "TestHttpServer.h"
#include "checker/CheckRun.h"
#include "checker/CheckRunHost.h"
#include "checker/RowClient.h"
#include "platform/LinkGridModel.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QString Idle = QStringLiteral("检测有效性");
const QString Running = QStringLiteral("检测中...");
const QString Success = QStringLiteral("\u221A");
const QString Failure = QStringLiteral("\u00D7");

// The window as the run sees it, over a real link grid; it records what it is told and checks
// that it is told so on the UI thread only.
class FakeWindow : public CheckRunHost
{
public:
    LinkGridModel grid;
    ProxyFields proxy;
    QString caption = Idle;
    int tag = 0;
    QString valid, invalid, status;
    bool progressVisible = true;
    int progressMax = -1;
    int progressPos = -1;
    QStringList errors;
    QStringList statusLog;
    QList<int> progressLog;
    int validWrites = 0;
    int invalidWrites = 0;
    int callsOffUiThread = 0;

    LinkGridModel& linkGrid() override { return onUi(), grid; }
    ProxyFields proxyFields() const override
    {
        const_cast<FakeWindow*>(this)->onUi();
        return proxy;
    }
    void setCheckButton(const QString& text, int value) override { onUi(), caption = text, tag = value; }
    void setValidText(const QString& text) override { onUi(), valid = text, ++validWrites; }
    void setInvalidText(const QString& text) override { onUi(), invalid = text, ++invalidWrites; }
    void setStatusText(const QString& text) override { onUi(), status = text, statusLog << text; }
    void setProgressVisible(bool visible) override { onUi(), progressVisible = visible; }
    void setProgressMax(int max) override { onUi(), progressMax = max; }
    void setProgressPos(int pos) override { onUi(), progressPos = pos, progressLog << pos; }
    void showError(const QString& message) override { onUi(), errors << message; }

    void fillUrls(const QStringList& urls)
    {
        grid.setGridRowCount(urls.size() + 1);
        for (int i = 0; i < urls.size(); ++i)
            grid.setCell(4, i + 1, urls[i]);
    }
    QString marks(int row) const { return grid.cell(5, row) + grid.cell(6, row) + grid.cell(7, row); }
    QList<uint> colours(int row) const
    {
        return {grid.fontColor(5, row), grid.fontColor(6, row), grid.fontColor(7, row)};
    }

private:
    void onUi()
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            ++callsOffUiThread;
    }
};

} // namespace

// Whole check runs with 50 workers against the in-test server: marks, counts, ticks, progress,
// completion, the refused start, cancel, restart and shutdown.
class TestCheckRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void fullRun();
    void smallGrids_data();
    void smallGrids();
    void unusablePortStartsNothing();
    void portBrokenDuringRunEndsWorkersQuietly();
    void cancelIsPromptAndFinal();
    void cancelAndRestartAtOnce();
    void shutdownIsPrompt_data();
    void shutdownIsPrompt();

private:
    QString url(const QByteArray& path) const { return QString::fromLatin1(m_server.url(path)); }
    // Rows whose requests never get an answer.
    QStringList hangingUrls(int count) const
    {
        QStringList urls;
        for (int i = 0; i < count; ++i)
            urls << url("/hang");
        return urls;
    }
    // Waits until the given number of requests hang in the server.
    bool waitForHanging(int count);

    TestHttpServer m_server;
};

void TestCheckRun::initTestCase()
{
    initHttpClient();
    QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
    QVERIFY(m_server.start());
}

void TestCheckRun::init()
{
    // Connections of the previous case close on the server's threads a moment later.
    QTRY_COMPARE(m_server.openConnections(), 0);
    m_server.clearLog();
}

bool TestCheckRun::waitForHanging(int count)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        int hanging = 0;
        for (const TestHttpServer::Request& r : m_server.requests())
            hanging += r.target == "/hang";
        if (hanging >= count)
            return true;
    }
    return false;
}

void TestCheckRun::fullRun()
{
    enum Kind
    {
        Empty,
        Blanks,
        Dead,
        Mixed,
        Padded,
        NoScheme,
        Live
    };
    const int rows = 100;
    QStringList urls;
    QList<Kind> kinds;
    for (int row = 1; row <= rows; ++row) {
        const QByteArray tag = QByteArray::number(row);
        const Kind kind = row % 10 < 6 ? Kind(row % 10) : Live;
        kinds << kind;
        switch (kind) {
        case Empty:
            urls << QString();
            break;
        case Blanks:
            urls << QStringLiteral(" \t ");
            break;
        case Dead:
            urls << url("/status/404?" + tag);
            break;
        case Mixed:
            urls << url("/flaky/" + tag);
            break;
        case Padded:
            urls << "  " + url("/status/200?" + tag) + "\t";
            break;
        case NoScheme:
            urls << QStringLiteral("ftp://127.0.0.1/%1").arg(row);
            break;
        case Live:
            urls << url("/status/204?" + tag);
            break;
        }
    }
    FakeWindow window;
    window.fillUrls(urls);
    // Left from an earlier run: marks and colours go, ticks stay.
    window.grid.setCell(5, 7, Failure);
    window.grid.setFontColor(5, 7, 255);
    window.grid.setCheckBox(7, true);
    window.grid.setCheckBox(3, true);

    CheckRun run(window);
    run.setAttemptPauseMs(10);
    QSignalSpy completed(&run, &CheckRun::runCompleted);
    run.btn2Click();
    QCOMPARE(window.caption, Running);
    QCOMPARE(window.tag, 1);
    QVERIFY(run.isRunning());
    QCOMPARE(window.progressMax, rows);
    QVERIFY(window.progressVisible);
    QCOMPARE(window.marks(7), QString());
    QCOMPARE(window.valid, QString());
    QVERIFY(completed.wait(30000));

    // The completion follows the last update of every worker.
    int expectValid = 0, expectInvalid = 0;
    for (int row = 1; row <= rows; ++row) {
        const Kind kind = kinds[row - 1];
        const QString three = kind == Mixed                      ? Success + Failure + Success
                              : kind == Dead || kind == NoScheme ? Failure + Failure + Failure
                              : kind == Empty || kind == Blanks  ? QString()
                                                                 : Success + Success + Success;
        QCOMPARE(window.marks(row), three);
        if (!three.isEmpty()) {
            QList<uint> expectColours;
            for (const QChar c : three)
                expectColours << (c == Success.at(0) ? 65280u : 255u);
            QCOMPARE(window.colours(row), expectColours);
        }
        const bool allFailed = three == Failure + Failure + Failure;
        expectValid += three == Success + Success + Success;
        expectInvalid += allFailed;
        QCOMPARE(window.grid.isChecked(row), allFailed || row == 3 || row == 7);
    }
    QCOMPARE(window.grid.cell(5, 0), QStringLiteral("检测1"));
    QCOMPARE(run.validCount(), expectValid);
    QCOMPARE(run.invalidCount(), expectInvalid);
    QCOMPARE(window.valid, QString::number(expectValid));
    QCOMPARE(window.invalid, QString::number(expectInvalid));
    // Each label is emptied at the start and written at every attempt of its kind.
    QCOMPARE(window.validWrites, 1 + 3 * expectValid + 2 * 10);
    QCOMPARE(window.invalidWrites, 1 + 3 * expectInvalid + 10);

    QVERIFY(window.status.startsWith(QStringLiteral("检测完成 总耗时 0:00:")));
    QCOMPARE(window.statusLog.filter(QStringLiteral("检测 ")).size(), 3 * (rows - 20));
    QVERIFY(window.statusLog.contains("检测 " + url("/status/200?4")));
    QVERIFY(!window.progressVisible);
    QCOMPARE(window.caption, Idle);
    QCOMPARE(window.tag, 0);
    QVERIFY(!run.isRunning());
    // Position 0 at the start, then every row once as it is claimed.
    QList<int> claimed = window.progressLog;
    std::sort(claimed.begin(), claimed.end());
    QCOMPARE(claimed.size(), rows + 1);
    for (int i = 0; i <= rows; ++i)
        QCOMPARE(claimed[i], i);
    QCOMPARE(window.callsOffUiThread, 0);
    QCOMPARE(completed.size(), 1);

    // Only the rows with an http URL reach the server, three times each.
    QCOMPARE(m_server.requests().size(), 3 * (rows - 30));
    QTRY_COMPARE(run.liveThreadCount(), 0);
}

void TestCheckRun::smallGrids_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("header row only") << 0;
    QTest::newRow("fewer rows than workers") << 3;
}

void TestCheckRun::smallGrids()
{
    QFETCH(int, rows);
    FakeWindow window;
    QStringList urls;
    for (int i = 0; i < rows; ++i)
        urls << url("/status/200");
    window.fillUrls(urls);
    CheckRun run(window);
    run.setAttemptPauseMs(10);
    QSignalSpy completed(&run, &CheckRun::runCompleted);
    run.btn2Click();
    QVERIFY(completed.wait(10000));
    QCOMPARE(run.validCount(), rows);
    QCOMPARE(m_server.requests().size(), 3 * rows);
    QCOMPARE(window.progressMax, rows);
    QCOMPARE(window.progressLog.size(), 1 + rows);
    if (rows == 0)
        QCOMPARE(window.status, QStringLiteral("检测完成 总耗时 0:00:00"));
    QTRY_COMPARE(run.liveThreadCount(), 0);
}

void TestCheckRun::unusablePortStartsNothing()
{
    FakeWindow window;
    window.fillUrls({url("/status/200")});
    window.grid.setCell(5, 1, Success);
    window.proxy = {QStringLiteral("127.0.0.1"), QStringLiteral("8080 "), QString(), QString(), 0};
    CheckRun run(window);
    run.btn2Click();
    QCOMPARE(window.errors, QStringList{QStringLiteral("代理端口“8080 ”不是有效的整数")});
    QCOMPARE(run.liveThreadCount(), 0);
    QVERIFY(!run.isRunning());
    QCOMPARE(window.tag, 0);
    QCOMPARE(window.caption, Idle);
    QCOMPARE(window.grid.cell(5, 1), Success);
    QCOMPARE(window.progressMax, -1);
}

void TestCheckRun::portBrokenDuringRunEndsWorkersQuietly()
{
    FakeWindow window;
    QStringList urls;
    for (int i = 0; i < 80; ++i)
        urls << url("/status/200");
    window.fillUrls(urls);
    CheckRun run(window);
    run.setAttemptPauseMs(10);
    QSignalSpy completed(&run, &CheckRun::runCompleted);
    run.btn2Click();
    // Edited before any worker got to read the fields: every worker ends at its first attempt.
    window.proxy = {QStringLiteral("127.0.0.1"), QStringLiteral("port"), QString(), QString(), 0};
    QVERIFY(completed.wait(10000));
    QVERIFY(window.status.startsWith(QStringLiteral("检测完成 总耗时 ")));
    QVERIFY(window.errors.isEmpty());
    QCOMPARE(window.progressLog.size(), 1 + CheckRun::WorkerCount);
    QCOMPARE(*std::max_element(window.progressLog.begin(), window.progressLog.end()), CheckRun::WorkerCount);
    for (int row = 1; row <= 80; ++row)
        QCOMPARE(window.marks(row), QString());
    QCOMPARE(m_server.connectionCount(), 0);
}

void TestCheckRun::cancelIsPromptAndFinal()
{
    FakeWindow window;
    const QStringList urls = hangingUrls(120);
    window.fillUrls(urls);
    CheckRun run(window);
    run.setAttemptPauseMs(0);
    QSignalSpy completed(&run, &CheckRun::runCompleted);
    QSignalSpy threadsEnded(&run, &CheckRun::allThreadsEnded);
    run.btn2Click();
    QVERIFY(waitForHanging(CheckRun::WorkerCount));

    QElapsedTimer timer;
    timer.start();
    run.btn2Click();
    QVERIFY(window.status.startsWith(QStringLiteral("检测被取消 总耗时 0:00:")));
    const QString cancelled = window.status;
    QCOMPARE(window.caption, Idle);
    QCOMPARE(window.tag, 0);
    QVERIFY(!window.progressVisible);
    QVERIFY(!run.isRunning());
    QVERIFY(threadsEnded.wait(2000));
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));

    QTest::qWait(100);
    QCOMPARE(window.status, cancelled);
    QCOMPARE(completed.size(), 0);
    for (int row = 1; row <= urls.size(); ++row)
        QCOMPARE(window.marks(row), QString());
    QCOMPARE(window.invalid, QString());
    QTRY_COMPARE(m_server.openConnections(), 0);
}

void TestCheckRun::cancelAndRestartAtOnce()
{
    FakeWindow window;
    const QStringList urls = hangingUrls(60);
    window.fillUrls(urls);
    CheckRun run(window);
    run.setAttemptPauseMs(0);
    QSignalSpy completed(&run, &CheckRun::runCompleted);
    run.btn2Click();
    QVERIFY(waitForHanging(CheckRun::WorkerCount));

    run.btn2Click();
    // The cancelled run's workers are still inside their requests while the next one starts.
    for (int row = 1; row <= urls.size(); ++row)
        window.grid.setCell(4, row, url("/status/200?" + QByteArray::number(row)));
    run.setAttemptPauseMs(10);
    const qsizetype restartAt = window.progressLog.size();
    run.btn2Click();
    QVERIFY(run.liveThreadCount() > CheckRun::WorkerCount);
    QVERIFY(completed.wait(20000));
    QCOMPARE(run.validCount(), urls.size());
    QCOMPARE(run.invalidCount(), 0);
    for (int row = 1; row <= urls.size(); ++row)
        QCOMPARE(window.marks(row), Success + Success + Success);
    QVERIFY(window.status.startsWith(QStringLiteral("检测完成")));
    QList<int> claimed = window.progressLog.mid(restartAt);
    std::sort(claimed.begin(), claimed.end());
    QCOMPARE(claimed.size(), 1 + urls.size());
    for (int i = 0; i <= urls.size(); ++i)
        QCOMPARE(claimed[i], i);
    QTRY_COMPARE(run.liveThreadCount(), 0);
}

void TestCheckRun::shutdownIsPrompt_data()
{
    QTest::addColumn<bool>("inRequests");
    QTest::newRow("workers waiting for the window") << false;
    QTest::newRow("workers inside requests") << true;
}

void TestCheckRun::shutdownIsPrompt()
{
    QFETCH(bool, inRequests);
    FakeWindow window;
    const QStringList urls = hangingUrls(100);
    window.fillUrls(urls);
    auto run = std::make_unique<CheckRun>(window);
    run->setAttemptPauseMs(0);
    run->btn2Click();
    // Without an event loop turn the workers' questions stay unanswered: the UI thread is busy
    // closing the window, exactly as on a close during a run.
    if (inRequests)
        QVERIFY(waitForHanging(CheckRun::WorkerCount));
    const QStringList statusBefore = window.statusLog;
    const int progressBefore = window.progressLog.size();

    QElapsedTimer timer;
    timer.start();
    run->shutdown();
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(run->liveThreadCount(), 0);
    QVERIFY(!run->isRunning());
    run.reset();
    QTest::qWait(50);
    QCOMPARE(window.statusLog, statusBefore);
    QCOMPARE(window.progressLog.size(), progressBefore);
    QCOMPARE(window.tag, 1);
    QTRY_COMPARE(m_server.openConnections(), 0);
}

QTEST_GUILESS_MAIN(TestCheckRun)
#include "TestCheckRun.moc"
