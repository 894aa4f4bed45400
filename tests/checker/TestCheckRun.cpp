/*
 * Runs the checker against a local HTTP server and compares what a window would show with what the
 * server saw. Each test fills a FakeWindow with URLs, builds a CheckRun on its session, attaches
 * the two, clicks to start and lets the event loop turn until the run has done its part. Marks,
 * verdicts, counts and progress are then read from the window and the run, and requests from the
 * server's log. The window is declared before the run, so the run is destroyed first, while the
 * session it works on still exists.
 */
#include "CheckRunFixture.h"

#include <QSignalSpy>
#include <QtTest>

// Whole check runs with 50 workers against the in-test server, which listens on several loopback
// addresses so that the per-host limits leave the runs their speed: marks, reasons, verdicts,
// counts, ticks, progress, completion, links that are not web links, rate limits and politeness.
class TestCheckRun : public QObject, private CheckRunFixture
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
    void progressFollowsFinishedRows();
    void countsStartOverWithAnImport();
};

void TestCheckRun::initTestCase()
{
    startServer();
}

// QtTest calls this before each test function, so stragglers of the last run are gone before the
// next test counts requests.
void TestCheckRun::init()
{
    awaitClosedConnections();
}

void TestCheckRun::fullRun()
{
    // The first seven values equal row % 10, so a cast turns a row number into its kind; 7, 8 and
    // 9 all become Live. Over 100 rows that gives ten of each of the first seven and thirty of
    // Live.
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
    // Ten entries for the ten rows that end in 5: row / 10 runs from 0 for row 5 to 9 for row 95.
    // The last entry has a leading blank and capitals, so the scheme has to be recognised in spite
    // of both.
    const QStringList notWeb = {
        QStringLiteral("javascript:void(0)"),    QStringLiteral("place:sort=8"),
        QStringLiteral("data:text/html,x"),      QStringLiteral("about:blank"),
        QStringLiteral("mailto:a@b.example"),    QStringLiteral("file:///C:/x.html"),
        QStringLiteral("ftp://127.0.0.1/f"),     QStringLiteral("chrome://settings"),
        QStringLiteral("view-source:http://a/"), QStringLiteral(" FTP://127.0.0.1:21/")};
    // The number enters the request total at the end: forty rows (Empty, Blanks, NotWeb and
    // NoScheme, ten each) send nothing, so the server sees 3 * 60 = 180 requests.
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
            // Answers the attempts with success, HTTP 500 and success, which leaves the row
            // neither valid nor dead.
            urls << url("/flaky/" + tag, row);
            break;
        case Padded:
            // The blanks around the address must not spoil the request: the row is expected to
            // count as valid.
            urls << "  " + url("/status/200?" + tag, row) + "\t";
            break;
        case NotWeb:
            urls << notWeb[row / 10];
            break;
        case NoScheme:
            // Without a scheme no request is made: the row is expected to fail three times as an
            // invalid address and to be ticked like a dead one.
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
    // Rows 7 and 3 are a Live and a Mixed row, which a run does not tick itself, so a tick found
    // there afterwards is the old one.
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
    // The old mark of row 7 is gone and both counts are at zero as soon as click() returns, before
    // wait() runs the event loop.
    QCOMPARE(window.marks(7), QString());
    QCOMPARE(window.valid, QStringLiteral("0"));
    QCOMPARE(window.invalid, QStringLiteral("0"));
    QVERIFY(completed.wait(30000));

    // The completion follows the last update of every worker.
    int expectValid = 0, expectInvalid = 0;
    for (int row = 1; row <= rows; ++row) {
        // Row 0 of the grid is the header, so links start at row 1 while the list starts at 0.
        const Kind kind = kinds[row - 1];
        // What each kind must show, in attempt order. Empty and Blanks get no marks at all, so
        // their colours are not looked at.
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
        // Three failures tick a row; the ticks of rows 3 and 7 date from before the run. Ten Dead
        // and ten NoScheme rows make an invalid count of 20, and ten Padded and thirty Live rows
        // make 40 valid ones.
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
    // Row 3 is the first Mixed row, and its second attempt is the failing one.
    QCOMPARE(window.tooltip(3, 2), QStringLiteral("HTTP 500 Error"));
    QCOMPARE(window.tooltip(4, 3), QStringLiteral("HTTP 200 Status"));
    // Row 5 is not a web link and row 16 has no scheme: both explain their marks although no
    // request was made for them.
    QCOMPARE(window.tooltip(5, 1), QStringLiteral("不是网页链接（javascript:），未检测"));
    QCOMPARE(window.tooltip(16, 2), QStringLiteral("网址无效"));
    QCOMPARE(window.tooltip(1, 1), QString());

    // The prefix accepts a time below one minute, since the seconds vary with the machine.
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
    // Workers may not touch the window themselves; their results have to reach it on the UI
    // thread.
    QCOMPARE(window.callsOffUiThread, 0);
    QCOMPARE(completed.size(), 1);

    // Only the rows with an http URL reach the server, three times each.
    QCOMPARE(m_server.requests().size(), 3 * (rows - 40));
    // Threads may still be winding up when completion is signalled, so their number is polled
    // rather than compared once.
    QTRY_COMPARE(run.liveThreadCount(), 0);
}

void TestCheckRun::smallGrids_data()
{
    QTest::addColumn<int>("rows");
    // With no links there is nothing to claim, yet the run has to finish in the ordinary way,
    // through runCompleted.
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
    // QSignalSpy::wait() sees signals emitted while it waits, so even the empty run must complete
    // from the event loop. A signal sent inside click() would let this time out.
    QVERIFY(completed.wait(10000));
    QCOMPARE(run.validCount(), rows);
    QCOMPARE(m_server.requests().size(), 3 * rows);
    QCOMPARE(window.progressMax, rows);
    QVERIFY(rises(window.progressLog, 0, rows));
    // An empty run takes no measurable time and has no other links to mention, so the whole status
    // can be compared.
    if (rows == 0)
        QCOMPARE(window.status, QStringLiteral("检测完成 总耗时 0:00:00"));
    QTRY_COMPARE(run.liveThreadCount(), 0);
}

void TestCheckRun::rateLimitedRowsNeverTick()
{
    FakeWindow window;
    // Rows 1 to 3 are turned away for asking too often, while row 4 is plainly gone. The 404 is
    // the control: it shows that three failures do tick a row when no rate limit is behind them.
    window.fillUrls(
        {url("/rate-limited", 0), url("/rate-limited", 1), url("/retry-after/1", 2), url("/status/404", 3)});
    CheckRun run(window.session);
    window.attach(run);
    run.setAttemptPauseMs(10);
    QSignalSpy completed(&run, &CheckRun::runCompleted);
    window.click(run);
    QVERIFY(completed.wait(20000));

    for (int row = 1; row <= 3; ++row) {
        // The marks are those of a dead link, but the verdict stays 未定 and no tick is set, as a
        // rate limit says nothing about the page.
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
        // The pause is set to 10 ms, so a gap near one second comes from the time the site named.
        // The range of 900 to 2000 ms leaves room for timers and load.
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
        // Separated by commas, one path per attempt, starting again at the front when the list is
        // shorter than three. "/unavailable/0,/status/200" thus answers 503, 200 and 503, which is
        // the row marked !√!.
        QByteArray paths;
        // One character per attempt: √ success, × failure, ! restricted, ? suspect.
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
    // Each row gets the next address index, so the rows do not all queue at one host.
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
            // Restricted and suspect share Orange, so the colour alone does not tell ! from ?.
            const uint colour = mark == Success.at(0) ? Green : mark == Failure.at(0) ? Red : Orange;
            QCOMPARE(window.colours(row).value(attempt), colour);
        }
        QVERIFY2(window.verdict(row) == expect.verdict, expect.name);
        // The tick follows the verdict 失效: a row marked ?×× has two failures and still stays
        // unticked.
        QCOMPARE(window.grid.isChecked(row), expect.verdict == QStringLiteral("失效"));
        // An empty reason in the table means that it is not compared.
        if (!expect.reason.isEmpty())
            QCOMPARE(window.grid.checkNotes(row)->reason, expect.reason);
        valid += expect.verdict == QStringLiteral("有效");
        invalid += expect.verdict == QStringLiteral("失效");
        suspect += expect.verdict == QStringLiteral("可疑");
    }
    // The table has 8 valid, 3 dead and 2 suspect rows; its two 未定 rows enter none of these
    // counts.
    QCOMPARE(run.validCount(), valid);
    QCOMPARE(run.invalidCount(), invalid);
    QCOMPARE(run.suspectCount(), suspect);
    // The suspect's tooltip names where it ended; the dead-link file would say why.
    const QString home = url("/", 8);
    // Row 9 is the entry "home page instead", which was given address index 8, so its final URL is
    // the home page at that same address.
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
    // The limit is shorter than the queue: with 50 workers and a start about every 50 ms at one
    // host, a worker waits some 2.5 s for its turn. Were that wait counted, attempts would run out
    // before they were sent. The 300 ms request itself fits easily.
    run.setAttemptLimitMs(2000);
    QSignalSpy completed(&run, &CheckRun::runCompleted);
    window.click(run);
    QVERIFY(completed.wait(90000));
    QCOMPARE(run.validCount(), rows);
    // Every judged attempt was a request the server answered.
    QMap<QByteArray, int> requested;
    for (const TestHttpServer::Request& r : m_server.requests())
        ++requested[r.target];
    // The number in the query gives each row a target of its own. Exactly three requests for it
    // mean that no attempt was judged unsent and none was sent twice.
    for (int i = 0; i < rows; ++i)
        QCOMPARE(requested.value("/delay/300?" + QByteArray::number(i)), 3);
}

void TestCheckRun::politeToEachHost()
{
    // Longer requests than the spacing allows to overlap eight at a time: without the limit,
    // sixteen would be in flight at once.
    const int busyRows = 20;
    // Thirty requests 50 ms apart take about 1.5 s, while the busy host's sixty, eight at a time
    // for 800 ms each, start their last round after some 5.6 s. That leaves room for the 3 s
    // margin checked at the end.
    const int otherRows = 10;
    QStringList urls;
    // At one start every 50 ms, requests of 800 ms would overlap 800 / 50 = 16 at a time, twice
    // the limit, so spacing alone cannot make this test pass.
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
    // Equality checks both sides: the limit is not exceeded, and the eight places are in fact
    // used.
    QCOMPARE(m_server.maxConcurrentDelays(), 8);

    // Both start at the clock's epoch, so std::max takes over the first request it meets.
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
    // Gaps are measured between neighbours in time, so the starts have to be in order first.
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
    // Of the sixty busy requests at most six may follow too closely.
    QVERIFY2(shortGaps <= busyStarts.size() / 10, qPrintable(QString::number(shortGaps)));
    // The other host's rows went on meanwhile, long before the busy host was done.
    QVERIFY(lastOther + std::chrono::seconds(3) < lastBusy);
}

void TestCheckRun::progressFollowsFinishedRows()
{
    // 30 links, fewer than the workers: all are claimed at once, 20 of them never answer.
    FakeWindow window;
    // Ten answering links go in at 0, 3, 6 and so on up to 27, so each answering row is followed
    // by two that hang, and the last one that answers is row 28.
    QStringList urls = hangingUrls(20);
    for (int i = 0; i < 10; ++i)
        urls.insert(i * 3, url("/status/200?" + QByteArray::number(i)));
    window.fillUrls(urls);
    CheckRun run(window.session);
    window.attach(run);
    run.setAttemptPauseMs(0);
    window.click(run);
    QVERIFY(waitForHanging(20));
    // The bar counts finished rows: it stands at 10 although row 28 is done and all 30 rows are
    // claimed.
    QTRY_COMPARE(window.progressPos, 10);
    // Gives a step too many the time to show up before the log is compared.
    QTest::qWait(100);
    QVERIFY(rises(window.progressLog, 0, 10));
    QCOMPARE(window.progressMax, 30);
    QCOMPARE(window.valid, QStringLiteral("10"));
    QCOMPARE(window.invalid, QStringLiteral("0"));
    // The second click cancels, as the hanging rows would keep the run from completing; the
    // connections must then close.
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
    // Called on a finished run: both counts go back to zero without a new run being started.
    run.resetCounts();
    QCOMPARE(run.validCount(), 0);
    QCOMPARE(run.invalidCount(), 0);
}

QTEST_GUILESS_MAIN(TestCheckRun)
#include "TestCheckRun.moc"
