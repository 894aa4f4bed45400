// The proxy password in the desktop's secret store: the real GNOME keyring on a session bus of
// the test's own, and the same calls with no secret service on the bus.

#include "desktop/SecretStore.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestSecretStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void withoutAServiceNothingIsKept();
    void keyringKeepsThePasswordPerProxy();
    void cleanupTestCase();

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;
};

namespace {

// A session bus that starts no service by itself, so that only the keyring the test runs
// answers as the secret service.
const char* const BusConfig =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

const SecretStore::ProxyKey Proxy{QStringLiteral("127.0.0.1"), QStringLiteral("3128"),
                                  QStringLiteral("alice")};

void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

} // namespace

void TestSecretStore::initTestCase()
{
    if (!SecretStore::isBuiltIn())
        QSKIP("built without libsecret");
    const QString dbusDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    QVERIFY2(!dbusDaemon.isEmpty(), "dbus-daemon is not installed");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty(),
             "gnome-keyring-daemon is not installed");

    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QString::fromUtf8(BusConfig).arg(m_dir.path()).toUtf8());
    file.close();

    m_bus.start(dbusDaemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                             QStringLiteral("--print-address=1")});
    QVERIFY(m_bus.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 10000);
    const QByteArray address = m_bus.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    // libsecret reads the bus address once, at its first call.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
}

void TestSecretStore::withoutAServiceNothingIsKept()
{
    QVERIFY(!SecretStore::storeProxyPassword(Proxy, QStringLiteral("secret")));
    QCOMPARE(SecretStore::proxyPassword(Proxy), std::nullopt);
    QVERIFY(!SecretStore::clearProxyPassword(Proxy));
}

void TestSecretStore::keyringKeepsThePasswordPerProxy()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* folder : {"home", "data", "runtime"})
        QVERIFY(QDir().mkpath(m_dir.filePath(QString::fromLatin1(folder))));
    QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
    m_keyring.setProcessEnvironment(env);
    m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // --unlock reads the new login keyring's password from standard input.
    m_keyring.start(
        QStringLiteral("gnome-keyring-daemon"),
        {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    QVERIFY(m_keyring.waitForStarted());
    m_keyring.write("keyring-password");
    m_keyring.closeWriteChannel();
    QTRY_VERIFY_WITH_TIMEOUT(SecretStore::proxyPassword(Proxy).has_value(), 20000);

    QCOMPARE(SecretStore::proxyPassword(Proxy), std::optional<QString>(QString()));
    QVERIFY(SecretStore::storeProxyPassword(Proxy, QStringLiteral("p@ss 口令")));
    QCOMPARE(SecretStore::proxyPassword(Proxy), std::optional<QString>(QStringLiteral("p@ss 口令")));

    // Another user or port of the same host has a password of its own.
    SecretStore::ProxyKey other = Proxy;
    other.user = QStringLiteral("bob");
    QCOMPARE(SecretStore::proxyPassword(other), std::optional<QString>(QString()));
    other = Proxy;
    other.port = QStringLiteral("8080");
    QCOMPARE(SecretStore::proxyPassword(other), std::optional<QString>(QString()));

    QVERIFY(SecretStore::storeProxyPassword(Proxy, QStringLiteral("changed")));
    QCOMPARE(SecretStore::proxyPassword(Proxy), std::optional<QString>(QStringLiteral("changed")));
    QVERIFY(SecretStore::clearProxyPassword(Proxy));
    QCOMPARE(SecretStore::proxyPassword(Proxy), std::optional<QString>(QString()));
}

void TestSecretStore::cleanupTestCase()
{
    stop(m_keyring);
    stop(m_bus);
}

QTEST_GUILESS_MAIN(TestSecretStore)
#include "TestSecretStore.moc"
