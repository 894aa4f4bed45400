/*
 * Drives RowClient::get() with a URL and proxy settings, then compares two views of the same
 * attempt: the client's outcome, and the requests, connections and bytes that TestHttpServer
 * recorded. One server is started before the first case and shared by all of them; init() lets its
 * connections drain and clears its log, so counts start from zero for every row. Cases about
 * SOCKS5 or closed ports start a second server of their own. Several cases wait for real
 * time-outs, so the whole run is slow by design of what it measures.
 */
#include "TestHttpServer.h"
#include "checker/HostGate.h"
#include "checker/RowClient.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <thread>

// One attempt of the row client against the in-test server: outcomes, marks and their reasons,
// redirects, pages that say they are gone, browser headers, cookies, bodies left unread or read
// in part, time-outs, the overall limit and the queue at a busy host, cancellation, Retry-After
// and the proxy handshakes on the wire. Reasons are worked out in both wordings throughout, and
// no case may make Qt warn.
class TestRowClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test treats these two names specially: the first runs once before everything else, the
    // second before each row of each test.
    void initTestCase();
    void init();

    void outcome_data();
    void outcome();
    void urlForms_data();
    void urlForms();
    void requestLine();
    void rowClientKeepsCookiesNotConnections();
    void bodyIsNeverDownloaded_data();
    void bodyIsNeverDownloaded();
    void pageBodyIsReadOnlyInPart();
    void queueAtBusyHostIsNotTheAttemptsTime();
    void everyAttemptEnds_data();
    void everyAttemptEnds();
    void retryAfter_data();
    void retryAfter();
    void readTimeoutBoundsEachWaitNotTheTransfer();
    void unreachableHosts_data();
    void unreachableHosts();
    void cancelInterruptsWaitingRequest();
    void httpProxyGetsAbsoluteUrlAndCredentialsUpFront_data();
    void httpProxyGetsAbsoluteUrlAndCredentialsUpFront();
    void socksHandshake_data();
    void socksHandshake();
    void unusableProxyFailsWithoutConnecting_data();
    void unusableProxyFailsWithoutConnecting();
    void proxyFailuresAreTheProxys_data();
    void proxyFailuresAreTheProxys();

private:
    // The URL contains the server's port, so it is meaningful only once the server has started.
    QString url(const char* path) const { return QString::fromLatin1(m_server.url(path)); }

    TestHttpServer m_server;
};

// This runs before the _data slots as well, which urlForms_data() and everyAttemptEnds_data() rely
// on: they build rows from the running server's port. If the check fails here, Qt Test skips the
// remaining tests.
void TestRowClient::initTestCase()
{
    initHttpClient();
    QVERIFY(m_server.start());
}

void TestRowClient::init()
{
    // Reasons with an empty argument once printed "QString::arg: Argument missing".
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QString::arg")));
    // Connections of the previous case close on the server's threads a moment later.
    QTRY_COMPARE(m_server.openConnections(), 0);
    // Cleared only after the connections are gone; otherwise something recorded late by the
    // previous case would be counted in the next.
    m_server.clearLog();
}

namespace {

// Held as strings so that a failed QCOMPARE prints the marks themselves.
const QString Success = QStringLiteral("\u221A");
const QString Failure = QStringLiteral("\u00D7");
const QString Restricted = QStringLiteral("!");
const QString Suspect = QStringLiteral("?");

// There is no default label, so a compiler can point out a Mark that is added later and not
// handled; a value outside the listed ones would count as Failure.
QString markOf(const AttemptOutcome& outcome)
{
    switch (outcome.mark()) {
    case AttemptOutcome::Mark::Success:
        return Success;
    case AttemptOutcome::Mark::Restricted:
        return Restricted;
    case AttemptOutcome::Mark::Suspect:
        return Suspect;
    case AttemptOutcome::Mark::Failure:
        break;
    }
    return Failure;
}

// Every wording of the outcome, as the window and the files ask for them.
void wordAll(const AttemptOutcome& outcome)
{
    // The texts are thrown away: the four calls are made for the Qt warnings they might raise,
    // which init() turns into failures.
    for (const auto wording : {AttemptOutcome::Wording::File, AttemptOutcome::Wording::Shown}) {
        (void)outcome.text(wording);
        (void)outcome.brief(wording);
    }
}

} // namespace

// The path selects how the server behaves. The mark also fixes the expected return value of get(),
// so each row states the whole verdict.
void TestRowClient::outcome_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("mark");
    // Counted at the server, so every redirect hop that was really fetched adds one.
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("text"); // the tooltip; {final} stands for the server's URL

    QTest::newRow("200") << QByteArray("/status/200") << Success << 1 << "HTTP 200 Status";
    QTest::newRow("204") << QByteArray("/status/204") << Success << 1 << "HTTP 204 Status";
    QTest::newRow("304") << QByteArray("/status/304") << Failure << 1 << "HTTP 304 Status";
    QTest::newRow("404") << QByteArray("/status/404") << Failure << 1 << "HTTP 404 Status";
    QTest::newRow("410") << QByteArray("/status/410") << Failure << 1 << "HTTP 410 Status";
    QTest::newRow("500") << QByteArray("/status/500") << Failure << 1 << "HTTP 500 Status";
    // The 401, 403, 999 and 503 rows form a group of their own: the server answered but would not
    // show the page, so the mark is neither success nor failure.
    QTest::newRow("401 without credentials")
        << QByteArray("/auth") << Restricted << 1 << "需要登录（HTTP 401）";
    QTest::newRow("403") << QByteArray("/status/403") << Restricted << 1 << "拒绝自动访问（HTTP 403）";
    QTest::newRow("403 of a bot wall")
        << QByteArray("/bot-wall") << Restricted << 1 << "拒绝自动访问（HTTP 403）";
    QTest::newRow("999 to robots") << QByteArray("/status/999") << Restricted << 1
                                   << "拒绝自动访问（HTTP 999）";
    QTest::newRow("503 maintenance") << QByteArray("/unavailable/1") << Restricted << 1
                                     << "暂时不可用（HTTP 503）";
    // With nowhere to go, the redirect is judged by its own status.
    QTest::newRow("3xx without Location") << QByteArray("/status/302") << Failure << 1 << "HTTP 302 Status";
    QTest::newRow("304 with Location is not followed")
        << QByteArray("/not-modified-with-location") << Failure << 1 << "HTTP 304 Not Modified";
    // The number in the path counts down with every hop: 14 redirects from /redirect/14 to
    // /redirect/0 and the page itself make 15 requests.
    QTest::newRow("14 redirects, then 200")
        << QByteArray("/redirect/14") << Success << 15 << "HTTP 200 OK，最终网址 {final}/redirect/0";
    // Requests go out for 20 down to 6, which is 15. The redirect in the fifteenth answer is not
    // followed, so /redirect/6 is reported as the final address.
    QTest::newRow("15th redirect is one too many")
        << QByteArray("/redirect/20") << Failure << 15 << "重定向次数过多，最终网址 {final}/redirect/6";
    // A loop needs no detection of its own; the same limit on hops ends it.
    QTest::newRow("page redirecting to itself")
        << QByteArray("/loop") << Failure << 15 << "重定向次数过多，最终网址 {final}/loop";
    // The target is percent-encoded in the query. One request in all shows that the new address is
    // refused and not fetched.
    QTest::newRow("redirect to ftp") << QByteArray("/to?ftp%3A%2F%2F127.0.0.1%2Ffile") << Failure << 1
                                     << "跳转到非网页地址：ftp://127.0.0.1/file";
    QTest::newRow("interim 100 skipped") << QByteArray("/continue") << Success << 1 << "HTTP 200 OK";
    QTest::newRow("chunked body") << QByteArray("/chunked") << Success << 1 << "HTTP 200 OK";
    // This row and the next belong together: the same page answers 200 when the cookie from the
    // hop arrives and 403 when it does not.
    QTest::newRow("cookie of a redirect hop goes to the next hop")
        << QByteArray("/set-cookie-redirect") << Success << 2 << "HTTP 200 OK，最终网址 {final}/need-cookie";
    QTest::newRow("cookie never set")
        << QByteArray("/need-cookie") << Restricted << 1 << "拒绝自动访问（HTTP 403）";
    QTest::newRow("headers cut off") << QByteArray("/cut-headers") << Failure << 1 << "响应头不完整";
    QTest::newRow("429 never counts against the link")
        << QByteArray("/rate-limited") << Failure << 1 << "HTTP 429 Too Many Requests：网站限制了访问频率";

    // Pages that say they are gone, and pages that only look as if they might.
    QTest::newRow("not-found page served with 200")
        << QByteArray("/html/soft-404") << Failure << 1 << "页面不存在（软 404）";
    QTest::newRow("not-found page in Chinese")
        << QByteArray("/html/soft-404-zh") << Failure << 1 << "页面不存在（软 404）";
    // The telling words can be found only after the body has been decoded, so this row also covers
    // decompression.
    QTest::newRow("not-found page, deflate-encoded")
        << QByteArray("/deflate/soft-404") << Failure << 1 << "页面不存在（软 404）";
    QTest::newRow("domain for sale") << QByteArray("/html/parked") << Failure << 1 << "域名已停放或待售";
    QTest::newRow("domain for sale, in Chinese")
        << QByteArray("/html/parked-zh") << Failure << 1 << "域名已停放或待售";
    // Both requests succeed at the HTTP level; the doubt comes from a deep path ending at the
    // site's root.
    QTest::newRow("deep link sent to the home page") << QByteArray("/gone-home/2019/old-post") << Suspect << 2
                                                     << "可疑：深层链接被跳转到首页（最终网址 {final}/）";
    // The trap rows guard against false alarms: words about 404 errors, domains or "Not Found"
    // must not be enough to fail a page.
    QTest::newRow("trap: an article about 404 errors")
        << QByteArray("/html/about-404") << Success << 1 << "HTTP 200 OK";
    QTest::newRow("trap: a shop for domains")
        << QByteArray("/html/domain-shop") << Success << 1 << "HTTP 200 OK";
    QTest::newRow("trap: a title with Not Found in it")
        << QByteArray("/html/title-not-found") << Success << 1 << "HTTP 200 OK";
    // The counterpart of the Suspect row: the target is itself a deep page, so being redirected is
    // harmless.
    QTest::newRow("trap: deep link moved to another deep page")
        << QByteArray("/moved/2019-05-old-post") << Success << 2
        << "HTTP 200 OK，最终网址 {final}/html/2019-05-old-post";
    QTest::newRow("trap: deep link sent to a login page")
        << QByteArray("/members/deep") << Success << 2
        << "HTTP 200 OK，最终网址 {final}/login?next=/members/deep";
    QTest::newRow("trap: a plain page, deflate-encoded")
        << QByteArray("/deflate/plain") << Success << 1 << "HTTP 200 OK";
}

void TestRowClient::outcome()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, mark);
    QFETCH(int, requests);
    QFETCH(QString, text);

    RowClient client;
    // Only Success makes get() return true; Restricted and Suspect return false just like Failure.
    QCOMPARE(client.get(QString::fromLatin1(m_server.url(path)), {}), mark == Success);
    QCOMPARE(markOf(client.outcome()), mark);
    // The server's URL for an empty path ends without a slash, so {final}/loop becomes the full
    // address. The replacement changes the fetched copy of the text, not the table.
    QCOMPARE(client.outcome().text(),
             text.replace(QLatin1String("{final}"), QString::fromLatin1(m_server.url(""))));
    QCOMPARE(m_server.requests().size(), requests);
    wordAll(client.outcome());
}

// The text goes to get() exactly as written. Rows that name the server's own port with a scheme
// other than HTTP show that the scheme alone is decisive, since something would answer there.
void TestRowClient::urlForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QByteArray>("target");        // empty: no request may reach the server
    QTest::addColumn<QByteArray>("authorization"); // header sent with the last request

    const QString base = QStringLiteral("127.0.0.1:%1").arg(m_server.port());
    const QByteArray basic = "Basic " + QByteArray("user:secret").toBase64();

    QTest::newRow("upper-case scheme")
        << "HTTP://" + base + "/status/200" << true << QByteArray("/status/200") << QByteArray();
    QTest::newRow("other scheme with a port is not web")
        << "ftp://" + base + "/status/200" << false << QByteArray() << QByteArray();
    QTest::newRow("backslash ends the host as a browser reads it")
        << "http://" + base + "\\@127.0.0.2:" + QString::number(m_server.port()) + "/status/200" << true
        << "/@127.0.0.2:" + QByteArray::number(m_server.port()) + "/status/200" << QByteArray();
    // Blanks and control characters around the text are cut, and the tab and line breaks within it
    // are dropped: /sta, tus/2 and 00 join to /status/200.
    QTest::newRow("blanks around, tabs and line breaks inside")
        << " \u0001http://" + base + "/sta\ttus/2\r\n00 \n"
        << true << QByteArray("/status/200") << QByteArray();
    // /a/.. cancels out, the single dot vanishes, and %2e%2E counts as two dots and removes the
    // first status, leaving /b/status/200.
    QTest::newRow("dot segments resolved") << "http://" + base + "/a/../b/./status/%2e%2E/status/200" << true
                                           << QByteArray("/b/status/200") << QByteArray();
    QTest::newRow("other scheme without a port")
        << QStringLiteral("ftp://127.0.0.1/file") << false << QByteArray() << QByteArray();
    QTest::newRow("no scheme separator") << base + "/status/200" << false << QByteArray() << QByteArray();
    // U+4E2D becomes its UTF-8 bytes E4 B8 AD, each percent-escaped.
    QTest::newRow("blanks and non-ASCII in the path are escaped")
        << "http://" + base + "/a b/\u4E2D?q=\"x\"" << true << QByteArray("/a%20b/%E4%B8%AD?q=%22x%22")
        << QByteArray();
    QTest::newRow("fragment stays home")
        << "http://" + base + "/status/200#top" << true << QByteArray("/status/200") << QByteArray();
    QTest::newRow("URL credentials answer the 401")
        << "http://user:secret@" + base + "/auth" << true << QByteArray("/auth") << basic;
    QTest::newRow("wrong URL password")
        << "http://user:nope@" + base + "/auth" << false << QByteArray("/auth")
        << "Basic " + QByteArray("user:nope").toBase64();
    // %20 decodes to a blank, which counts as no password. As in the row without one, no
    // Authorization header may be sent at all.
    QTest::newRow("blank URL password is not used")
        << "http://user:%20@" + base + "/auth" << false << QByteArray("/auth") << QByteArray();
    QTest::newRow("user without password")
        << "http://user@" + base + "/auth" << false << QByteArray("/auth") << QByteArray();
}

void TestRowClient::urlForms()
{
    QFETCH(QString, text);
    QFETCH(bool, success);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, authorization);

    RowClient client;
    QCOMPARE(client.get(text, {}), success);
    const QList<TestHttpServer::Request> seen = m_server.requests();
    // Counting connections instead of requests also catches a client that connects and then sends
    // nothing.
    if (target.isEmpty()) {
        QCOMPARE(m_server.connectionCount(), 0);
        return;
    }
    QVERIFY(!seen.isEmpty());
    QCOMPARE(seen.first().target, target);
    // Taken from the last request because the credentials may follow only after a 401 has asked
    // for them, while the target is checked on the first.
    QCOMPARE(seen.last().headers.value("authorization"), authorization);
}

// Both variables point at port 1 of this machine, so a client that obeyed them would not reach the
// test server.
void TestRowClient::requestLine()
{
    // Proxies from the environment never take part; only the window's fields choose one.
    qputenv("http_proxy", "http://127.0.0.1:1");
    qputenv("ALL_PROXY", "socks5://127.0.0.1:1");
    RowClient client;
    const bool ok = client.get(url("/status/200"), {});
    // Removed before the first check: a failed check leaves the function at once, and the
    // variables would then stay set for the rest of the process.
    qunsetenv("http_proxy");
    qunsetenv("ALL_PROXY");
    QVERIFY2(ok, qPrintable(client.lastError()));

    // value(0) yields an empty Request if nothing arrived, so the checks below fail without
    // reading past the list.
    const TestHttpServer::Request request = m_server.requests().value(0);
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.version, QByteArray("HTTP/1.1"));
    QCOMPARE(request.headers.value("host"), "127.0.0.1:" + QByteArray::number(m_server.port()));
    // A current desktop Chrome opening a page, in Chinese first.
    const QByteArray agent = request.headers.value("user-agent");
    QVERIFY2(agent.startsWith("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36"), agent);
    // The major version stands between "Chrome/", seven characters long, and the next dot. It has
    // a lower bound and no exact value, so a newer one passes; text that is not a number converts
    // to 0 and fails.
    const qsizetype chrome = agent.indexOf("Chrome/");
    QVERIFY2(chrome > 0 && agent.mid(chrome + 7).split('.').value(0).toInt() >= 140, agent);
    QVERIFY(request.headers.value("accept").startsWith("text/html,application/xhtml+xml,"));
    QCOMPARE(request.headers.value("accept-language"), QByteArray("zh-CN,zh;q=0.9,en;q=0.8"));
    QCOMPARE(request.headers.value("sec-fetch-mode"), QByteArray("navigate"));
    QCOMPARE(request.headers.value("upgrade-insecure-requests"), QByteArray("1"));
    // Offered encodings are decoded: the deflate cases of outcome() read such a page.
    const QList<QByteArray> encodings = request.headers.value("accept-encoding").split(',');
    // Only the first two encodings are fixed; more may follow them.
    QVERIFY(encodings.size() >= 2);
    QCOMPARE(encodings.value(0).trimmed(), QByteArray("gzip"));
    QCOMPARE(encodings.value(1).trimmed(), QByteArray("deflate"));
}

void TestRowClient::rowClientKeepsCookiesNotConnections()
{
    {
        // The enclosing block ends this client's life, and the checks after the block depend on
        // that: first the connection closes, then a new client has to start without the cookie.
        RowClient row;
        QVERIFY(row.get(url("/set-cookie"), {}));
        QVERIFY(row.get(url("/need-cookie"), {}));
        QVERIFY(row.get(url("/status/200"), {}));
        // Short bodies are read to their end, so the attempts share one connection.
        QCOMPARE(m_server.connectionCount(), 1);
    }
    // It ends with the row.
    QTRY_COMPARE(m_server.openConnections(), 0);
    // The cookie does not outlive the row.
    RowClient nextRow;
    // The page that was readable above fails again, which shows that cookies belong to one client
    // and are not shared in the process.
    QVERIFY(!nextRow.get(url("/need-cookie"), {}));
}

// Reading either body to its end would overrun the time limit in the test, so both rows pass only
// if the answer is decided without it.
void TestRowClient::bodyIsNeverDownloaded_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("endless stream") << QByteArray("/endless");
    QTest::newRow("1 GB file") << QByteArray("/huge");
}

// Stopping early is checked from three sides: the time taken, the bytes that reached the client
// and the bytes the server managed to send.
void TestRowClient::bodyIsNeverDownloaded()
{
    QFETCH(QByteArray, path);
    RowClient client;
    QElapsedTimer timer;
    timer.start();
    QVERIFY2(client.get(url(path), {}), qPrintable(client.lastError()));
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    // The system takes in about twice the small receive window, far below the body.
    QVERIFY2(client.bytesReceived() < 256 * 1024, qPrintable(QString::number(client.bytesReceived())));
    // The server learns at once that nobody reads: it stops well short of its body.
    QTRY_COMPARE(m_server.openConnections(), 0);
    // Read only after the connection has closed, when the figure no longer grows. The bound is
    // looser than the client's 256 KB because data handed to the system's buffers counts as sent.
    QVERIFY2(m_server.bytesSent() < 16 * 1024 * 1024, qPrintable(QString::number(m_server.bytesSent())));
}

void TestRowClient::pageBodyIsReadOnlyInPart()
{
    // A page whose markup never says anything: read to the cap, then taken as it stands.
    RowClient client;
    QElapsedTimer timer;
    timer.start();
    QVERIFY2(client.get(url("/endless-html"), {}), qPrintable(client.lastError()));
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    // Exact equality: the reading stops at the cap itself, not at the end of whichever block
    // crosses it.
    QCOMPARE(client.bodyBytesRead(), qint64(PageJudge::MaxBodyBytes));
    // More may have arrived than was read. Two receive buffers and 4096 bytes are allowed on top
    // of the cap.
    QVERIFY2(client.bytesReceived() < PageJudge::MaxBodyBytes + 2 * RowClient::ReceiveBufferBytes + 4096,
             qPrintable(QString::number(client.bytesReceived())));

    // A page that speaks for itself is read to its end only when it takes that long.
    QVERIFY(client.get(url("/html/about-404"), {}));
    QVERIFY(client.bodyBytesRead() > 0);
    // No other body is read.
    for (const char* path : {"/status/404", "/endless", "/bot-wall", "/status/204"}) {
        // The result is ignored because these paths differ in success. As the same client has just
        // read a page, a count of 0 also shows that the figure starts afresh with every attempt.
        client.get(url(path), {});
        QCOMPARE(client.bodyBytesRead(), 0);
    }
}

void TestRowClient::queueAtBusyHostIsNotTheAttemptsTime()
{
    // Every slot of the host is taken for longer than the whole attempt may last: the attempt
    // waits its turn and is still decided by its request.
    HostGate gate;
    // The bare host without a port, the same one that url() names.
    const QByteArray host("127.0.0.1");
    // Takes every slot, so the client below cannot enter until the other thread leaves.
    for (int i = 0; i < HostGate::MaxInFlight; ++i)
        QVERIFY(gate.enter(host, {}));
    // The client is given a pointer to the gate, so the gate is declared first and outlives it.
    RowClient client({}, &gate);
    // If queueing counted, the attempt would end after 500 ms, a full second before the first slot
    // is freed at 1500 ms.
    client.setAttemptLimitMs(500);
    // get() blocks this thread while it queues, so the slots have to be given back from another
    // one.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        for (int i = 0; i < HostGate::MaxInFlight; ++i)
            gate.leave(host);
    });
    const bool ok = client.get(url("/delay/200"), {});
    // Joined before any check, since a failed check returns and destroying a thread that is still
    // joinable terminates the program.
    release.join();
    QVERIFY2(ok, qPrintable(client.lastError()));
    QCOMPARE(m_server.requests().size(), 1);
}

// Each row shortens one limit, or none for the TLS row, so that a different limit is the first to
// run out; the error column names which one. The /drip path appears twice with the limits swapped
// to show that the two are reported apart. In the TLS row the four letters of "http" are replaced
// by "https", which sends a handshake to the plain server's port.
void TestRowClient::everyAttemptEnds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<int>("headerLimitMs");
    QTest::addColumn<int>("error");

    // The limits are shortened here; the real ones are measured by quorvane-bench check.
    QTest::newRow("headers dripped a byte at a time")
        << url("/drip") << RowClient::AttemptLimitMs << 2000 << int(AttemptOutcome::Error::SlowHeaders);
    QTest::newRow("headers dripped, overall limit first")
        << url("/drip") << 2000 << RowClient::HeaderLimitMs << int(AttemptOutcome::Error::TotalTimeout);
    QTest::newRow("endless interim 100 Continue")
        << url("/continue-forever") << 3000 << RowClient::HeaderLimitMs
        << int(AttemptOutcome::Error::TotalTimeout);
    // A plain HTTP server never answers a TLS handshake; the connect time-out covers it.
    QTest::newRow("stalled TLS handshake")
        << QString(url("/")).replace(0, 4, QStringLiteral("https")) << RowClient::AttemptLimitMs
        << RowClient::HeaderLimitMs << int(AttemptOutcome::Error::ConnectTimeout);
}

void TestRowClient::everyAttemptEnds()
{
    QFETCH(QString, text);
    QFETCH(int, limitMs);
    QFETCH(int, headerLimitMs);
    QFETCH(int, error);

    RowClient client;
    client.setAttemptLimitMs(limitMs);
    client.setHeaderLimitMs(headerLimitMs);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!client.get(text, {}));
    // Taken straight after the attempt, so that the checks and wordings below do not add to it.
    const qint64 took = timer.elapsed();
    QCOMPARE(int(client.outcome().error), error);
    wordAll(client.outcome());
    // Whichever limit is smallest must be the one that ends the attempt. With a bound of 2000 the
    // time has to lie from 1900 to just under 3000 ms, so ending too early fails as well as ending
    // too late.
    const int bound = std::min({limitMs, headerLimitMs, RowClient::ConnectTimeoutMs});
    QVERIFY2(took >= bound - 100 && took < bound + 1000, qPrintable(QString::number(took)));
}

// The outcome carries milliseconds to wait. -1 stands for no usable wait, whether the header is
// absent, unreadable or asks for too long, and differs from 0, which means the wait is already
// over.
void TestRowClient::retryAfter_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("retryAfterMs");

    QTest::newRow("429 without Retry-After") << QByteArray("/rate-limited") << -1;
    QTest::newRow("429, 2 s") << QByteArray("/retry-after/2") << 2000;
    QTest::newRow("503, 30 s") << QByteArray("/unavailable/30") << 30000;
    // Together with the row above this marks the edge: 30 s is accepted and 31 s is not.
    QTest::newRow("429, 31 s is not waited for") << QByteArray("/retry-after/31") << -1;
    // The escaped blanks let a full HTTP date travel in the path. A moment already past gives 0
    // and not a negative number.
    QTest::newRow("date in the past")
        << QByteArray("/retry-after/Wed,%2021%20Oct%202015%2007:28:00%20GMT") << 0;
    QTest::newRow("unreadable") << QByteArray("/retry-after/soon") << -1;
}

void TestRowClient::retryAfter()
{
    QFETCH(QByteArray, path);
    QFETCH(int, retryAfterMs);
    RowClient client;
    QVERIFY(!client.get(url(path), {}));
    QCOMPARE(client.outcome().retryAfterMs, retryAfterMs);
}

// Three requests through one client: a late but accepted answer, a server that never answers, and
// an answer that trickles in. Together they take roughly 35 seconds.
void TestRowClient::readTimeoutBoundsEachWaitNotTheTransfer()
{
    RowClient client;
    QElapsedTimer timer;
    timer.start();
    // Slow is not dead: the first byte may take longer than the wait between later ones.
    QVERIFY2(client.get(url("/delay/8000"), {}), qPrintable(client.lastError()));
    timer.restart();
    QVERIFY(!client.get(url("/hang"), {}));
    // restart() returns the time since the last start and begins anew, so the measurement for
    // /slow starts here.
    const qint64 hung = timer.restart();
    QCOMPARE(client.outcome().error, AttemptOutcome::Error::NoResponse);
    // The text spells out 20 seconds, so a change to the first-byte time-out has to be made here
    // too.
    QCOMPARE(client.lastError(), QStringLiteral("等待响应超时（20 秒内没有响应）"));
    QVERIFY2(hung >= RowClient::FirstByteTimeoutMs - 100 && hung < RowClient::FirstByteTimeoutMs + 1500,
             qPrintable(QString::number(hung)));

    // Seven header lines a second apart: longer than the time-out in all, never silent that long.
    QVERIFY2(client.get(url("/slow"), {}), qPrintable(client.lastError()));
    // Seven pauses of a second come to about 7000 ms; 6500 leaves room for timer inaccuracy and
    // still proves that the client waited through them.
    QVERIFY(timer.elapsed() >= 6500);
}

void TestRowClient::unreachableHosts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");

    // A port that was just free: nothing listens there.
    TestHttpServer closed;
    QVERIFY(closed.start());
    // The port has to be read while the server runs; once it is stopped, a connection to that port
    // is refused.
    const quint16 port = closed.port();
    closed.stop();
    QTest::newRow("connection refused") << QStringLiteral("http://127.0.0.1:%1/").arg(port) << "连接被拒绝";
    // The top-level name .invalid is reserved and never resolves.
    QTest::newRow("name does not resolve") << QStringLiteral("http://no-such-host.invalid/") << "找不到域名";
}

void TestRowClient::unreachableHosts()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);
    RowClient client;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!client.get(text, {}));
    QCOMPARE(client.lastError(), reason);
    // Contrast with proxyFailuresAreTheProxys(), where a refused connection to a proxy must not be
    // classed this way.
    QVERIFY(client.outcome().silentFailure());
    // Both failures are reported when they happen and not waited out until the connect time-out.
    QVERIFY(timer.elapsed() < RowClient::ConnectTimeoutMs);
}

void TestRowClient::cancelInterruptsWaitingRequest()
{
    // Written by this thread and read by the client's callback during the attempt on the other,
    // hence atomic.
    std::atomic<bool> wanted{true};
    RowClient client([&] { return wanted.load(); });
    std::atomic<qint64> returnedAfter{-1};
    QElapsedTimer timer;
    timer.start();
    std::thread attempt([&] {
        client.get(url("/hang"), {});
        returnedAfter = timer.elapsed();
    });
    // Waits until the server has the request, so that the cancellation meets a client waiting for
    // an answer and not one that has yet to start.
    QTRY_COMPARE(m_server.requests().size(), 1);
    const qint64 cancelledAt = timer.elapsed();
    // The flag changes before the wake-up: a client woken first could still read true and go back
    // to waiting.
    wanted = false;
    client.wake();
    attempt.join();
    // Without the wake-up, /hang would hold the client until a time-out, far beyond 200 ms.
    QVERIFY2(returnedAfter - cancelledAt < 200, qPrintable(QString::number(returnedAfter - cancelledAt)));
}

void TestRowClient::httpProxyGetsAbsoluteUrlAndCredentialsUpFront_data()
{
    QTest::addColumn<bool>("credentials");
    QTest::addColumn<QByteArray>("proxyAuthorization");

    // The blank inside the password has to survive into the encoded credentials.
    QTest::newRow("with user") << true << "Basic " + QByteArray("proxyuser:pass word").toBase64();
    QTest::newRow("without user") << false << QByteArray();
}

// The test server plays the proxy here: it receives the request line and headers a real one would
// get.
void TestRowClient::httpProxyGetsAbsoluteUrlAndCredentialsUpFront()
{
    QFETCH(bool, credentials);
    QFETCH(QByteArray, proxyAuthorization);

    ProxySettings proxy;
    proxy.type = ProxySettings::Type::Http;
    proxy.host = QStringLiteral("127.0.0.1");
    proxy.port = m_server.port();
    proxy.useCredentials = credentials;
    proxy.user = QStringLiteral("proxyuser");
    proxy.password = QStringLiteral("pass word");

    RowClient client;
    // The .invalid name cannot be resolved, so success shows that the client leaves the name to
    // the proxy.
    QVERIFY(client.get(QStringLiteral("http://www.example.invalid/page?x=1"), proxy));
    const QList<TestHttpServer::Request> seen = m_server.requests();
    // A single request means the credentials went along at once, without a refusal from the proxy
    // first.
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].target, QByteArray("http://www.example.invalid/page?x=1"));
    QCOMPARE(seen[0].headers.value("proxy-authorization"), proxyAuthorization);
}

void TestRowClient::socksHandshake_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("proxyUser"); // what the proxy demands; empty: no authentication
    QTest::addColumn<QString>("user");         // what the client offers; empty: no credentials
    QTest::addColumn<bool>("success");
    // The SOCKS5 address types: 1 for IPv4, 3 for a domain name, 4 for IPv6. 0 is expected where
    // the handshake ends before any address is sent.
    QTest::addColumn<int>("addressType");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("sentUser");

    // SOCKS5 gives the length of a user name in one byte, so 255 is the most it can carry; the row
    // below expects these 300 letters to be cut to that.
    const QString longUser = QString(300, QLatin1Char('u'));
    QTest::newRow("IPv4 target by address")
        << QStringLiteral("http://127.0.0.1:8080/") << QByteArray() << QString() << true << 1
        << QByteArray("127.0.0.1") << QByteArray();
    QTest::newRow("named target resolved by the proxy")
        << QStringLiteral("http://www.example.invalid/") << QByteArray() << QString() << true << 3
        << QByteArray("www.example.invalid") << QByteArray();
    // The host stays empty because the test does not compare it for IPv6.
    QTest::newRow("IPv6 target by address") << QStringLiteral("http://[::1]:8080/") << QByteArray()
                                            << QString() << true << 4 << QByteArray() << QByteArray();
    QTest::newRow("user and password") << QStringLiteral("http://www.example.invalid/")
                                       << QByteArray("socksuser") << QStringLiteral("socksuser") << true << 3
                                       << QByteArray("www.example.invalid") << QByteArray("socksuser");
    QTest::newRow("user name cut to 255 bytes")
        << QStringLiteral("http://127.0.0.1/") << QByteArray(255, 'u') << longUser << true << 1
        << QByteArray("127.0.0.1") << QByteArray(255, 'u');
    // The user name reaches the proxy before it is refused, so sentUser is filled although no
    // address follows.
    QTest::newRow("user refused") << QStringLiteral("http://127.0.0.1/") << QByteArray("someone")
                                  << QStringLiteral("socksuser") << false << 0 << QByteArray()
                                  << QByteArray("socksuser");
    // Nothing but "no authentication" can be offered, so the exchange ends before a user name is
    // sent.
    QTest::newRow("proxy demands a user, client has none")
        << QStringLiteral("http://127.0.0.1/") << QByteArray("socksuser") << QString() << false << 0
        << QByteArray() << QByteArray();
}

void TestRowClient::socksHandshake()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, proxyUser);
    QFETCH(QString, user);
    QFETCH(bool, success);
    QFETCH(int, addressType);
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, sentUser);

    // A server of its own for each row, since the user it demands differs and is set before it
    // starts.
    TestHttpServer socks;
    socks.setSocks(true, proxyUser, "pw");
    QVERIFY(socks.start());
    ProxySettings proxy;
    proxy.type = ProxySettings::Type::Socks5;
    proxy.host = QStringLiteral("127.0.0.1");
    proxy.port = socks.port();
    proxy.useCredentials = !user.isEmpty();
    proxy.user = user;
    proxy.password = QStringLiteral("pw");

    RowClient client;
    QCOMPARE(client.get(target, proxy), success);
    // A refusing proxy logs the handshake just after it has answered.
    QTRY_COMPARE(socks.handshakes().size(), 1);
    // A local copy of the list, which the reference below points into.
    const QList<TestHttpServer::SocksHandshake> handshakes = socks.handshakes();
    const TestHttpServer::SocksHandshake& handshake = handshakes.first();
    // The client lists the methods it supports as bytes: 0 for no authentication, 2 for user name
    // and password.
    QVERIFY(handshake.methods.contains(user.isEmpty() ? '\0' : '\2'));
    // Without a user exactly one method may be offered. With one, the check above only asks that
    // method 2 is among them.
    if (user.isEmpty())
        QCOMPARE(handshake.methods, QByteArray(1, '\0'));
    QCOMPARE(handshake.user, sentUser);
    QCOMPARE(handshake.addressType, addressType);
    if (addressType != 4)
        QCOMPARE(handshake.host, host);
    // The proxy itself answers the request sent through it, so the targets in the table need not
    // exist.
    if (success)
        QCOMPARE(socks.requests().size(), 1);
}

// Settings that ProxySettings::fromFields() can let through, such as an empty SOCKS5 host or a
// port beyond 65535, have to be stopped by the client itself.
void TestRowClient::unusableProxyFailsWithoutConnecting_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    QTest::newRow("SOCKS5 with a blank host") << int(ProxySettings::Type::Socks5) << QString() << 1080;
    QTest::newRow("port 0") << int(ProxySettings::Type::Http) << QStringLiteral("127.0.0.1") << 0;
    QTest::newRow("port above 65535")
        << int(ProxySettings::Type::Socks5) << QStringLiteral("127.0.0.1") << 65536;
    QTest::newRow("host that is a URL")
        << int(ProxySettings::Type::Http) << QStringLiteral("http://127.0.0.1") << 8080;
}

void TestRowClient::unusableProxyFailsWithoutConnecting()
{
    QFETCH(int, type);
    QFETCH(QString, host);
    QFETCH(int, port);

    ProxySettings proxy;
    proxy.type = ProxySettings::Type(type);
    proxy.host = host;
    proxy.port = port;
    RowClient client;
    QVERIFY(!client.get(url("/status/200"), proxy));
    // The target is the test server, so a client that fell back to a direct connection would be
    // counted here.
    QCOMPARE(m_server.connectionCount(), 0);
    QVERIFY(client.outcome().proxyFailure());
    wordAll(client.outcome());
}

// The .test name is reserved and has no real host behind it, and each failure arises at the proxy
// before the target matters.
void TestRowClient::proxyFailuresAreTheProxys_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("socksUser"); // the in-test SOCKS5 proxy's user; empty: no proxy listens
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("proxyFailure");

    QTest::newRow("HTTP proxy at a closed port")
        << int(ProxySettings::Type::Http) << QByteArray() << QString()
        << QStringLiteral("http://example.test/") << true;
    QTest::newRow("SOCKS5 proxy at a closed port")
        << int(ProxySettings::Type::Socks5) << QByteArray() << QString()
        << QStringLiteral("http://example.test/") << true;
    QTest::newRow("SOCKS5 proxy refuses the user")
        << int(ProxySettings::Type::Socks5) << QByteArray("right") << QStringLiteral("wrong")
        << QStringLiteral("http://example.test/") << true;
}

void TestRowClient::proxyFailuresAreTheProxys()
{
    QFETCH(int, type);
    QFETCH(QByteArray, socksUser);
    QFETCH(QString, user);
    QFETCH(QString, target);
    QFETCH(bool, proxyFailure);

    TestHttpServer socks;
    quint16 port;
    // Starting and stopping the server yields a port at which nothing listens any more; the other
    // branch leaves a proxy running that demands a different user.
    if (socksUser.isEmpty()) {
        QVERIFY(socks.start());
        port = socks.port();
        socks.stop();
    } else {
        socks.setSocks(true, socksUser, "secret");
        QVERIFY(socks.start());
        port = socks.port();
    }
    ProxySettings proxy;
    proxy.type = ProxySettings::Type(type);
    proxy.host = QStringLiteral("127.0.0.1");
    proxy.port = port;
    proxy.useCredentials = !user.isEmpty();
    proxy.user = user;
    proxy.password = QStringLiteral("secret");
    RowClient client;
    QVERIFY(!client.get(target, proxy));
    QCOMPARE(client.outcome().proxyFailure(), proxyFailure);
    // The reason has to name the proxy's address and port, so that the failure is not taken for
    // one of the target's.
    QVERIFY2(client.lastError().contains(QStringLiteral("127.0.0.1:%1").arg(port)),
             qPrintable(client.lastError()));
    // The same refused connection counts as a silent failure when the target refuses it, as
    // unreachableHosts() checks; from a proxy it says nothing about the link.
    QVERIFY(!client.outcome().silentFailure());
    wordAll(client.outcome());
}

QTEST_GUILESS_MAIN(TestRowClient)
#include "TestRowClient.moc"
