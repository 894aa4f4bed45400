/*
 * Checks pure functions table by table: a _data slot fills named rows, and the slot of the same
 * name without the suffix then runs once for each row. The tables follow the proxy fields in order
 * of use: port text to integer, fields to a ProxySettings value or a ProxyPortError, and fields to
 * the message that stops a run. The elapsed-time rows stand apart and depend on a locale and a
 * millisecond count. No server or network is involved.
 */
#include "checker/CheckRun.h"
#include "checker/ProxySettings.h"

#include <QtTest>

// Needed because rows pass through Qt's metatype system; it must stand at global scope, ahead of
// the first addColumn or QFETCH that names the type.
Q_DECLARE_METATYPE(ProxyFields)

// The proxy fields as read for every attempt, the port conversion, the check made before a
// run starts, and the elapsed-time text.
class TestProxySettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void portConversion_data();
    void portConversion();
    void trimming();
    void settingsFromFields_data();
    void settingsFromFields();
    void startProblem_data();
    void startProblem();
    void elapsedText_data();
    void elapsedText();
};

// The rows pin down the grammar: leading blanks, then one optional sign, an optional hex prefix
// ($, x or 0x in either case) and digits up to the very end of the text. Anything after the
// digits, even a blank, makes the conversion fail.
void TestProxySettings::portConversion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("converts");
    // Compared only where converts is true; the 0 in failing rows is filler.
    QTest::addColumn<int>("value");

    QTest::newRow("decimal") << "8080" << true << 8080;
    QTest::newRow("leading blanks") << "   3128" << true << 3128;
    QTest::newRow("plus sign") << "+1080" << true << 1080;
    QTest::newRow("minus sign") << "-1" << true << -1;
    // 1F90 is 4096 + 3840 + 144 = 8080.
    QTest::newRow("dollar hex") << "$1F90" << true << 8080;
    QTest::newRow("x hex, lower-case digits") << "x1f90" << true << 8080;
    QTest::newRow("0X hex") << "0X1F90" << true << 8080;
    QTest::newRow("signed hex") << "-$10" << true << -16;
    // Hex may fill all 32 bits and is then read as signed, so FFFFFFFF gives -1. Decimal is held
    // to the signed range, which is why 2147483648 fails further down.
    QTest::newRow("hex wraps to signed") << "$FFFFFFFF" << true << -1;
    QTest::newRow("largest int") << "2147483647" << true << 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, and the minus sign would be
    // applied only afterwards.
    QTest::newRow("smallest int") << "-2147483648" << true << int(-2147483647 - 1);
    QTest::newRow("leading zeros") << "0008080" << true << 8080;
    QTest::newRow("zero") << "0" << true << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("blanks only") << "   " << false << 0;
    QTest::newRow("trailing blank") << "8080 " << false << 0;
    QTest::newRow("leading tab") << "\t8080" << false << 0;
    QTest::newRow("sign only") << "-" << false << 0;
    QTest::newRow("dollar only") << "$" << false << 0;
    QTest::newRow("0x only") << "0x" << false << 0;
    QTest::newRow("hex digit without prefix") << "1F90" << false << 0;
    QTest::newRow("blank after sign") << "- 1" << false << 0;
    QTest::newRow("beyond 32 bits") << "2147483648" << false << 0;
    QTest::newRow("hex beyond 32 bits") << "$100000000" << false << 0;
    QTest::newRow("full-width digits") << "\uFF18\uFF10" << false << 0;
    QTest::newRow("decimal point") << "80.0" << false << 0;
}

void TestProxySettings::portConversion()
{
    QFETCH(QString, text);
    QFETCH(bool, converts);
    QFETCH(int, value);

    // No row expects 12345, so a conversion that reports success without writing its result is
    // caught.
    int out = 12345;
    QCOMPARE(convertPort(text, &out), converts);
    if (converts)
        QCOMPARE(out, value);
}

// Characters up to and including U+0020 go from both ends only. U+007F lies above that limit, so
// trimming from the right stops there and the U+001F and the blank before it survive.
void TestProxySettings::trimming()
{
    QCOMPARE(trimControls(QStringLiteral("\x01\t \r\nhttp://a/ b\x1f \x7f")),
             QStringLiteral("http://a/ b\x1f \x7f"));
    // QStringLiteral takes its length from the literal, so the U+0000 is a real character in the
    // text and not its end.
    QCOMPARE(trimControls(QStringLiteral(" \x00 ")), QString());
    // U+3000 is above U+0020 and stays.
    QCOMPARE(trimControls(QStringLiteral("\u3000x ")), QStringLiteral("\u3000x"));
}

// The rows show the order of decisions: an untrimmed empty host means no proxy before the port is
// looked at, while a host of blanks still has its port converted first.
void TestProxySettings::settingsFromFields_data()
{
    QTest::addColumn<ProxyFields>("fields");
    QTest::addColumn<int>("type"); // -1: throws ProxyPortError
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("credentials");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");

    const int none = int(ProxySettings::Type::None);
    const int http = int(ProxySettings::Type::Http);
    const int socks = int(ProxySettings::Type::Socks5);
    auto fields = [](const QString& host, const QString& port, const QString& user, const QString& password,
                     int type) {
        return ProxyFields{host, port, user, password, type};
    };

    QTest::newRow("no host: no proxy, port ignored")
        << fields("", "junk", "u", "p", 0) << none << "" << 0 << false << ""
        << "";
    QTest::newRow("HTTP proxy, trimmed host")
        << fields(" proxy.lan\t", "3128", "", "p", 0) << http << "proxy.lan" << 3128 << false << ""
        << "";
    // $C38 is 3072 + 48 + 8 = 3128; user and password are trimmed like the host.
    QTest::newRow("HTTP proxy with user")
        << fields("10.0.0.1", "$C38", " bob ", " s3cret ", 0) << http << "10.0.0.1" << 3128 << true << "bob"
        << "s3cret";
    // Credentials depend on the user text before trimming, so a single blank turns them on and
    // leaves an empty user name.
    QTest::newRow("blank user text still counts as a user")
        << fields("10.0.0.1", "80", " ", "pw", 0) << http << "10.0.0.1" << 80 << true << ""
        << "pw";
    QTest::newRow("password without user is not sent")
        << fields("10.0.0.1", "80", "", "pw", 0) << http << "10.0.0.1" << 80 << false << ""
        << "";
    QTest::newRow("SOCKS5") << fields("10.0.0.2", "1080", "", "", 1) << socks << "10.0.0.2" << 1080 << false
                            << ""
                            << "";
    QTest::newRow("no type chosen means SOCKS5")
        << fields("10.0.0.2", "1080", "u", "", -1) << socks << "10.0.0.2" << 1080 << true << "u"
        << "";
    QTest::newRow("blank HTTP host: no proxy")
        << fields("   ", "8080", "u", "p", 0) << none << "" << 0 << false << ""
        << "";
    QTest::newRow("blank HTTP host still needs a port")
        << fields("   ", "", "", "", 0) << -1 << "" << 0 << false << ""
        << "";
    QTest::newRow("blank SOCKS5 host is kept, to fail")
        << fields("  ", "1080", "", "", 1) << socks << "" << 1080 << false << ""
        << "";
    QTest::newRow("port with trailing blank")
        << fields("10.0.0.1", "8080 ", "", "", 0) << -1 << "" << 0 << false << ""
        << "";
    // The range is not checked here; startProblem() is where 1 to 65535 is enforced.
    QTest::newRow("out-of-range port converts")
        << fields("10.0.0.1", "70000", "", "", 1) << socks << "10.0.0.1" << 70000 << false << ""
        << "";
}

void TestProxySettings::settingsFromFields()
{
    QFETCH(ProxyFields, fields);
    QFETCH(int, type);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, credentials);
    QFETCH(QString, user);
    QFETCH(QString, password);

    // The macro makes the call itself, and the remaining columns of a throwing row are filler,
    // hence the early return.
    if (type < 0) {
        QVERIFY_THROWS_EXCEPTION(ProxyPortError, ProxySettings::fromFields(fields));
        return;
    }
    const ProxySettings settings = ProxySettings::fromFields(fields);
    QCOMPARE(int(settings.type), type);
    QCOMPARE(settings.host, host);
    QCOMPARE(settings.port, port);
    QCOMPARE(settings.useCredentials, credentials);
    QCOMPARE(settings.user, user);
    QCOMPARE(settings.password, password);
}

// An empty message means the run may start.
void TestProxySettings::startProblem_data()
{
    QTest::addColumn<ProxyFields>("fields");
    QTest::addColumn<QString>("message");

    QTest::newRow("no proxy") << ProxyFields{"", "x", "", "", 0} << QString();
    QTest::newRow("good port") << ProxyFields{"127.0.0.1", "8080", "", "", 0} << QString();
    QTest::newRow("empty port") << ProxyFields{"127.0.0.1", "", "", "", 0}
                                << QStringLiteral("已填写代理服务器，但代理端口为空");
    QTest::newRow("port followed by a blank")
        << ProxyFields{"127.0.0.1", "8080 ", "", "", 1} << QStringLiteral("代理端口“8080 ”不是有效的整数");
    QTest::newRow("blank HTTP host, bad port")
        << ProxyFields{" ", "abc", "", "", 0} << QStringLiteral("代理端口“abc”不是有效的整数");
    QTest::newRow("port 0") << ProxyFields{"127.0.0.1", "0", "", "", 0}
                            << QStringLiteral("代理端口 0 不在 1 到 65535 之间");
    // The message shows the converted number, $10000 = 65536, not the text typed.
    QTest::newRow("port beyond 65535") << ProxyFields{"127.0.0.1", "$10000", "", "", 1}
                                       << QStringLiteral("代理端口 65536 不在 1 到 65535 之间");
    // A blank HTTP host ends up as no proxy, so its port only has to convert: 0 passes, while abc
    // above does not.
    QTest::newRow("blank HTTP host: the range does not matter")
        << ProxyFields{" ", "0", "", "", 0} << QString();
}

void TestProxySettings::startProblem()
{
    QFETCH(ProxyFields, fields);
    QFETCH(QString, message);
    QCOMPARE(ProxySettings::startProblem(fields), message);
}

// Elapsed time is written as a time of day counted from midnight, with fractions of a second
// dropped: 83400 ms is 83 s, or 1 min 23 s.
void TestProxySettings::elapsedText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<quint32>("ms");
    QTest::addColumn<QString>("text");

    QTest::newRow("Chinese, 83.4 s") << "zh_CN" << 83400u << "0:01:23";
    QTest::newRow("Chinese, zero") << "zh_CN" << 0u << "0:00:00";
    QTest::newRow("Chinese, just under a second") << "zh_CN" << 999u << "0:00:00";
    QTest::newRow("Chinese, 10 h") << "zh_CN" << 36000000u << "10:00:00";
    // 90061 s less one day of 86400 s leaves 3661 s, which is 1:01:01.
    QTest::newRow("Chinese, past a day starts again") << "zh_CN" << (86400u + 3661u) * 1000u << "1:01:01";
    // 4294967295 ms is 4294967 whole seconds; without 49 full days 61367 s remain, which is
    // 17:02:47.
    QTest::newRow("Chinese, a whole 32-bit wrap") << "zh_CN" << 0xFFFFFFFFu << "17:02:47";
    // The hour after midnight is 12 AM on a 12-hour clock, so short times start with 12 here.
    QTest::newRow("US English, 12-hour clock") << "en_US" << 83400u << "12:01:23 AM";
    QTest::newRow("US English, afternoon") << "en_US" << 13u * 3600000u << "1:00:00 PM";
    QTest::newRow("British English") << "en_GB" << 83400u << "00:01:23";
    QTest::newRow("German") << "de_DE" << 83400u << "00:01:23";
}

void TestProxySettings::elapsedText()
{
    QFETCH(QString, locale);
    QFETCH(quint32, ms);
    QFETCH(QString, text);
    QCOMPARE(CheckRun::elapsedText(ms, QLocale(locale)), text);
}

// Runs with a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestProxySettings)
#include "TestProxySettings.moc"
