/*
 * Drives check runs into trouble and checks when they stop, when they go on, and what the window
 * shows afterwards. The set-up is that of a whole run: fill a FakeWindow, attach a CheckRun and
 * click; then the test breaks something, clicks again to cancel, or shuts the run down. Dead hosts
 * are loopback addresses where nothing listens, and slow ones are requests the server leaves
 * unanswered. Several tests let the event loop turn once more after the end, so that late results
 * of workers would be noticed.
 */
#include "CheckRunFixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

// Check runs that end early: proxy failures, outages, the refused start, cancel, restart and
// shutdown, against the same in-test server as the whole runs.
class TestCheckRunOutage : public QObject, private CheckRunFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void proxyFailuresStopTheRun();
    void outage_data();
    void outage();
    void unusablePortStartsNothing();
    void portBrokenDuringRunEndsWorkersQuietly();
    void cancelIsPromptAndFinal();
    void cancelAndRestartAtOnce();
    void shutdownIsPrompt_data();
    void shutdownIsPrompt();
};

void TestCheckRunOutage::initTestCase()
{
    startServer();
}

// Some tests expect a connection count of exactly zero, so the previous test's connections must be
// settled before the next one starts.
void TestCheckRunOutage::init()
{
    awaitClosedConnections();
}

void TestCheckRunOutage::proxyFailuresStopTheRun()
{
    QStringList urls;
    for (int i = 0; i < 40; ++i)
        urls << url("/status/200?" + QByteArray::number(i), i);
    FakeWindow window;
    window.fillUrls(urls);
    // The proxy's port is the server's, at an address where nothing listens.
    const QString proxy = QStringLiteral("127.0.4.1:%1").arg(m_server.port());
    // The port is handed over as text, and the run does the parsing; unusablePortStartsNothing()
    // relies on that too.
    window.proxy = {QStringLiteral("127.0.4.1"), QString::number(m_server.port()), QString(), QString(), 0};
    CheckRun run(window.session);
    window.attach(run);
    run.setAttemptPauseMs(0);
    QSignalSpy stopped(&run, &CheckRun::runStopped);
    QSignalSpy completed(&run, &CheckRun::runCompleted);
    window.click(run);
    // The run has to end itself here, as nothing clicks again, and it reports that through
    // runStopped rather than runCompleted.
    QVERIFY(stopped.wait(20000));

    QCOMPARE(run.ending(), CheckRun::Ending::ProxyFailure);
    QVERIFY(!run.isRunning());
    QCOMPARE(window.caption, Idle);
    QVERIFY(!window.progressVisible);
    QVERIFY2(
        window.status.startsWith(QStringLiteral("检测已停止：代理服务器 %1 无法使用 总耗时 ").arg(proxy)),
        qPrintable(window.status));
    // Many workers meet the same failure, yet the user is told once.
    QCOMPARE(window.proxyMessages.size(), 1);
    QVERIFY2(window.proxyMessages[0].contains(proxy), qPrintable(window.proxyMessages[0]));
    QCOMPARE(window.ticked(), 0);
    QCOMPARE(run.invalidCount(), 0);
    // How many rows were tried before the stop depends on timing, so one row that names the proxy
    // is enough.
    int withReason = 0;
    for (int row = 1; row <= urls.size(); ++row)
        withReason += window.tooltip(row, 1).startsWith(QStringLiteral("代理失败（%1）").arg(proxy));
    QVERIFY(withReason > 0);
    QTRY_COMPARE(run.liveThreadCount(), 0);
    QCOMPARE(completed.size(), 0);
    // No worker may fall back to a direct connection: the server is up and would have counted it.
    QCOMPARE(m_server.connectionCount(), 0);
}

void TestCheckRunOutage::outage_data()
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

    // Kept as int because the column is one; outage() casts the run's ending the same way before
    // comparing.
    const int completed = int(CheckRun::Ending::Completed);
    const int networkDown = int(CheckRun::Ending::NetworkDown);
    QTest::newRow("nothing answers: stop without ticking")
        << 0 << 25 << false << false << 1 << networkDown << 0 << 0 << answers;
    // The same silence with the other answer: after going on, the question is not put again and
    // all 25 rows are ticked.
    QTest::newRow("nothing answers: go on and tick")
        << 0 << 25 << false << true << 1 << completed << 25 << 0 << answers;
    // Twelve silent hosts stay below the threshold, so no question is put and the rows are ticked
    // on their failures alone.
    QTest::newRow("fewer than 20 hosts: judged as before")
        << 0 << 12 << false << false << 0 << completed << 12 << 0 << answers;
    // Hosts that answered before still answer: the network is up and the silent hosts are gone.
    QTest::newRow("answers, then 70 silent hosts, and the first hosts still answer")
        << 5 << 70 << false << false << 0 << completed << 70 << 0 << answers;
    QTest::newRow("300 answers, then 25 silent hosts at the end")
        << 300 << 25 << false << false << 0 << completed << 25 << 0 << answers;
    // The first hosts have used up their answers by the time they are asked again, so they are
    // silent as well and the question is put. How many rows were ticked by then is a matter of
    // timing, hence -1.
    QTest::newRow("answers, then 20 silent hosts, and the first hosts are silent too")
        << 5 << 70 << false << false << 1 << networkDown << -1 << 0 << answersUntilRecheck;
    // The question comes while slow rows still run, once the silence has lasted its grace.
    QTest::newRow("nothing answers while slow rows go on")
        << 0 << 25 << false << false << 1 << networkDown << 0 << 5 << answers;
    // Thirty silent hosts are more than the threshold, but answers keep coming in between, so
    // their number alone must not raise the question.
    QTest::newRow("gone hosts mixed with hosts that answer")
        << 40 << 30 << true << false << 0 << completed << 30 << 0 << answers;
}

void TestCheckRunOutage::outage()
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
    // Builds the list in grid order. With alternate set, a refusing row comes whenever r has not
    // overtaken a: 40 answering and 30 refusing rows give thirty pairs, the refusing row first,
    // and then the ten answering rows left over. Otherwise the answering rows come first.
    for (int a = 0, r = 0; a < answering || r < refusing;) {
        const bool takeRefusing = r < refusing && (a == answering || (alternate && r <= a));
        if (takeRefusing) {
            // Each index stands for another address, because an outage is judged by the number of
            // silent hosts and not of rows.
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
    // Which signal ends the run depends on the table row, so the state is polled instead of
    // waiting on one spy.
    QTRY_VERIFY_WITH_TIMEOUT(!run.isRunning(), 30000);
    // The lower bound shows that the question was held back while slow rows were still running,
    // the upper one that the run did not wait for those rows to end.
    if (hanging > 0) {
        const qint64 took = timer.elapsed();
        // Qt's coarse timers may fire a few percent early.
        QVERIFY2(took >= CheckRun::OutageGraceMs * 9 / 10 && took < CheckRun::OutageGraceMs + 2000,
                 qPrintable(QString::number(took)));
    }

    QCOMPARE(window.networkQuestions.size(), questions);
    // The question carries the number of silent hosts, which must have reached the threshold.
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
            // A refusing row with three failures and no tick must read 未定 and not 失效. Rows that
            // are ticked already are passed over, which the table's -1 case allows.
            if (refusingRow[row - 1] && window.marks(row) == Failure + Failure + Failure &&
                !window.grid.isChecked(row))
                QCOMPARE(window.verdict(row), QStringLiteral("未定"));
        }
    } else {
        QCOMPARE(completedSpy.size(), 1);
        // A completed run ticks each refusing row and no other, whether the user chose to go on or
        // was not asked.
        for (int row = 1; row <= urls.size(); ++row)
            QCOMPARE(window.grid.isChecked(row), refusingRow[row - 1]);
    }
    // indexOf() counts from 0 and the grid from 1. Each table row has refusing hosts, so there is
    // a first one to find.
    QCOMPARE(window.tooltip(int(refusingRow.indexOf(true)) + 1, 1), QStringLiteral("连接被拒绝"));
    QTRY_COMPARE(run.liveThreadCount(), 0);
}

void TestCheckRunOutage::unusablePortStartsNothing()
{
    FakeWindow window;
    window.fillUrls({url("/status/200")});
    window.grid.setCell(LinkGridModel::Attempt1Column, 1, Success);
    // The blank after 8080 makes the port unusable, and the message quotes it as typed.
    window.proxy = {QStringLiteral("127.0.0.1"), QStringLiteral("8080 "), QString(), QString(), 0};
    CheckRun run(window.session);
    window.attach(run);
    // No wait follows: the refusal has to come inside click(), before a thread starts, the old
    // mark is cleared or the progress bar is set up.
    window.click(run);
    QCOMPARE(window.errors, QStringList{QStringLiteral("代理端口“8080 ”不是有效的整数")});
    QCOMPARE(run.liveThreadCount(), 0);
    QVERIFY(!run.isRunning());
    QCOMPARE(window.tag, 0);
    QCOMPARE(window.caption, Idle);
    QCOMPARE(window.grid.cell(LinkGridModel::Attempt1Column, 1), Success);
    QCOMPARE(window.progressMax, -1);
}

void TestCheckRunOutage::portBrokenDuringRunEndsWorkersQuietly()
{
    FakeWindow window;
    // Eighty rows are more than there are workers, so when each worker ends at its first attempt
    // some rows are left unclaimed. The run must complete all the same.
    QStringList urls;
    for (int i = 0; i < 80; ++i)
        urls << url("/status/200");
    window.fillUrls(urls);
    CheckRun run(window.session);
    window.attach(run);
    // The attempt pause keeps its default here, as it leaves the time for the edit below. With a
    // pause of 0, workers could send requests before the port is broken.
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

void TestCheckRunOutage::cancelIsPromptAndFinal()
{
    FakeWindow window;
    // More rows than workers, so each worker can be caught in a request while unclaimed rows
    // remain, which the cancel must leave alone.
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
    // Status, caption and progress bar change inside click(), without waiting for the threads.
    QVERIFY(window.status.startsWith(QStringLiteral("检测被取消 总耗时 0:00:")));
    const QString cancelled = window.status;
    QCOMPARE(window.caption, Idle);
    QCOMPARE(window.tag, 0);
    QVERIFY(!window.progressVisible);
    QVERIFY(!run.isRunning());
    // The threads are still winding up when click() returns. Their requests would hang on, so the
    // cancel has to break them off for this to finish within the second.
    QVERIFY(threadsEnded.wait(2000));
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));

    // Lets anything the ended workers still had queued arrive; it may not replace the cancelled
    // status, signal completion or set a mark.
    QTest::qWait(100);
    QCOMPARE(window.status, cancelled);
    QCOMPARE(completed.size(), 0);
    for (int row = 1; row <= urls.size(); ++row)
        QCOMPARE(window.marks(row), QString());
    QCOMPARE(window.invalid, QStringLiteral("0"));
    QTRY_COMPARE(m_server.openConnections(), 0);
}

void TestCheckRunOutage::cancelAndRestartAtOnce()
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
    // The log also holds what the first run reported, so the place where the second run's steps
    // begin is noted.
    const qsizetype restartAt = window.progressLog.size();
    window.click(run);
    // More live threads than one run has workers shows that the old and the new ones really
    // overlap.
    QVERIFY(run.liveThreadCount() > CheckRun::WorkerCount);
    QVERIFY(completed.wait(20000));
    QCOMPARE(run.validCount(), urls.size());
    // The requests broken off by the cancel must not turn up as failures of the new run, although
    // they belong to the same grid rows.
    QCOMPARE(run.invalidCount(), 0);
    for (int row = 1; row <= urls.size(); ++row)
        QCOMPARE(window.marks(row), Success + Success + Success);
    QVERIFY(window.status.startsWith(QStringLiteral("检测完成")));
    // The cancelled run's workers move nothing of the new run's bar.
    QVERIFY(rises(window.progressLog.mid(restartAt), 0, int(urls.size())));
    QTRY_COMPARE(run.liveThreadCount(), 0);
}

void TestCheckRunOutage::shutdownIsPrompt_data()
{
    QTest::addColumn<bool>("inRequests");
    QTest::newRow("workers before their requests") << false;
    QTest::newRow("workers inside requests") << true;
}

void TestCheckRunOutage::shutdownIsPrompt()
{
    QFETCH(bool, inRequests);
    FakeWindow window;
    const QStringList urls = hangingUrls(100);
    window.fillUrls(urls);
    // On the heap, so that the run can be destroyed in mid-test while the window lives on.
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
    // Returns when the threads are gone, which is why their number is compared once below and not
    // polled. Workers may be waiting for the UI thread at this moment, so shutdown() has to
    // release them before it waits, or each side would wait for the other.
    run->shutdown();
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(run->liveThreadCount(), 0);
    QVERIFY(!run->isRunning());
    run.reset();
    // Events still queued get their turn after the run is destroyed; none of them may reach the
    // window.
    QTest::qWait(50);
    QCOMPARE(window.statusLog, statusBefore);
    QCOMPARE(window.progressLog.size(), progressBefore);
    // The tag stays at 1, unlike after a cancel: a shutdown sends the window no updates.
    QCOMPARE(window.tag, 1);
    QTRY_COMPARE(m_server.openConnections(), 0);
}

QTEST_GUILESS_MAIN(TestCheckRunOutage)
#include "TestCheckRunOutage.moc"
