/*
 * Fetches scripted redirects from the local test server and checks when they are reported as a
 * permanent move. oneAttempt makes a single request chain with RowClient and compares its outcome,
 * while wholeRun drives a CheckRun over a grid of links and reads the result back from the notes,
 * the CSV report and the tooltips. The server's paths script the answers, so nested /hop paths
 * spell out a whole chain. One server is started for the test object and shared by the tests, with
 * awaitClosedConnections called in between.
 */
#include "CheckRunFixture.h"
#include "checker/CheckReport.h"

#include <QSignalSpy>
#include <QtTest>

// Links that moved for good: an attempt learns it from the redirects it follows anyway, and a
// run calls a link moved only when every attempt found the page there through permanent
// redirects alone, at one and the same other URL.
class TestMovedLinks : public QObject, private CheckRunFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test calls this before every data row, not just once for each test function.
    void init();

    void oneAttempt_data();
    void oneAttempt();
    void wholeRun();
};

void TestMovedLinks::initTestCase()
{
    startServer();
}

void TestMovedLinks::init()
{
    awaitClosedConnections();
}

void TestMovedLinks::oneAttempt_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QByteArray>("movedTo"); // a path of the server; empty: not moved
    // Counts the first request too: /hop/301?/hop/301?/html/new-place is asked for, then
    // /hop/301?/html/new-place, then /html/new-place, which makes 3.
    QTest::addColumn<int>("requests");

    QTest::newRow("301, 301, then the page")
        << QByteArray("/hop/301?/hop/301?/html/new-place") << true << QByteArray("/html/new-place") << 3;
    QTest::newRow("308, then the page")
        << QByteArray("/hop/308?/html/p") << true << QByteArray("/html/p") << 2;
    // A single temporary redirect cancels the move, whether it comes after the permanent one, as
    // here, or before it, as in the next row.
    QTest::newRow("301, then 302 on the way")
        << QByteArray("/hop/301?/hop/302?/html/p") << true << QByteArray() << 3;
    QTest::newRow("302 first, then 301")
        << QByteArray("/hop/302?/hop/301?/html/p") << true << QByteArray() << 3;
    QTest::newRow("303 on the way") << QByteArray("/hop/301?/hop/303?/html/p") << true << QByteArray() << 3;
    QTest::newRow("307 on the way") << QByteArray("/hop/308?/hop/307?/html/p") << true << QByteArray() << 3;
    QTest::newRow("no redirect") << QByteArray("/html/p") << true << QByteArray() << 1;
    // The third request is for the root, which answers 200. The attempt still fails, because a
    // deep path ended on the home page.
    QTest::newRow("deep link sent to the home page by 301s")
        << QByteArray("/hop/301?/gone-home/2019/old-post") << false << QByteArray() << 3;
    QTest::newRow("301 to a page that is gone")
        << QByteArray("/hop/301?/status/404") << false << QByteArray() << 2;
    // The client gives up after 15 requests, so a different redirect limit has to be carried over
    // to this row.
    QTest::newRow("301 to itself, without end") << QByteArray("/hop/301") << false << QByteArray() << 15;
    // The page finally comes from the very address that was asked for, so there is no other URL to
    // report.
    QTest::newRow("301 to itself, then the page") << QByteArray("/self-once/a") << true << QByteArray() << 2;
    // Permanent redirects to places that are no new home of the page.
    QTest::newRow("301 to a sign-in page") << QByteArray("/hop/301?/html/login") << true << QByteArray() << 2;
    QTest::newRow("301 to a search for the page")
        << QByteArray("/hop/301?/html/search?q=old-page") << true << QByteArray() << 2;
    QTest::newRow("301 to a page that carries the old address back")
        << QByteArray("/hop/301?/html/gate?next=/hop/301") << true << QByteArray() << 2;
    // Look-alikes that did move.
    QTest::newRow("301 to a blog post")
        << QByteArray("/hop/301?/html/blog/new-post") << true << QByteArray("/html/blog/new-post") << 2;
    QTest::newRow("301 to a catalog page")
        << QByteArray("/hop/301?/html/catalog") << true << QByteArray("/html/catalog") << 2;
    QTest::newRow("301 to a page chosen by its query")
        << QByteArray("/hop/301?/html/p?id=3") << true << QByteArray("/html/p?id=3") << 2;
    QTest::newRow("301 to a page about logins") << QByteArray("/hop/301?/html/articles/login-tips") << true
                                                << QByteArray("/html/articles/login-tips") << 2;
}

void TestMovedLinks::oneAttempt()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, success);
    QFETCH(QByteArray, movedTo);
    QFETCH(int, requests);

    RowClient client;
    QCOMPARE(client.get(url(path), {}), success);
    QCOMPARE(client.outcome().movedTo, movedTo.isEmpty() ? QString() : url(movedTo));
    // This is the size of the whole log, so requests left over from an earlier row would break the
    // count.
    QCOMPARE(m_server.requests().size(), requests);
}

void TestMovedLinks::wholeRun()
{
    // Each row answers its attempts as the paths in turn.
    const struct
    {
        const char* name;
        QByteArray paths;
        QByteArray movedTo; // empty: not moved
    } rows[] = {
        {"moved every time", "/hop/301?/html/a", "/html/a"},
        {"moved by 308 every time", "/hop/308?/html/b", "/html/b"},
        {"a temporary redirect once", "/hop/301?/html/c,/hop/302?/html/c,/hop/301?/html/c", ""},
        {"moved elsewhere once", "/hop/301?/html/d,/hop/301?/html/e,/hop/301?/html/d", ""},
        {"the old page once", "/hop/301?/html/f,/html/g,/hop/301?/html/f", ""},
        {"kept out once", "/hop/301?/html/h,/status/403,/hop/301?/html/h", ""},
        {"gone once", "/hop/301?/html/i,/status/404,/hop/301?/html/i", ""},
    };
    QStringList urls;
    int address = 0;
    // Link 0 uses address 0, link 1 address 1 and so on, so the server needs at least as many
    // addresses as there are rows.
    for (const auto& row : rows)
        urls << url("/cycle?" + row.paths, address++);
    FakeWindow window;
    window.fillUrls(urls);
    CheckRun run(window.session);
    window.attach(run);
    run.setAttemptPauseMs(0);
    // The spy has to exist before the click. wait() then runs the event loop until the signal
    // comes or 30 seconds have passed.
    QSignalSpy completed(&run, &CheckRun::runCompleted);
    window.click(run);
    QVERIFY(completed.wait(30000));

    const std::vector<CheckReport::Row> report = window.grid.reportRows();
    const QStringList lines = QString::fromUtf8(CheckReport::csv(report)).split(QStringLiteral("\r\n"));
    QVERIFY(lines.first().endsWith(QStringLiteral(",最终网址,新网址")));
    for (int i = 0; i < int(std::size(rows)); ++i) {
        const auto& expect = rows[i];
        const int row = i + 1;
        const QString movedTo = expect.movedTo.isEmpty() ? QString() : url(expect.movedTo, i);
        const CheckNotes* notes = window.grid.checkNotes(row);
        QVERIFY2(notes && notes->movedTo == movedTo, expect.name);
        // The report's last column, and a line on every mark's tooltip.
        QVERIFY2(lines.value(row).endsWith(QLatin1Char(',') + movedTo), expect.name);
        // For a link that has not moved this is the bare label, and the tooltip must not end with
        // it.
        const QString line = QStringLiteral("\n已永久迁移到 ") + movedTo;
        for (int attempt = 1; attempt <= 3; ++attempt)
            QVERIFY2(window.tooltip(row, attempt).endsWith(line) == !movedTo.isEmpty(), expect.name);
    }
    // A link given its new URL has moved no more, and its verdict stands.
    QVERIFY(window.session.setUrl(window.grid.rowId(1), url("/html/a", 0)));
    QCOMPARE(window.verdict(1), QStringLiteral("有效"));
    QVERIFY(!window.tooltip(1, 1).contains(QStringLiteral("已永久迁移到")));
    // The cell now holds the address the link had moved to, so no new URL is left to suggest.
    QCOMPARE(newUrlOf(window.grid.checkNotes(1), window.grid.cell(LinkGridModel::UrlColumn, 1)), QString());
}

QTEST_GUILESS_MAIN(TestMovedLinks)
#include "TestMovedLinks.moc"
