/*
 * Checks WebUrl::parse() against a table of bookmark addresses, using neither network nor window.
 * parse_data() fills the table with a text, the kind expected for it and the address expected
 * back; Qt Test then calls parse() once per row, which compares both with what WebUrl gives. Rows
 * don't depend on one another, so a new case needs only a row of its own.
 */
#include "checker/WebUrl.h"

#include <QtTest>

// URL cells read the way a browser reads them: which links are web links, and which host, port
// and path a browser would ask for the same bookmark.
class TestWebUrl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
};

void TestWebUrl::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("href"); // empty unless web

    // Kinds go through the table as int, a type QFETCH handles without registration; parse() casts
    // its result the same way.
    const int web = int(WebUrl::Kind::Web);
    const int notWeb = int(WebUrl::Kind::NotWeb);
    const int invalid = int(WebUrl::Kind::Invalid);

    QTest::newRow("plain") << "http://example.com/a?b=c#top" << web << QByteArray("http://example.com/a?b=c");
    // The C++ literal holds one backslash. It ends the host at "a", so "@b" falls into the path
    // instead of making "b" the host.
    QTest::newRow("backslash ends the host") << "http://a\\@b/" << web << QByteArray("http://a/@b/");
    QTest::newRow("last @ ends the user part")
        << "http://u@v@host/" << web << QByteArray("http://u%40v@host/");
    QTest::newRow("backslashes are slashes")
        << "https:\\\\example.com\\a\\b" << web << QByteArray("https://example.com/a/b");
    QTest::newRow("any number of slashes after the scheme") << "http:///x" << web << QByteArray("http://x/");
    QTest::newRow("no slashes after the scheme")
        << "http:example.com/x" << web << QByteArray("http://example.com/x");
    // The tab in the host and the line break in the path vanish, joining "Exa" to "mple" and "p"
    // to "q"; they don't end the address.
    QTest::newRow("blanks and controls around, tabs and breaks inside")
        << " \u0001\tHTTP://Exa\tmple.COM/p\r\nq \n"
        << web << QByteArray("http://example.com/pq");
    QTest::newRow("default http port")
        << "http://example.com:80/" << web << QByteArray("http://example.com/");
    QTest::newRow("default https port")
        << "https://example.com:443" << web << QByteArray("https://example.com/");
    // The port is read as a number, so 0443 becomes 443. It stays because 443 is the default for
    // https, not for http.
    QTest::newRow("other port") << "http://example.com:0443/" << web << QByteArray("http://example.com:443/");
    QTest::newRow("empty port") << "http://example.com:/" << web << QByteArray("http://example.com/");
    QTest::newRow("IDNA") << QStringLiteral("http://B\u00FCcher.de/") << web
                          << QByteArray("http://xn--bcher-kva.de/");
    QTest::newRow("percent-encoded host")
        << "http://ex%61mple.com/" << web << QByteArray("http://example.com/");
    // The last part fills the bytes that are left: 0x7f is 127, and 1 spreads over three bytes as
    // 0.0.1.
    QTest::newRow("hexadecimal and short IPv4") << "http://0x7f.1/" << web << QByteArray("http://127.0.0.1/");
    // 127 * 16777216 + 1 = 2130706433.
    QTest::newRow("IPv4 as one number") << "http://2130706433/" << web << QByteArray("http://127.0.0.1/");
    QTest::newRow("octal IPv4") << "http://0177.0.0.01/" << web << QByteArray("http://127.0.0.1/");
    QTest::newRow("IPv6") << "http://[0:0::1]:8080/" << web << QByteArray("http://[::1]:8080/");
    // ".." removes "b", "." removes nothing, and the escaped ".." removes "d", which leaves /c/e.
    QTest::newRow("dot segments") << "http://a/b/../c/./d/%2e%2E/e" << web << QByteArray("http://a/c/e");
    QTest::newRow("escapes in path and query") << QStringLiteral("http://a/x y/\u4E2D?q=\"a b\"'") << web
                                               << QByteArray("http://a/x%20y/%E4%B8%AD?q=%22a%20b%22%27");
    // In a path, %41 isn't decoded to "A", unlike %61 in the host above, and the malformed %zz is
    // kept too.
    QTest::newRow("existing escapes stay") << "http://a/%41%zz" << web << QByteArray("http://a/%41%zz");
    QTest::newRow("user and password")
        << "http://us er:p@ss@a/" << web << QByteArray("http://us%20er:p%40ss@a/");

    QTest::newRow("javascript:") << "javascript:alert(1)" << notWeb << QByteArray();
    QTest::newRow("place:") << "place:sort=8&maxResults=10" << notWeb << QByteArray();
    QTest::newRow("data:") << "data:text/html,<b>x</b>" << notWeb << QByteArray();
    QTest::newRow("about:") << "about:blank" << notWeb << QByteArray();
    QTest::newRow("mailto:") << "mailto:someone@example.com" << notWeb << QByteArray();
    QTest::newRow("file:") << "file:///C:/x.html" << notWeb << QByteArray();
    QTest::newRow("ftp: with a port") << "ftp://example.com:21/" << notWeb << QByteArray();
    QTest::newRow("browser-internal") << "chrome://settings" << notWeb << QByteArray();
    QTest::newRow("blanks before another scheme") << "  JavaScript:void(0)" << notWeb << QByteArray();

    QTest::newRow("no scheme") << "example.com/page" << invalid << QByteArray();
    // This text has a colon, but a scheme must begin with a letter, so it is Invalid and not
    // NotWeb.
    QTest::newRow("address and port without scheme") << "127.0.0.1:8080/x" << invalid << QByteArray();
    QTest::newRow("empty host") << "http://" << invalid << QByteArray();
    QTest::newRow("user without host") << "http://user@/x" << invalid << QByteArray();
    // The highest port is 65535.
    QTest::newRow("port out of range") << "http://a:65536/" << invalid << QByteArray();
    QTest::newRow("port with letters") << "http://a:8o/" << invalid << QByteArray();
    QTest::newRow("blank inside the host") << "http://exa mple.com/" << invalid << QByteArray();
    QTest::newRow("five-part IPv4") << "http://1.2.3.4.5/" << invalid << QByteArray();
    QTest::newRow("IPv4 part too large") << "http://1.2.3.256/" << invalid << QByteArray();
    QTest::newRow("unclosed IPv6") << "http://[::1/" << invalid << QByteArray();
    QTest::newRow("empty") << "" << invalid << QByteArray();
}

void TestWebUrl::parse()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(QByteArray, href);

    const WebUrl url = WebUrl::parse(text);
    // Kind comes first: QCOMPARE leaves the slot on a mismatch, so a wrong kind is reported before
    // its address.
    QCOMPARE(int(url.kind()), kind);
    QCOMPARE(url.href(), href);
}

QTEST_GUILESS_MAIN(TestWebUrl)
#include "TestWebUrl.moc"
