// The proxy password in the desktop's secret store: the real GNOME keyring on a session bus of
// the test's own, and the same calls with no secret service on the bus.

#include "../support/SessionKeyring.h"
#include "desktop/SecretStore.h"

#include <QtTest>

#include <memory>

class TestSecretStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void withoutAServiceNothingIsKept();
    void keyringKeepsThePasswordPerProxy();
    void cleanupTestCase();

private:
    std::unique_ptr<SessionKeyring> m_session;
};

namespace {
const SecretStore::ProxyKey Proxy{QStringLiteral("127.0.0.1"), QStringLiteral("3128"),
                                  QStringLiteral("alice")};
} // namespace

void TestSecretStore::initTestCase()
{
    if (!SecretStore::isBuiltIn())
        QSKIP("built without libsecret");
    m_session = std::make_unique<SessionKeyring>();
    QVERIFY2(m_session->problem().isEmpty(), qPrintable(m_session->problem()));
}

void TestSecretStore::withoutAServiceNothingIsKept()
{
    QVERIFY(!SecretStore::storeProxyPassword(Proxy, QStringLiteral("secret")));
    QCOMPARE(SecretStore::proxyPassword(Proxy), std::nullopt);
    QVERIFY(!SecretStore::clearProxyPassword(Proxy));
}

void TestSecretStore::keyringKeepsThePasswordPerProxy()
{
    QVERIFY2(m_session->startKeyring(), "gnome-keyring-daemon did not start");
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
    m_session.reset();
}

QTEST_GUILESS_MAIN(TestSecretStore)
#include "TestSecretStore.moc"
