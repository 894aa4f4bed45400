/*
 * Checks what RowClient reports over TLS and through proxies, using servers that live for the
 * whole run. initTestCase brings up the origin, then the certificates, then the servers whose
 * configuration depends on both, and leaves in each problem string either nothing or the reason a
 * server is absent. The _data functions turn the ports picked there into rows of URLs and expected
 * results, and each test function makes a fresh client, does one get and compares the outcome. A
 * program that is not installed only skips its tests, while any other start failure fails
 * initTestCase.
 */
#include "LocalServers.h"
#include "TestHttpServer.h"
#include "checker/ProxySettings.h"
#include "checker/RowClient.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Lets ProxyFields travel through a QVariant-style test table, which addColumn and QFETCH in the
// proxy tests need for a type of our own.
Q_DECLARE_METATYPE(ProxyFields)

namespace {

// Every wording of the outcome, as the mark's tooltip and the files ask for them.
void wordAll(const AttemptOutcome& outcome)
{
    // The texts are thrown away on purpose: building them is the check, because init() makes a
    // "QString::arg" warning raised here fail the running test.
    for (const auto wording : {AttemptOutcome::Wording::File, AttemptOutcome::Wording::Shown}) {
        (void)outcome.text(wording);
        (void)outcome.brief(wording);
    }
}

} // namespace

// The row client against real peers: nginx serving HTTPS with certificates made here, tinyproxy
// as an HTTP proxy with Basic authentication, microsocks as a SOCKS5 proxy with and without a
// user. Every server listens on 127.0.0.1 only and is stopped at the end.
class TestTlsAndProxies : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    // Qt Test finds these slots by name: a function runs once for each row that the slot with the
    // same name plus _data adds, so both must be renamed together.
    void https_data();
    void https();
    void httpToHttps_data();
    void httpToHttps();
    void httpProxy_data();
    void httpProxy();
    void socksProxy_data();
    void socksProxy();

private:
    bool startNginx(QString* error);
    bool startTinyproxy(QString* error);
    bool startMicrosocks(QString* error);
    QString httpsUrl(quint16 port, const char* path = "/") const
    {
        // The path goes in with the last arg(), after the port, so a percent sign inside it is
        // never taken for a place marker.
        return QStringLiteral("https://127.0.0.1:%1%2").arg(port).arg(QLatin1String(path));
    }
    QString httpUrl(const char* path) const { return QString::fromLatin1(m_origin.url(path)); }

    // Holds the certificates, configurations, logs and pid files. Declared before the LocalServer
    // members, it is destroyed after them, so the directory outlives the objects whose servers use
    // it.
    QTemporaryDir m_dir;
    TestCertificates m_certs;
    TestHttpServer m_origin;
    // Null when the variable was not set at all, which cleanupTestCase uses to choose between
    // removing and restoring it.
    QByteArray m_savedCertFile;

    LocalServer m_nginx;
    // Empty means nginx started. The https tests skip on any text here, and the proxy tests use it
    // to leave out their https rows.
    QString m_nginxProblem;
    // Filled by startNginx before it writes the configuration. They stay 0 when nginx is not
    // installed, so no row may be built from them in that case.
    quint16 m_good = 0, m_wrongHost = 0, m_selfSigned = 0, m_tls13Only = 0;
    quint16 m_plain = 0; // plain HTTP, sending every page to its https:// twin

    LocalServer m_tinyproxy;
    QString m_tinyproxyProblem;
    quint16 m_tinyproxyPort = 0;

    // Two processes share one problem string: if either fails to start, all SOCKS tests count as
    // unavailable.
    LocalServer m_socksOpen, m_socksAuth;
    QString m_socksProblem;
    quint16 m_socksOpenPort = 0, m_socksAuthPort = 0;
};

void TestTlsAndProxies::initTestCase()
{
    initHttpClient();
    QVERIFY(m_dir.isValid());
    // The origin has to be listening before startNginx, which writes m_origin.port() into the
    // /to-http redirect.
    QVERIFY(m_origin.start());
    QString error;
    QVERIFY2(m_certs.make(m_dir.path(), &error), qPrintable(error));
    // The row client trusts what the environment names, as OpenSSL's own tools do.
    m_savedCertFile = qgetenv("SSL_CERT_FILE");
    qputenv("SSL_CERT_FILE", QFile::encodeName(m_certs.caFile));

    // The "skip:" prefix separates a program that is not installed from one that would not run.
    // The first keeps its text for the tests to skip with; the second fails here, so a broken
    // configuration cannot pass as a skipped test.
    if (!startNginx(&m_nginxProblem) && !m_nginxProblem.startsWith(QLatin1String("skip:")))
        QFAIL(qPrintable(m_nginxProblem));
    if (!startTinyproxy(&m_tinyproxyProblem) && !m_tinyproxyProblem.startsWith(QLatin1String("skip:")))
        QFAIL(qPrintable(m_tinyproxyProblem));
    if (!startMicrosocks(&m_socksProblem) && !m_socksProblem.startsWith(QLatin1String("skip:")))
        QFAIL(qPrintable(m_socksProblem));
}

void TestTlsAndProxies::cleanupTestCase()
{
    m_nginx.stop();
    m_tinyproxy.stop();
    m_socksOpen.stop();
    m_socksAuth.stop();
    m_origin.stop();
    // Setting an empty value instead of unsetting would leave the variable present where it was
    // absent before.
    if (m_savedCertFile.isNull())
        qunsetenv("SSL_CERT_FILE");
    else
        qputenv("SSL_CERT_FILE", m_savedCertFile);
}

// Writes one configuration with five listeners, four TLS and one plain, and runs nginx on it.
// Returns false with *error filled on failure; on success *error is left untouched, so the
// caller's string stays empty.
bool TestTlsAndProxies::startNginx(QString* error)
{
    const QString nginx = findServerProgram(QStringLiteral("nginx"));
    if (nginx.isEmpty()) {
        *error = QStringLiteral("skip: nginx is not installed");
        return false;
    }
    m_good = freeLocalPort();
    m_wrongHost = freeLocalPort();
    m_selfSigned = freeLocalPort();
    m_tls13Only = freeLocalPort();
    m_plain = freeLocalPort();
    const QByteArray dir = QFile::encodeName(m_dir.path());
    // Builds one TLS listener; the callers vary only port, certificate and protocols. The exact
    // "location =" entries win over "location /", which answers 200 to any other path. /tls checks
    // the protocol from the server's side: "TLSv1.3" matches the pattern and gives 200, while an
    // older protocol gives 426 and fails the row that expects success.
    auto server = [&](quint16 port, const QString& cert, const QString& key, const QByteArray& protocols) {
        return "  server {\n    listen 127.0.0.1:" + QByteArray::number(port) +
               " ssl;\n    ssl_certificate " + QFile::encodeName(cert) + ";\n    ssl_certificate_key " +
               QFile::encodeName(key) + ";\n    ssl_protocols " + protocols +
               ";\n"
               "    location = /tls { if ($ssl_protocol ~ \"^TLSv1\\.[23]$\") { return 200 \"ok\"; } return "
               "426; }\n"
               "    location = /to-http { return 302 http://127.0.0.1:" +
               QByteArray::number(m_origin.port()) +
               "/status/200; }\n"
               "    location = /missing { return 404; }\n"
               "    location / { return 200 \"ok\"; }\n  }\n";
    };
    // With no daemon and no master process, the process started below is itself the one that
    // serves, so stopping it leaves no worker behind.
    QByteArray config = "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + dir +
                        "/nginx.pid;\n"
                        "error_log " +
                        dir +
                        "/nginx-error.log warn;\nevents { worker_connections 256; }\nhttp {\n"
                        "  access_log off;\n";
    // Moves nginx's scratch directories under m_dir, since the built-in locations may not be
    // writable for an ordinary user. For example, "proxy" becomes "proxy_temp_path
    // <dir>/nginx-proxy;".
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        config += "  " + QByteArray(temp) + "_temp_path " + dir + "/nginx-" + temp + ";\n";
    config += server(m_good, m_certs.goodCert, m_certs.goodKey, "TLSv1.2 TLSv1.3");
    config += server(m_wrongHost, m_certs.wrongHostCert, m_certs.wrongHostKey, "TLSv1.2 TLSv1.3");
    config += server(m_selfSigned, m_certs.selfSignedCert, m_certs.selfSignedKey, "TLSv1.2 TLSv1.3");
    // Uses the same certificate as m_good, so a failure on this port alone points to the protocol
    // version.
    config += server(m_tls13Only, m_certs.goodCert, m_certs.goodKey, "TLSv1.3");
    // $request_uri keeps the path as the client sent it: /docs/page.html on m_plain leads to the
    // same path on m_good, where "location /" answers 200. Only the status differs, 302 below
    // /for-now/ and 301 elsewhere.
    const QByteArray twin = "https://127.0.0.1:" + QByteArray::number(m_good) + "$request_uri";
    config += "  server {\n    listen 127.0.0.1:" + QByteArray::number(m_plain) +
              ";\n    location /for-now/ { return 302 " + twin + "; }\n    location / { return 301 " + twin +
              "; }\n  }\n";
    config += "}\n";
    const QString configPath = m_dir.filePath(QStringLiteral("nginx.conf"));
    QFile file(configPath);
    // A short write counts as a failure too, since nginx would otherwise read a truncated
    // configuration.
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size()) {
        *error = QStringLiteral("cannot write ") + configPath;
        return false;
    }
    // Flushes the buffered text to disk before nginx opens the file.
    file.close();
    // -e names the error log on the command line because nginx opens one before it has read the
    // configuration, and the built-in path may not be writable.
    const bool ok =
        m_nginx.start(nginx,
                      {QStringLiteral("-p"), m_dir.path(), QStringLiteral("-e"),
                       m_dir.filePath(QStringLiteral("nginx-error.log")), QStringLiteral("-c"), configPath},
                      {m_good, m_wrongHost, m_selfSigned, m_tls13Only, m_plain});
    if (!ok)
        *error = m_nginx.error();
    return ok;
}

// Follows the same contract as startNginx: false with *error filled, or true with *error
// untouched.
bool TestTlsAndProxies::startTinyproxy(QString* error)
{
    const QString tinyproxy = findServerProgram(QStringLiteral("tinyproxy"));
    if (tinyproxy.isEmpty()) {
        *error = QStringLiteral("skip: tinyproxy is not installed");
        return false;
    }
    m_tinyproxyPort = freeLocalPort();
    const QByteArray dir = QFile::encodeName(m_dir.path());
    // The BasicAuth pair must match the user and password in httpProxy_data, or the rows that
    // expect success are turned down.
    const QByteArray config = "Port " + QByteArray::number(m_tinyproxyPort) +
                              "\nListen 127.0.0.1\nTimeout 30\nMaxClients 100\nAllow 127.0.0.1\n"
                              "LogLevel Warning\nLogFile \"" +
                              dir + "/tinyproxy.log\"\nPidFile \"" + dir +
                              "/tinyproxy.pid\"\nBasicAuth proxyuser proxypass\nDisableViaHeader Yes\n";
    const QString configPath = m_dir.filePath(QStringLiteral("tinyproxy.conf"));
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size()) {
        *error = QStringLiteral("cannot write ") + configPath;
        return false;
    }
    file.close();
    // -d keeps tinyproxy in the foreground, so the started process is the proxy itself.
    const bool ok = m_tinyproxy.start(tinyproxy, {QStringLiteral("-d"), QStringLiteral("-c"), configPath},
                                      {m_tinyproxyPort});
    if (!ok)
        *error = m_tinyproxy.error();
    return ok;
}

// Needs no configuration file, as microsocks takes its settings from the command line. One process
// runs without authentication and one demands a user. If the second fails, the first keeps running
// until cleanupTestCase stops it.
bool TestTlsAndProxies::startMicrosocks(QString* error)
{
    const QString microsocks = findServerProgram(QStringLiteral("microsocks"));
    if (microsocks.isEmpty()) {
        *error = QStringLiteral("skip: microsocks is not installed");
        return false;
    }
    m_socksOpenPort = freeLocalPort();
    m_socksAuthPort = freeLocalPort();
    // Ends with -p, so whatever is appended must begin with the port number.
    const QStringList common = {QStringLiteral("-i"), QStringLiteral("127.0.0.1"), QStringLiteral("-p")};
    if (!m_socksOpen.start(microsocks, common + QStringList{QString::number(m_socksOpenPort)},
                           {m_socksOpenPort})) {
        *error = m_socksOpen.error();
        return false;
    }
    // The same user and password appear in socksProxy_data and have to change together with these.
    const QStringList auth = {QString::number(m_socksAuthPort), QStringLiteral("-u"),
                              QStringLiteral("sockuser"), QStringLiteral("-P"), QStringLiteral("sockpass")};
    if (!m_socksAuth.start(microsocks, common + auth, {m_socksAuthPort})) {
        *error = m_socksAuth.error();
        return false;
    }
    return true;
}

// Runs before each row. The pattern has to be set here and not in initTestCase, because Qt Test
// forgets it when a test function ends.
void TestTlsAndProxies::init()
{
    // TLS and proxy reasons with an empty argument once printed "QString::arg: Argument missing".
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QString::arg")));
}

void TestTlsAndProxies::https_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("reason"); // the start of the outcome's text
    // Without nginx there are no ports to build URLs from, so the table stays empty and https()
    // skips.
    if (!m_nginxProblem.isEmpty())
        return;

    QTest::newRow("certificate verified, TLS 1.2 or newer negotiated")
        << httpsUrl(m_good, "/tls") << true << "HTTP 200";
    QTest::newRow("upper-case scheme")
        << httpsUrl(m_good).replace(0, 5, QStringLiteral("HTTPS")) << true << "HTTP 200";
    QTest::newRow("404 over TLS") << httpsUrl(m_good, "/missing") << false << "HTTP 404 Not Found";
    // The last answer comes from m_origin over plain HTTP, so the row passes only if the client
    // follows a redirect that leaves TLS.
    QTest::newRow("redirect from https to http") << httpsUrl(m_good, "/to-http") << true << "HTTP 200";
    // The expected texts are the client's own wording and are decoded as UTF-8, so this source has
    // to stay in that encoding.
    QTest::newRow("certificate for another host name")
        << httpsUrl(m_wrongHost) << false << "TLS 失败：证书与域名不符";
    QTest::newRow("self-signed certificate")
        << httpsUrl(m_selfSigned) << false << "TLS 失败：证书是自签名的，不受信任";
    QTest::newRow("server speaks TLS 1.3 only") << httpsUrl(m_tls13Only) << true << "HTTP 200";
}

void TestTlsAndProxies::https()
{
    // Comes before QFETCH, because with an empty table there is no row to fetch from.
    if (!m_nginxProblem.isEmpty())
        QSKIP(qPrintable(m_nginxProblem));
    QFETCH(QString, url);
    QFETCH(bool, success);
    QFETCH(QString, reason);

    RowClient client;
    // Compares with the expected flag, so a bad certificate that is accepted fails the test just
    // as a good one that is refused.
    QVERIFY2(client.get(url, {}) == success, qPrintable(client.lastError()));
    QVERIFY2(client.outcome().text().startsWith(reason), qPrintable(client.outcome().text()));
    wordAll(client.outcome());
}

// Adds its rows even without nginx, since they hold paths and no ports; httpToHttps() then skips.
void TestTlsAndProxies::httpToHttps_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("moved");
    QTest::newRow("301 to the same page over https") << "/docs/page.html" << true;
    QTest::newRow("302 to the same page over https") << "/for-now/page.html" << false;
}

// The commonest move of all: a site that went over to https.
void TestTlsAndProxies::httpToHttps()
{
    if (!m_nginxProblem.isEmpty())
        QSKIP(qPrintable(m_nginxProblem));
    QFETCH(QString, path);
    QFETCH(bool, moved);

    RowClient client;
    const QString url = QStringLiteral("http://127.0.0.1:%1%2").arg(m_plain).arg(path);
    QVERIFY2(client.get(url, {}), qPrintable(client.lastError()));
    // Only a permanent redirect is reported as a move. "/docs/page.html" gets a 301, so movedTo
    // must be its https address on m_good; "/for-now/page.html" gets a 302, so movedTo must be
    // empty although the get succeeds as well.
    QCOMPARE(client.outcome().movedTo, moved ? httpsUrl(m_good, qPrintable(path)) : QString());
}

void TestTlsAndProxies::httpProxy_data()
{
    QTest::addColumn<ProxyFields>("fields");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("success");
    QTest::addColumn<bool>("proxyFailure"); // never ticks a row
    if (!m_tinyproxyProblem.isEmpty())
        return;

    const QString port = QString::number(m_tinyproxyPort);
    // The order is host, port, user, password and proxy type, where 0 stands for HTTP here and 1
    // for SOCKS5 in socksProxy_data.
    const ProxyFields good{QStringLiteral("127.0.0.1"), port, QStringLiteral("proxyuser"),
                           QStringLiteral("proxypass"), 0};
    // Blanks surround the values as a user might paste them. The row expects success, so they have
    // to be gone before the credentials reach tinyproxy.
    ProxyFields typedWithBlanks = good;
    typedWithBlanks.host = QStringLiteral(" 127.0.0.1 ");
    typedWithBlanks.user = QStringLiteral(" proxyuser");
    typedWithBlanks.password = QStringLiteral("proxypass ");
    ProxyFields wrongPassword = good;
    wrongPassword.password = QStringLiteral("nope");
    ProxyFields passwordWithoutUser = good;
    passwordWithoutUser.user.clear();

    QTest::newRow("http target, absolute URL") << good << httpUrl("/status/200") << true << false;
    QTest::newRow("fields trimmed") << typedWithBlanks << httpUrl("/status/200") << true << false;
    // Fails without blaming the proxy: it passed on the site's own answer.
    QTest::newRow("404 behind the proxy") << good << httpUrl("/status/404") << false << false;
    // tinyproxy turns the credentials down with a plain 401 and WWW-Authenticate, which nothing
    // tells apart from the site's own 401; through CONNECT the proxy's answer is plain.
    QTest::newRow("wrong password") << wrongPassword << httpUrl("/status/200") << false << false;
    // Shares its URL with the row above but must count as a proxy failure, as no credentials are
    // sent at all.
    QTest::newRow("password without user sends nothing")
        << passwordWithoutUser << httpUrl("/status/200") << false << true;
    // These rows need both servers, as the target is nginx and the way there is tinyproxy.
    if (m_nginxProblem.isEmpty()) {
        QTest::newRow("https target through CONNECT") << good << httpsUrl(m_good, "/tls") << true << false;
        // The refusal answers CONNECT, before any TLS with the site, so here the client can tell
        // that the proxy is to blame.
        QTest::newRow("https, wrong password") << wrongPassword << httpsUrl(m_good) << false << true;
        // The tunnel is already up when the certificate is rejected, so the fault lies with the
        // site and not the proxy.
        QTest::newRow("https, certificate for another host")
            << good << httpsUrl(m_wrongHost) << false << false;
    }
}

void TestTlsAndProxies::httpProxy()
{
    if (!m_tinyproxyProblem.isEmpty())
        QSKIP(qPrintable(m_tinyproxyProblem));
    QFETCH(ProxyFields, fields);
    QFETCH(QString, url);
    QFETCH(bool, success);
    QFETCH(bool, proxyFailure);

    RowClient client;
    // The fields go through ProxySettings::fromFields, so trimming and the choice of type are
    // tested along with the connection.
    QVERIFY2(client.get(url, ProxySettings::fromFields(fields)) == success, qPrintable(client.lastError()));
    QVERIFY2(client.outcome().proxyFailure() == proxyFailure, qPrintable(client.outcome().text()));
    wordAll(client.outcome());
}

void TestTlsAndProxies::socksProxy_data()
{
    QTest::addColumn<ProxyFields>("fields");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("success");
    QTest::addColumn<bool>("proxyFailure"); // never ticks a row
    if (!m_socksProblem.isEmpty())
        return;

    const QString open = QString::number(m_socksOpenPort);
    const QString auth = QString::number(m_socksAuthPort);
    // Reaches the same origin by name instead of by address, so the host has to be resolved on the
    // way.
    const QString originByName = QStringLiteral("http://localhost:%1/status/200").arg(m_origin.port());

    QTest::newRow("no authentication, address target")
        << ProxyFields{"127.0.0.1", open, "", "", 1} << httpUrl("/status/200") << true << false;
    QTest::newRow("no authentication, name resolved by the proxy")
        << ProxyFields{"127.0.0.1", open, "", "", 1} << originByName << true << false;
    // A type of -1 must behave like 1, since the port belongs to a SOCKS server and would not
    // answer an HTTP proxy request.
    QTest::newRow("no type chosen means SOCKS5")
        << ProxyFields{"127.0.0.1", open, "", "", -1} << httpUrl("/status/200") << true << false;
    QTest::newRow("user and password") << ProxyFields{"127.0.0.1", auth, "sockuser", "sockpass", 1}
                                       << httpUrl("/status/200") << true << false;
    QTest::newRow("wrong password") << ProxyFields{"127.0.0.1", auth, "sockuser", "wrong", 1}
                                    << httpUrl("/status/200") << false << true;
    // The password alone must not get through: the server asks for a user, and the failure counts
    // as the proxy's.
    QTest::newRow("proxy wants a user, none given")
        << ProxyFields{"127.0.0.1", auth, "", "sockpass", 1} << httpUrl("/status/200") << false << true;
    // The origin is reachable directly, so an attempt that ignored the blank host and went without
    // a proxy would succeed and fail this row.
    QTest::newRow("blank host fails every attempt")
        << ProxyFields{"  ", open, "", "", 1} << httpUrl("/status/200") << false << true;
    if (m_nginxProblem.isEmpty()) {
        QTest::newRow("https through the tunnel") << ProxyFields{"127.0.0.1", auth, "sockuser", "sockpass", 1}
                                                  << httpsUrl(m_good, "/tls") << true << false;
        // As with the HTTP proxy, a certificate rejected inside a working tunnel is not a proxy
        // failure.
        QTest::newRow("https, self-signed")
            << ProxyFields{"127.0.0.1", open, "", "", 1} << httpsUrl(m_selfSigned) << false << false;
    }
}

void TestTlsAndProxies::socksProxy()
{
    if (!m_socksProblem.isEmpty())
        QSKIP(qPrintable(m_socksProblem));
    QFETCH(ProxyFields, fields);
    QFETCH(QString, url);
    QFETCH(bool, success);
    QFETCH(bool, proxyFailure);

    RowClient client;
    QVERIFY2(client.get(url, ProxySettings::fromFields(fields)) == success, qPrintable(client.lastError()));
    // Checked apart from success, because a failed get may be the site's doing or the proxy's, and
    // the rows expect the two to be told apart.
    QVERIFY2(client.outcome().proxyFailure() == proxyFailure, qPrintable(client.outcome().text()));
    wordAll(client.outcome());
}

// Runs the tests on a QCoreApplication, so no display is needed. The .moc include has to follow
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTlsAndProxies)
#include "TestTlsAndProxies.moc"
