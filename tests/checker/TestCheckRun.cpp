#include "../support/SessionFromHtml.h"
#include "TestHttpServer.h"
#include "checker/CheckRun.h"
#include "checker/RowClient.h"
#include "session/Progress.h"
#include "views/LinkGridModel.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QString Idle = QStringLiteral("检测有效性");
const QString Running = QStringLiteral("停止检测");
const QString Success = QStringLiteral("\u221A");
const QString Failure = QStringLiteral("\u00D7");
const QString NotChecked = QStringLiteral("\u2013");
const QString Restricted = QStringLiteral("!");
const QString Suspect = QStringLiteral("?");
constexpr uint Green = 65280;
constexpr uint Red = 255;
constexpr uint Orange = 255 + 256 * 165;

// The window as the run sees it: a session with a link grid that presents it, the check button
// (click() does what the window's does) and what the run tells it, recorded and checked to be
// told on the UI thread only.
class FakeWindow : public Progress
{
public:
    FakeWindow() { grid.setSession(&session); }

    BookmarkSession session;
    LinkGridModel grid;
    ProxyFields proxy;
    QString caption = Idle;
    int tag = 0;
    QString valid, invalid, status;
    bool progressVisible = true;
    int progressMax = -1;
    int progressPos = -1;
    QStringList errors;
    QStringList proxyMessages;
    bool goOnWithoutNetwork = false;
    QList<int> networkQuestions; // the number of silent hosts each question named
    QStringList statusLog;
    QList<int> progressLog;
    int callsOffUiThread = 0;

    void attach(CheckRun& run)
    {
        run.setProgress(this);
        run.setNetworkQuestion([this](int silentHosts) {
            onUi(), networkQuestions << silentHosts;
            return goOnWithoutNetwork;
        });
        QObject::connect(&run, &CheckRun::runningChanged, &grid, [this](bool running) {
            onUi(), caption = running ? Running : Idle, tag = running ? 1 : 0;
        });
        QObject::connect(&run, &CheckRun::countsChanged, &grid, [this](int v, int i) {
            onUi(), valid = QString::number(v), invalid = QString::number(i);
        });
        QObject::connect(&run, &CheckRun::statusChanged, &grid,
                         [this](const QString& text) { onUi(), status = text, statusLog << text; });
        QObject::connect(&run, &CheckRun::proxyFailed, &grid,
                         [this](const QString& message) { onUi(), proxyMessages << message; });
    }
    // The check button: cancels a run, or checks the grid's rows as they stand.
    void click(CheckRun& run)
    {
        if (run.isRunning()) {
            run.cancel();
            return;
        }
        std::vector<WorkItem> work;
        for (int row = 1; row < grid.gridRowCount(); ++row)
            work.push_back({grid.rowId(row), grid.cell(LinkGridModel::UrlColumn, row)});
        run.setProxyFields(proxy);
        const QString problem = run.start(std::move(work));
        if (!problem.isEmpty())
            errors << problem;
        else
            grid.clearAttemptColumns();
    }

    void setProgressVisible(bool visible) override { onUi(), progressVisible = visible; }
    void setProgressMax(int max) override { onUi(), progressMax = max; }
    void setProgressPos(int pos) override { onUi(), progressPos = pos, progressLog << pos; }

    void fillUrls(const QStringList& urls)
    {
        loadSessionWithUrls(session, urls);
        grid.listSession();
    }
    QString marks(int row) const
    {
        return grid.cell(LinkGridModel::Attempt1Column, row) + grid.cell(LinkGridModel::Attempt2Column, row) +
               grid.cell(LinkGridModel::Attempt3Column, row);
    }
    QString tooltip(int row, int attempt) const
    {
        return grid.data(grid.index(row - 1, LinkGridModel::UrlColumn + attempt), Qt::ToolTipRole).toString();
    }
    QString verdict(int row) const
    {
        const CheckNotes* notes = grid.checkNotes(row);
        return notes && notes->verdict != Verdict::None ? verdictText(notes->verdict) : QString();
    }
    int ticked() const
    {
        int n = 0;
        for (int row = 1; row < grid.gridRowCount(); ++row)
            n += grid.isChecked(row);
        return n;
    }
    QList<uint> colours(int row) const
    {
        return {grid.fontColor(LinkGridModel::Attempt1Column, row),
                grid.fontColor(LinkGridModel::Attempt2Column, row),
                grid.fontColor(LinkGridModel::Attempt3Column, row)};
    }

private:
    void onUi()
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            ++callsOffUiThread;
    }
};

// The progress bar only moves forward, from 0 to the last position shown.
bool rises(const QList<int>& log, int from, int to)
{
    return !log.isEmpty() && log.first() == from && log.last() == to &&
           std::is_sorted(log.begin(), log.end());
}

} // namespace

// Whole check runs with 50 workers against the in-test server, which listens on several loopback
// addresses so that the per-host limits leave the runs their speed: marks, reasons, verdicts,
// counts, ticks, progress, completion, links that are not web links, rate limits, politeness,
// proxy failures, outages, the refused start, cancel, restart and shutdown.
class TestCheckRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void fullRun();
    void smallGrids_data();
    void smallGrids();
    void rateLimitedRowsNeverTick();
    void verdictsAPersonAgreesWith();
    void queueAtBusyHostJudgesOnlyRequestsSent();
    void politeToEachHost();
    void proxyFailuresStopTheRun();
    void outage_data();
    void outage();
    void unusablePortStartsNothing();
    void portBrokenDuringRunEndsWorkersQuietly();
    void cancelIsPromptAndFinal();
    void cancelAndRestartAtOnce();
    void progressFollowsFinishedRows();
    void countsStartOverWithAnImport();
    void shutdownIsPrompt_data();
    void shutdownIsPrompt();

private:
    QString url(const QByteArray& path, int address = 0) const
    {
        return QString::fromLatin1(m_server.url(path, address % m_server.addressCount()));
    }
    // Rows whose requests never get an answer, spread over the server's addresses.
    QStringList hangingUrls(int count) const
    {
        QStringList urls;
        for (int i = 0; i < count; ++i)
            urls << url("/hang", i);
        return urls;
    }
    // A loopback address where nothing listens: every connection is refused.
    QString refusingUrl(int host) const
    {
        return QStringLiteral("http://127.0.3.%1:%2/").arg(host + 1).arg(m_server.port());
    }
    // Waits until the given number of requests hang in the server.
    bool waitForHanging(int count);

    TestHttpServer m_server;
};

void TestCheckRun::initTestCase()
{
    initHttpClient();
    QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
    QList<QByteArray> addresses;
    for (int i = 1; i <= 10; ++i)
        addresses << "127.0.0." + QByteArray::number(i);
    QVERIFY(m_server.start(addresses));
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
        NotWeb,
        NoScheme,
        Live
    };
    const QStringList notWeb = {
        QStringLiteral("javascript:void(0)"),    QStringLiteral("place:sort=8"),
        QStringLiteral("data:text/html,x"),      QStringLiteral("about:blank"),
        QStringLiteral("mailto:a@b.example"),    QStringLiteral("file:///C:/x.html"),
        QStringLiteral("ftp://127.0.0.1/f"),     QStringLiteral("chrome://settings"),
        QStringLiteral("view-source:http://a/"), QStringLiteral(" FTP://127.0.0.1:21/")};
    const int rows = 100;
    QStringList urls;
    QList<Kind> kinds;
    for (int row = 1; row <= rows; ++row) {
        const QByteArray tag = QByteArray::number(row);
        const Kind kind = row % 10 < 7 ? Kind(row % 10) : Live;
        kinds << kind;
        switch (kind) {
        case Empty:
            urls << QString();
            break;
        case Blanks:
            urls << QStringLiteral(" \t ");
            break;
        case Dead:
            urls << url("/status/404?" + tag, row);
            break;
        case Mixed:
            urls << url("/flaky/" + tag, row);
            break;
        case Padded:
            urls << "  " + url("/status/200?" + tag, row) + "\t";
            break;
        case NotWeb:
            urls << notWeb[row / 10];
            break;
        case NoScheme:
            urls << QStringLiteral("127.0.0.1/%1").arg(row);
            break;
        case Live:
            urls << url("/status/204?" + tag, row);
            break;
        }
    }
    FakeWindow window;
    window.fillUrls(urls);
    // Left from an earlier run: marks and colours go, ticks stay.
    window.grid.setCell(LinkGridModel::Attempt1Column, 7, Failure);
    window.grid.setFontColor(LinkGridModel::Attempt1Column, 7, 255);
    window.grid.setCheckBox(7, true);
    window.grid.setCheckBox(3, true);

    CheckRun run(window.session);
    window.attach(run);
    run.setAttemptPauseMs(10);
    QSignalSpy completed(&run, &CheckRun::runCompleted);
    window.click(run);
    QCOMPARE(window.caption, Running);
    QCOMPARE(window.tag, 1);
    QVERIFY(run.isRunning());
    QCOMPARE(window.progressMax, rows);
    QVERIFY(window.progressVisible);
    QCOMPARE(window.marks(7), QString());
    QCOMPARE(window.valid, QStringLiteral("0"));
    QCOMPARE(window.invalid, QStringLiteral("0"));
    QVERIFY(completed.wait(30000));

    // The completion follows the last update of every worker.
    int expectValid = 0, expectInvalid = 0;
    for (int row = 1; row <= rows; ++row) {
        const Kind kind = kinds[row - 1];
        const QString three = kind == Mixed                      ? Success + Failure + Success
                              : kind == Dead || kind == NoScheme ? Failure + Failure + Failure
                              : kind == Empty || kind == Blanks  ? QString()
                              : kind == NotWeb                   ? NotChecked + NotChecked + NotChecked
                                                                 : Success + Success + Success;
        QCOMPARE(window.marks(row), three);
        if (!three.isEmpty()) {
            QList<uint> expectColours;
            for (const QChar c : three)
                expectColours << (c == Success.at(0) ? 65280u : c == Failure.at(0) ? 255u : 0x808080u);
            QCOMPARE(window.colours(row), expectColours);
        }
        const QString verdict = kind == Mixed                      ? QStringLiteral("未定")
                                : kind == Dead || kind == NoScheme ? QStringLiteral("失效")
                                : kind == Empty || kind == Blanks  ? QString()
                                : kind == NotWeb                   ? QStringLiteral("未检测")
                                                                   : QStringLiteral("有效");
        QCOMPARE(window.verdict(row), verdict);
        if (kind == Dead)
            QCOMPARE(window.grid.checkNotes(row)->deadReason, QStringLiteral("检测结果: HTTP 404 ×3"));
        const bool allFailed = three == Failure + Failure + Failure;
        expectValid += three == Success + Success + Success;
        expectInvalid += allFailed;
        QCOMPARE(window.grid.isChecked(row), allFailed || row == 3 || row == 7);
    }
    QCOMPARE(window.grid.cell(LinkGridModel::Attempt1Column, 0), QStringLiteral("检测1"));
    QCOMPARE(run.validCount(), expectValid);
    QCOMPARE(run.invalidCount(), expectInvalid);
    QCOMPARE(window.valid, QString::number(expectValid));
    QCOMPARE(window.invalid, QString::number(expectInvalid));

    // Each mark says why.
    QCOMPARE(window.tooltip(2, 1), QStringLiteral("HTTP 404 Status"));
    QCOMPARE(window.tooltip(3, 2), QStringLiteral("HTTP 500 Error"));
    QCOMPARE(window.tooltip(4, 3), QStringLiteral("HTTP 200 Status"));
    QCOMPARE(window.tooltip(5, 1), QStringLiteral("不是网页链接（javascript:），未检测"));
    QCOMPARE(window.tooltip(16, 2), QStringLiteral("网址无效"));
    QCOMPARE(window.tooltip(1, 1), QString());

    QVERIFY(window.status.startsWith(QStringLiteral("检测完成 总耗时 0:00:")));
    QVERIFY2(window.status.endsWith(QStringLiteral("，10 个非网页链接未检测")), qPrintable(window.status));
    QCOMPARE(run.notCheckedCount(), 10);
    QCOMPARE(run.ending(), CheckRun::Ending::Completed);
    QVERIFY(!window.statusLog.filter(QStringLiteral("检测 http://")).isEmpty());
    QVERIFY(!window.progressVisible);
    QCOMPARE(window.caption, Idle);
    QCOMPARE(window.tag, 0);
    QVERIFY(!run.isRunning());
    // Position 0 at the start, then a step for every row whose probe is over.
    QVERIFY(rises(window.progressLog, 0, rows));
    QCOMPARE(window.callsOffUiThread, 0);
    QCOMPARE(completed.size(), 1);

    // Only the rows with an http URL reach the server, three times each.
    QCOMPARE(m_server.requests().size(), 3 * (rows - 40));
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
    CheckRun run(window.session);
    window.attach(run);
    run.setAttemptPauseMs(10);
    QSignalSpy completed(&run, &CheckRun::runCompleted);
    window.click(run);
    QVERIFY(completed.wait(10000));
    QCOMPARE(run.validCount(), rows);
    QCOMPARE(m_server.requests().size(), 3 * rows);
    QCOMPARE(window.progressMax, rows);
    QVERIFY(rises(window.progressLog, 0, rows));
    if (rows == 0)
        QCOMPARE(window.status, QStringLiteral("检测完成 总耗时 0:00:00"));
    QTRY_COMPARE(run.liveThreadCount(), 0);
}

void TestCheckRun::rateLimitedRowsNeverTick()
{
    FakeWindow window;
    window.fillUrls(
        {url("/rate-limited", 0), url("/rate-limited", 1), url("/retry-after/1", 2), url("/status/404", 3)});
    CheckRun run(window.session);
    window.attach(run);
    run.setAttemptPauseMs(10);
    QSignalSpy completed(&run, &CheckRun::runCompleted);
    window.click(run);
    QVERIFY(completed.wait(20000));

    for (int row = 1; row <= 3; ++row) {
        QCOMPARE(window.marks(row), Failure + Failure + Failure);
        QVERIFY(!window.grid.isChecked(row));
        QCOMPARE(window.verdict(row), QStringLiteral("未定"));
        QVERIFY2(window.tooltip(row, 3).endsWith(QStringLiteral("网站限制了访问频率")),
                 qPrintable(window.tooltip(row, 3)));
    }
    QVERIFY(window.grid.isChecked(4));
    QCOMPARE(run.invalidCount(), 1);
    QCOMPARE(window.invalid, QStringLiteral("1"));

    // The row whose site named a time came back after it, not after the usual pause.
    QList<std::chrono::steady_clock::time_point> times;
    for (const TestHttpServer::Request& r : m_server.requests()) {
        if (r.target == "/retry-after/1")
            times << r.at;
    }
    QCOMPARE(times.size(), 3);
    for (int i = 1; i < 3; ++i) {
        const auto gap =
            std::chrono::duration_cast<std::chrono::milliseconds>(times[i] - times[i - 1]).count();
        QVERIFY2(gap >= 900 && gap < 2000, qPrintable(QString::number(gap)));
    }
}

void TestCheckRun::verdictsAPersonAgreesWith()
{
    // Each row answers its attempts as the paths in turn.
    const struct
    {
        const char* name;
        QByteArray paths;
        QString marks;
        QString verdict;
        QString reason; // the report's
    } rows[] = {
        {"login", "/status/401", "!!!", "有效", "需要登录（HTTP 401） ×3"},
        {"bot wall", "/bot-wall", "!!!", "有效", "拒绝自动访问（HTTP 403） ×3"},
        {"robots turned away", "/status/999", "!!!", "有效", "拒绝自动访问（HTTP 999） ×3"},
        {"maintenance", "/unavailable/0", "!!!", "有效", "暂时不可用（HTTP 503） ×3"},
        {"maintenance over", "/unavailable/0,/status/200", "!\u221A!", "有效",
         "暂时不可用（HTTP 503） ×2, HTTP 200"},
        {"not-found page with 200", "/html/soft-404", "\u00D7\u00D7\u00D7", "失效",
         "页面不存在（软 404） ×3"},
        {"parked domain", "/html/parked", "\u00D7\u00D7\u00D7", "失效", "域名已停放或待售 ×3"},
        {"redirect loop", "/loop", "\u00D7\u00D7\u00D7", "失效", "重定向次数过多 ×3"},
        {"home page instead", "/gone-home/old-post", "???", "可疑", ""},
        {"home page or gone", "/gone-home/old-post,/status/404,/status/404", "?\u00D7\u00D7", "可疑", ""},
        {"home page now and then", "/status/200,/gone-home/old-post,/status/200", "\u221A?\u221A", "未定",
         ""},
        {"restricted or gone", "/status/403,/status/404,/status/404", "!\u00D7\u00D7", "未定", ""},
        {"trap: article about 404s", "/html/about-404", "\u221A\u221A\u221A", "有效", "HTTP 200 ×3"},
        {"trap: deep page moved deeper", "/moved/2019-05-old-post", "\u221A\u221A\u221A", "有效",
         "HTTP 200 ×3"},
        {"trap: login redirect", "/members/deep", "\u221A\u221A\u221A", "有效", "HTTP 200 ×3"},
    };
    QStringList urls;
    int address = 0;
    for (const auto& row : rows)
        urls << url("/cycle?" + row.paths, address++);
    FakeWindow window;
    window.fillUrls(urls);
    CheckRun run(window.session);
    window.attach(run);
    run.setAttemptPauseMs(0);
    QSignalSpy completed(&run, &CheckRun::runCompleted);
    window.click(run);
    QVERIFY(completed.wait(30000));

    int valid = 0, invalid = 0, suspect = 0;
    for (int i = 0; i < int(std::size(rows)); ++i) {
        const auto& expect = rows[i];
        const int row = i + 1;
        const QString marks = window.marks(row);
        QVERIFY2(marks == expect.marks,
                 qPrintable(QString::fromLatin1(expect.name) + QStringLiteral(": ") + marks));
        for (int attempt = 0; attempt < 3; ++attempt) {
            const QChar mark = marks.at(attempt);
            const uint colour = mark == Success.at(0) ? Green : mark == Failure.at(0) ? Red : Orange;
            QCOMPARE(window.colours(row).value(attempt), colour);
        }
        QVERIFY2(window.verdict(row) == expect.verdict, expect.name);
        QCOMPARE(window.grid.isChecked(row), expect.verdict == QStringLiteral("失效"));
        if (!expect.reason.isEmpty())
            QCOMPARE(window.grid.checkNotes(row)->reason, expect.reason);
        valid += expect.verdict == QStringLiteral("有效");
        invalid += expect.verdict == QStringLiteral("失效");
        suspect += expect.verdict == QStringLiteral("可疑");
    }
    QCOMPARE(run.validCount(), valid);
    QCOMPARE(run.invalidCount(), invalid);
    QCOMPARE(run.suspectCount(), suspect);
    // The suspect's tooltip names where it ended; the dead-link file would say why.
    const QString home = url("/", 8);
    QCOMPARE(window.tooltip(9, 2), QStringLiteral("可疑：深层链接被跳转到首页（最终网址 %1）").arg(home));
    QCOMPARE(window.grid.checkNotes(9)->deadReason,
             QStringLiteral("检测结果: 可疑：深层链接被跳转到首页（最终网址 %1） ×3").arg(home));
    QCOMPARE(window.tooltip(1, 1), QStringLiteral("需要登录（HTTP 401）"));
    QVERIFY2(window.status.contains(QStringLiteral("，%1 个可疑链接").arg(suspect)),
             qPrintable(window.status));
}

void TestCheckRun::queueAtBusyHostJudgesOnlyRequestsSent()
{
    // More workers than the host lets in, each request slow enough that the queue at the host
    // lasts far longer than an attempt may: the attempts are timed from their requests on.
    const int rows = 150;
    QStringList urls;
    for (int i = 0; i < rows; ++i)
        urls << url("/delay/300?" + QByteArray::number(i), 0);
    FakeWindow window;
    window.fillUrls(urls);
    CheckRun run(window.session);
    window.attach(run);
    run.setAttemptPauseMs(0);
    run.setAttemptLimitMs(2000);
    QSignalSpy completed(&run, &CheckRun::runCompleted);
    window.click(run);
    QVERIFY(completed.wait(90000));
    QCOMPARE(run.validCount(), rows);
    // Every judged attempt was a request the server answered.
    QMap<QByteArray, int> requested;
    for (const TestHttpServer::Request& r : m_server.requests())
        ++requested[r.target];
    for (int i = 0; i < rows; ++i)
        QCOMPARE(requested.value("/delay/300?" + QByteArray::number(i)), 3);
}

void TestCheckRun::politeToEachHost()
{
    // Longer requests than the spacing allows to overlap eight at a time: without the limit,
    // sixteen would be in flight at once.
    const int busyRows = 20;
    const int otherRows = 10;
    QStringList urls;
    for (int i = 0; i < busyRows; ++i)
        urls << url("/delay/800?" + QByteArray::number(i), 0);
    for (int i = 0; i < otherRows; ++i)
        urls << url("/status/200?" + QByteArray::number(i), 1);
    FakeWindow window;
    window.fillUrls(urls);
    CheckRun run(window.session);
    window.attach(run);
    run.setAttemptPauseMs(0);
    QSignalSpy completed(&run, &CheckRun::runCompleted);
    window.click(run);
    QVERIFY(completed.wait(30000));
    QCOMPARE(run.validCount(), busyRows + otherRows);
    QCOMPARE(m_server.maxConcurrentDelays(), 8);

    std::chrono::steady_clock::time_point lastBusy{}, lastOther{};
    QList<std::chrono::steady_clock::time_point> busyStarts;
    for (const TestHttpServer::Request& r : m_server.requests()) {
        if (r.localAddress == "127.0.0.1") {
            busyStarts << r.at;
            lastBusy = std::max(lastBusy, r.at);
        } else {
            lastOther = std::max(lastOther, r.at);
        }
    }
    QCOMPARE(busyStarts.size(), 3 * busyRows);
    std::sort(busyStarts.begin(), busyStarts.end());
    // The server sees a request some time after the client started it, and that delay varies
    // with the machine's load: a gap may look shorter than the spacing the client kept, but
    // never close to none, and only now and then.
    int shortGaps = 0;
    for (qsizetype i = 1; i < busyStarts.size(); ++i) {
        const auto gap =
            std::chrono::duration_cast<std::chrono::milliseconds>(busyStarts[i] - busyStarts[i - 1]);
        QVERIFY2(gap.count() >= 10, qPrintable(QString::number(gap.count())));
        if (gap.count() < 45)
            ++shortGaps;
    }
    QVERIFY2(shortGaps <= busyStarts.size() / 10, qPrintable(QString::number(shortGaps)));
    // The other host's rows went on meanwhile, long before the busy host was done.
    QVERIFY(lastOther + std::chrono::seconds(3) < lastBusy);
}

void TestCheckRun::proxyFailuresStopTheRun()
{
    QStringList urls;
    for (int i = 0; i < 40; ++i)
        urls << url("/status/200?" + QByteArray::number(i), i);
    FakeWindow window;
    window.fillUrls(urls);
    // The proxy's port is the server's, at an address where nothing listens.
    const QString proxy = QStringLiteral("127.0.4.1:%1").arg(m_server.port());
    window.proxy = {QStringLiteral("127.0.4.1"), QString::number(m_server.port()), QString(), QString(), 0};
    CheckRun run(window.session);
    window.attach(run);
    run.setAttemptPauseMs(0);
    QSignalSpy stopped(&run, &CheckRun::runStopped);
    QSignalSpy completed(&run, &CheckRun::runCompleted);
    window.click(run);
    QVERIFY(stopped.wait(20000));

    QCOMPARE(run.ending(), CheckRun::Ending::ProxyFailure);
    QVERIFY(!run.isRunning());
    QCOMPARE(window.caption, Idle);
    QVERIFY(!window.progressVisible);
    QVERIFY2(
        window.status.startsWith(QStringLiteral("检测已停止：代理服务器 %1 无法使用 总耗时 ").arg(proxy)),
        qPrintable(window.status));
    QCOMPARE(window.proxyMessages.size(), 1);
    QVERIFY2(window.proxyMessages[0].contains(proxy), qPrintable(window.proxyMessages[0]));
    QCOMPARE(window.ticked(), 0);
    QCOMPARE(run.invalidCount(), 0);
    int withReason = 0;
    for (int row = 1; row <= urls.size(); ++row)
        withReason += window.tooltip(row, 1).startsWith(QStringLiteral("代理失败（%1）").arg(proxy));
    QVERIFY(withReason > 0);
    QTRY_COMPARE(run.liveThreadCount(), 0);
    QCOMPARE(completed.size(), 0);
    QCOMPARE(m_server.connectionCount(), 0);
}

void TestCheckRun::outage_data()
{
    QTest::addColumn<int>("answering");  // rows on the server, at its addresses
    QTest::addColumn<int>("refusing");   // rows at as many addresses where nothing listens
    QTest::addColumn<bool>("alternate"); // rows of both kinds take turns; else answering first
    QTest::addColumn<bool>("goOn");      // the answer to the question
    QTest::addColumn<int>("questions");
    QTest::addColumn<int>("ending");
    QTest::addColumn<int>("ticked");  // -1: depends on timing
    QTest::addColumn<int>("hanging"); // rows after the others whose requests never get an answer
    // What the answering rows ask for: /until/3 answers their three attempts and then nothing.
    QTest::addColumn<QByteArray>("answeringPath");
    const QByteArray answers("/status/200?");
    const QByteArray answersUntilRecheck("/until/3?");

    const int completed = int(CheckRun::Ending::Completed);
    const int networkDown = int(CheckRun::Ending::NetworkDown);
    QTest::newRow("nothing answers: stop without ticking")
        << 0 << 25 << false << false << 1 << networkDown << 0 << 0 << answers;
    QTest::newRow("nothing answers: go on and tick")
        << 0 << 25 << false << true << 1 << completed << 25 << 0 << answers;
    QTest::newRow("fewer than 20 hosts: judged as before")
        << 0 << 12 << false << false << 0 << completed << 12 << 0 << answers;
    // Hosts that answered before still answer: the network is up and the silent hosts are gone.
    QTest::newRow("answers, then 70 silent hosts, and the first hosts still answer")
        << 5 << 70 << false << false << 0 << completed << 70 << 0 << answers;
    QTest::newRow("300 answers, then 25 silent hosts at the end")
        << 300 << 25 << false << false << 0 << completed << 25 << 0 << answers;
    QTest::newRow("answers, then 20 silent hosts, and the first hosts are silent too")
        << 5 << 70 << false << false << 1 << networkDown << -1 << 0 << answersUntilRecheck;
    // The question comes while slow rows still run, once the silence has lasted its grace.
    QTest::newRow("nothing answers while slow rows go on")
        << 0 << 25 << false << false << 1 << networkDown << 0 << 5 << answers;
    QTest::newRow("gone hosts mixed with hosts that answer")
        << 40 << 30 << true << false << 0 << completed << 30 << 0 << answers;
}

void TestCheckRun::outage()
{
    QFETCH(int, answering);
    QFETCH(int, refusing);
    QFETCH(bool, alternate);
    QFETCH(bool, goOn);
    QFETCH(int, questions);
    QFETCH(int, ending);
    QFETCH(int, ticked);
    QFETCH(int, hanging);
    QFETCH(QByteArray, answeringPath);

    QStringList urls;
    QList<bool> refusingRow;
    for (int a = 0, r = 0; a < answering || r < refusing;) {
        const bool takeRefusing = r < refusing && (a == answering || (alternate && r <= a));
        if (takeRefusing) {
            urls << refusingUrl(r++);
        } else {
            urls << url(answeringPath + QByteArray::number(a), a);
            ++a;
        }
        refusingRow << takeRefusing;
    }
    for (const QString& hang : hangingUrls(hanging)) {
        urls << hang;
        refusingRow << false;
    }
    FakeWindow window;
    window.fillUrls(urls);
    window.goOnWithoutNetwork = goOn;
    CheckRun run(window.session);
    window.attach(run);
    run.setAttemptPauseMs(10);
    QSignalSpy completedSpy(&run, &CheckRun::runCompleted);
    QSignalSpy stoppedSpy(&run, &CheckRun::runStopped);
    QElapsedTimer timer;
    timer.start();
    window.click(run);
    QTRY_VERIFY_WITH_TIMEOUT(!run.isRunning(), 30000);
    if (hanging > 0) {
        const qint64 took = timer.elapsed();
        // Qt's coarse timers may fire a few percent early.
        QVERIFY2(took >= CheckRun::OutageGraceMs * 9 / 10 && took < CheckRun::OutageGraceMs + 2000,
                 qPrintable(QString::number(took)));
    }

    QCOMPARE(window.networkQuestions.size(), questions);
    for (const int silent : std::as_const(window.networkQuestions))
        QVERIFY(silent >= CheckRun::SilentHostsForOutage);
    QCOMPARE(int(run.ending()), ending);
    if (ticked >= 0) {
        QCOMPARE(window.ticked(), ticked);
        QCOMPARE(run.invalidCount(), ticked);
    }
    if (run.ending() == CheckRun::Ending::NetworkDown) {
        QVERIFY(window.status.startsWith(QStringLiteral("检测已停止：网络似乎不可用 总耗时 ")));
        QCOMPARE(stoppedSpy.size(), 1);
        // Nothing of the silent stretch that raised the question was ticked.
        for (int row = 1; row <= urls.size(); ++row) {
            if (refusingRow[row - 1] && window.marks(row) == Failure + Failure + Failure &&
                !window.grid.isChecked(row))
                QCOMPARE(window.verdict(row), QStringLiteral("未定"));
        }
    } else {
        QCOMPARE(completedSpy.size(), 1);
        for (int row = 1; row <= urls.size(); ++row)
            QCOMPARE(window.grid.isChecked(row), refusingRow[row - 1]);
    }
    QCOMPARE(window.tooltip(int(refusingRow.indexOf(true)) + 1, 1), QStringLiteral("连接被拒绝"));
    QTRY_COMPARE(run.liveThreadCount(), 0);
}

void TestCheckRun::unusablePortStartsNothing()
{
    FakeWindow window;
    window.fillUrls({url("/status/200")});
    window.grid.setCell(LinkGridModel::Attempt1Column, 1, Success);
    window.proxy = {QStringLiteral("127.0.0.1"), QStringLiteral("8080 "), QString(), QString(), 0};
    CheckRun run(window.session);
    window.attach(run);
    window.click(run);
    QCOMPARE(window.errors, QStringList{QStringLiteral("代理端口“8080 ”不是有效的整数")});
    QCOMPARE(run.liveThreadCount(), 0);
    QVERIFY(!run.isRunning());
    QCOMPARE(window.tag, 0);
    QCOMPARE(window.caption, Idle);
    QCOMPARE(window.grid.cell(LinkGridModel::Attempt1Column, 1), Success);
    QCOMPARE(window.progressMax, -1);
}

void TestCheckRun::portBrokenDuringRunEndsWorkersQuietly()
{
    FakeWindow window;
    QStringList urls;
    for (int i = 0; i < 80; ++i)
        urls << url("/status/200");
    window.fillUrls(urls);
    CheckRun run(window.session);
    window.attach(run);
    QSignalSpy completed(&run, &CheckRun::runCompleted);
    window.click(run);
    // Edited, as the window hands edits on, within the pause before any worker's first
    // attempt: every worker ends at its first attempt.
    window.proxy = {QStringLiteral("127.0.0.1"), QStringLiteral("port"), QString(), QString(), 0};
    run.setProxyFields(window.proxy);
    QVERIFY(completed.wait(10000));
    QVERIFY(window.status.startsWith(QStringLiteral("检测完成 总耗时 ")));
    QVERIFY(window.errors.isEmpty());
    // No probe got through a row.
    QVERIFY(rises(window.progressLog, 0, 0));
    for (int row = 1; row <= 80; ++row)
        QCOMPARE(window.marks(row), QString());
    QCOMPARE(m_server.connectionCount(), 0);
}

void TestCheckRun::cancelIsPromptAndFinal()
{
    FakeWindow window;
    const QStringList urls = hangingUrls(120);
    window.fillUrls(urls);
    CheckRun run(window.session);
    window.attach(run);
    run.setAttemptPauseMs(0);
    QSignalSpy completed(&run, &CheckRun::runCompleted);
    QSignalSpy threadsEnded(&run, &CheckRun::allThreadsEnded);
    window.click(run);
    QVERIFY(waitForHanging(CheckRun::WorkerCount));

    QElapsedTimer timer;
    timer.start();
    window.click(run);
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
    QCOMPARE(window.invalid, QStringLiteral("0"));
    QTRY_COMPARE(m_server.openConnections(), 0);
}

void TestCheckRun::progressFollowsFinishedRows()
{
    // 30 links, fewer than the workers: all are claimed at once, 20 of them never answer.
    FakeWindow window;
    QStringList urls = hangingUrls(20);
    for (int i = 0; i < 10; ++i)
        urls.insert(i * 3, url("/status/200?" + QByteArray::number(i)));
    window.fillUrls(urls);
    CheckRun run(window.session);
    window.attach(run);
    run.setAttemptPauseMs(0);
    window.click(run);
    QVERIFY(waitForHanging(20));
    QTRY_COMPARE(window.progressPos, 10);
    QTest::qWait(100);
    QVERIFY(rises(window.progressLog, 0, 10));
    QCOMPARE(window.progressMax, 30);
    QCOMPARE(window.valid, QStringLiteral("10"));
    QCOMPARE(window.invalid, QStringLiteral("0"));
    window.click(run);
    QTRY_COMPARE(m_server.openConnections(), 0);
}

void TestCheckRun::countsStartOverWithAnImport()
{
    FakeWindow window;
    window.fillUrls({url("/status/200"), url("/status/404")});
    CheckRun run(window.session);
    window.attach(run);
    run.setAttemptPauseMs(0);
    QSignalSpy completed(&run, &CheckRun::runCompleted);
    window.click(run);
    QVERIFY(completed.wait(10000));
    QCOMPARE(window.valid, QStringLiteral("1"));
    QCOMPARE(window.invalid, QStringLiteral("1"));
    run.resetCounts();
    QCOMPARE(run.validCount(), 0);
    QCOMPARE(run.invalidCount(), 0);
}

void TestCheckRun::cancelAndRestartAtOnce()
{
    FakeWindow window;
    const QStringList urls = hangingUrls(60);
    window.fillUrls(urls);
    CheckRun run(window.session);
    window.attach(run);
    run.setAttemptPauseMs(0);
    QSignalSpy completed(&run, &CheckRun::runCompleted);
    window.click(run);
    QVERIFY(waitForHanging(CheckRun::WorkerCount));

    window.click(run);
    // The cancelled run's workers are still inside their requests while the next one starts.
    for (int row = 1; row <= urls.size(); ++row)
        window.grid.setCell(LinkGridModel::UrlColumn, row, url("/status/200?" + QByteArray::number(row)));
    run.setAttemptPauseMs(10);
    const qsizetype restartAt = window.progressLog.size();
    window.click(run);
    QVERIFY(run.liveThreadCount() > CheckRun::WorkerCount);
    QVERIFY(completed.wait(20000));
    QCOMPARE(run.validCount(), urls.size());
    QCOMPARE(run.invalidCount(), 0);
    for (int row = 1; row <= urls.size(); ++row)
        QCOMPARE(window.marks(row), Success + Success + Success);
    QVERIFY(window.status.startsWith(QStringLiteral("检测完成")));
    // The cancelled run's workers move nothing of the new run's bar.
    QVERIFY(rises(window.progressLog.mid(restartAt), 0, int(urls.size())));
    QTRY_COMPARE(run.liveThreadCount(), 0);
}

void TestCheckRun::shutdownIsPrompt_data()
{
    QTest::addColumn<bool>("inRequests");
    QTest::newRow("workers before their requests") << false;
    QTest::newRow("workers inside requests") << true;
}

void TestCheckRun::shutdownIsPrompt()
{
    QFETCH(bool, inRequests);
    FakeWindow window;
    const QStringList urls = hangingUrls(100);
    window.fillUrls(urls);
    auto run = std::make_unique<CheckRun>(window.session);
    window.attach(*run);
    run->setAttemptPauseMs(0);
    window.click(*run);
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
