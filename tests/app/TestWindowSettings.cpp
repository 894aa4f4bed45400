// What the window keeps between runs: a window closed with its proxy fields filled and a new
// window opened on the same settings file, with and without a secret store on the session bus
// (the test's own bus and GNOME keyring); the window's place on the screen.

#include "../support/SessionKeyring.h"
#include "AppTestSupport.h"

#include "app/FileDialog.h"
#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "app/WindowSettings.h"
#include "desktop/SecretStore.h"
#include "desktop/UserSettings.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

#include <memory>

class TestWindowSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void proxyKeptAcrossARestart_data();
    void proxyKeptAcrossARestart();
    void windowPlace_data();
    void windowPlace();
    void dialogsStartWhereTheUserLeftThem();

private:
    QString settingsFile() const { return m_dir.filePath(QStringLiteral("quorvane.conf")); }
    std::unique_ptr<SessionKeyring> m_session;
    QTemporaryDir m_dir;
};

void TestWindowSettings::initTestCase()
{
    // The test's own session bus, so that no password reaches the keyring of whoever runs it.
    m_session = std::make_unique<SessionKeyring>();
    QVERIFY2(m_session->problem().isEmpty(), qPrintable(m_session->problem()));
}

void TestWindowSettings::proxyKeptAcrossARestart_data()
{
    QTest::addColumn<bool>("withKeyring");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("restoredPassword");

    // The rows run in this order: the keyring starts with the second one.
    QTest::newRow("no secret store: the password is not kept") << false << 1 << "pw 口令"
                                                               << "";
    QTest::newRow("secret store keeps the password") << true << 1 << "pw 口令"
                                                     << "pw 口令";
    QTest::newRow("an emptied password is dropped from the store") << true << 0 << ""
                                                                   << "";
}

void TestWindowSettings::proxyKeptAcrossARestart()
{
    QFETCH(bool, withKeyring);
    QFETCH(int, type);
    QFETCH(QString, password);
    QFETCH(QString, restoredPassword);
    if (withKeyring) {
        if (!SecretStore::isBuiltIn())
            QSKIP("built without libsecret");
        static const bool started = m_session->startKeyring();
        QVERIFY2(started, "gnome-keyring-daemon did not start");
        QTRY_VERIFY_WITH_TIMEOUT(SecretStore::proxyPassword({}).has_value(), 20000);
    }

    {
        AppFixture fx;
        TfrmMain window(fx.store.get());
        UserSettings settings(settingsFile());
        window.useSettings(settings);
        window.show();
        window.cbb1->setCurrentIndex(type);
        window.Edit2->setText(QStringLiteral("127.0.0.1"));
        window.Edit3->setText(QStringLiteral("1080"));
        window.Edit5->setText(QStringLiteral("张三"));
        window.Edit4->setText(password);
        QVERIFY(window.close());
    }

    AppFixture fx;
    TfrmMain window(fx.store.get());
    UserSettings settings(settingsFile());
    window.useSettings(settings);
    QCOMPARE(window.cbb1->currentIndex(), type);
    QCOMPARE(window.Edit2->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(window.Edit3->text(), QStringLiteral("1080"));
    QCOMPARE(window.Edit5->text(), QStringLiteral("张三"));
    QCOMPARE(window.Edit4->text(), restoredPassword);

    QFile file(settingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(!content.contains("pw"));
    QVERIFY(!content.contains(QStringLiteral("口令").toUtf8()));
}

void TestWindowSettings::windowPlace_data()
{
    QTest::addColumn<QPoint>("saved");
    QTest::addColumn<bool>("restored");

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QTest::newRow("on the screen") << area.topLeft() + QPoint(30, 40) << true;
    QTest::newRow("title bar just on the screen") << area.topLeft() + QPoint(-30, 0) << true;
    QTest::newRow("beyond the right edge: centred") << area.topRight() + QPoint(10, 40) << false;
    QTest::newRow("above the screen: centred") << area.topLeft() + QPoint(30, -200) << false;
}

void TestWindowSettings::windowPlace()
{
    QFETCH(QPoint, saved);
    QFETCH(bool, restored);
    AppFixture fx;
    TfrmMain window(fx.store.get());
    {
        UserSettings settings(settingsFile());
        settings.setWindowPosition(saved);
        QVERIFY(settings.sync());
    }
    UserSettings settings(settingsFile());
    window.useSettings(settings);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Where a window without settings opens: centred.
    TfrmMain plain(fx.store.get());
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    if (restored) {
        // The offscreen platform may nudge a window by its frame's few pixels.
        QVERIFY2((window.pos() - saved).manhattanLength() <= 4,
                 qPrintable(QStringLiteral("%1,%2").arg(window.x()).arg(window.y())));
        QVERIFY(window.pos() != plain.pos());
    } else {
        QCOMPARE(window.pos(), plain.pos());
    }
    plain.close();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Closing keeps the place the window is at.
    window.move(area.topLeft() + QPoint(7, 9));
    QVERIFY(window.close());
    QCOMPARE(UserSettings(settingsFile()).windowPosition(),
             std::optional<QPoint>(area.topLeft() + QPoint(7, 9)));
}

void TestWindowSettings::dialogsStartWhereTheUserLeftThem()
{
    const QString in = m_dir.filePath(QStringLiteral("in"));
    const QString out = m_dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(in) && QDir().mkpath(out));
    const QString bookmarks = in + QStringLiteral("/bookmarks.html");
    QFile file(bookmarks);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<DL><p>\n<DT><A HREF=\"http://a/\">A</A>\n</DL><p>\n");
    file.close();
    {
        AppFixture fx;
        TfrmMain window(fx.store.get());
        UserSettings settings(settingsFile());
        window.useSettings(settings);
        FileDialog::setNextFileName(bookmarks);
        QuorvaneApplication::runHandler([&] { window.btn1Click(); });
        FileDialog::setNextFileName(out + QStringLiteral("/mine.html"));
        QuorvaneApplication::runHandler([&] { window.btn4Click(); });
        QVERIFY2(fx.errorCount == 0, qPrintable(fx.errorText));
        // The save dialog proposed the opened file's name, cleaned, in its folder.
        QCOMPARE(FileDialog::lastStart(),
                 QDir::toNativeSeparators(in + QStringLiteral("/bookmarks-cleaned.html")));
    }
    AppFixture fx;
    TfrmMain window(fx.store.get());
    UserSettings settings(settingsFile());
    window.useSettings(settings);
    FileDialog::setNextFileName(QString());
    QuorvaneApplication::runHandler([&] { window.btn1Click(); });
    QCOMPARE(FileDialog::lastStart(), in);
    QCOMPARE(settings.saveFolder(), out);
}

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QuorvaneApplication app(argc, argv);
    TestWindowSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestWindowSettings.moc"
