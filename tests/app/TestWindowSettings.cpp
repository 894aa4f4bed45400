// What the window keeps between runs: a window closed with its proxy fields filled and a new
// window opened on the same settings file, with and without a secret store on the session bus
// (the test's own bus and GNOME keyring); the window's place and size on the screen, the same
// after any number of restarts.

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
#include <QMenuBar>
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
    void placeStableAcrossRestarts_data();
    void placeStableAcrossRestarts();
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
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<QRect>("restored"); // empty: centred, as a window without settings

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size(1100, 600);
    QTest::newRow("on the screen") << QRect(area.topLeft() + QPoint(30, 40), size) << false
                                   << QRect(area.topLeft() + QPoint(30, 40), size);
    QTest::newRow("title bar just on the screen") << QRect(area.topLeft() + QPoint(-30, 0), size) << false
                                                  << QRect(area.topLeft() + QPoint(-30, 0), size);
    QTest::newRow("larger than the screen: cut to it")
        << QRect(area.topLeft() + QPoint(10, 10), area.size() + QSize(500, 400)) << false
        << QRect(area.topLeft() + QPoint(10, 10), area.size());
    QTest::newRow("maximised: its normal place kept") << QRect(area.topLeft() + QPoint(30, 40), size) << true
                                                      << QRect(area.topLeft() + QPoint(30, 40), size);
    QTest::newRow("beyond the right edge: centred")
        << QRect(area.topRight() + QPoint(10, 40), size) << false << QRect();
    QTest::newRow("above the screen: centred")
        << QRect(area.topLeft() + QPoint(30, -200), size) << false << QRect();
    QTest::newRow("left of every screen: centred")
        << QRect(area.topLeft() + QPoint(-3000, 40), size) << false << QRect();
}

void TestWindowSettings::windowPlace()
{
    QFETCH(QRect, saved);
    QFETCH(bool, maximized);
    QFETCH(QRect, restored);
    AppFixture fx;
    TfrmMain window(fx.store.get());
    {
        UserSettings settings(settingsFile());
        settings.setWindowGeometry(saved);
        settings.setWindowMaximized(maximized);
        QVERIFY(settings.sync());
    }
    UserSettings settings(settingsFile());
    window.useSettings(settings);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Where a window without settings opens: centred, at its default size.
    TfrmMain plain(fx.store.get());
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    QCOMPARE(plain.size(), QSize(1298, 686 + plain.menuBar()->height()));
    QCOMPARE(window.isMaximized(), maximized);
    if (restored.isEmpty()) {
        QCOMPARE(window.geometry(), plain.geometry());
    } else {
        // The offscreen platform keeps a window's frame, a few pixels wide, on the screen.
        QCOMPARE(window.normalGeometry().size(), restored.size());
        QVERIFY2(
            (window.normalGeometry().topLeft() - restored.topLeft()).manhattanLength() <= 4,
            qPrintable(
                QStringLiteral("%1,%2").arg(window.normalGeometry().x()).arg(window.normalGeometry().y())));
        QVERIFY(window.geometry() != plain.geometry());
    }
    plain.close();
    // Closing keeps the place and size the window has when it is not maximised.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    window.showNormal();
    window.setGeometry(QRect(area.topLeft() + QPoint(7, 9), QSize(1000, 555)));
    QVERIFY(window.close());
    UserSettings kept(settingsFile());
    QCOMPARE(kept.windowGeometry(),
             std::optional<QRect>(QRect(area.topLeft() + QPoint(7, 9), QSize(1000, 555))));
    QVERIFY(!kept.windowMaximized());
}

void TestWindowSettings::placeStableAcrossRestarts_data()
{
    QTest::addColumn<QPoint>("offset"); // from the top left of the screen's free area
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("maximized");

    QTest::newRow("default size, moved") << QPoint(60, 80) << QSize(1298, 686) << false;
    QTest::newRow("resized") << QPoint(0, 0) << QSize(1500, 900) << false;
    QTest::newRow("maximised") << QPoint(60, 80) << QSize(1100, 600) << true;
}

void TestWindowSettings::placeStableAcrossRestarts()
{
    QFETCH(QPoint, offset);
    QFETCH(QSize, size);
    QFETCH(bool, maximized);
    const QString file = m_dir.filePath(QStringLiteral("restarts.conf"));
    QFile::remove(file);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect placed(area.topLeft() + offset, size);

    // The first run: the user puts the window somewhere; three more runs only open and close it.
    // The offscreen platform draws a frame of a few pixels around a window, so a place saved as
    // the frame's and restored as the client's moves the window by that frame at every start.
    // Opening, it keeps the frame on the screen (as window managers do), which may move a window
    // put right at the screen's edge once; from then on the place stays put.
    QRect firstRestored;
    QRect frameSeen;
    for (int run = 0; run < 4; ++run) {
        AppFixture fx;
        TfrmMain window(fx.store.get());
        UserSettings settings(file);
        window.useSettings(settings);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (run == 0) {
            window.setGeometry(placed);
            if (maximized)
                window.showMaximized();
        } else {
            QCOMPARE(window.isMaximized(), maximized);
            if (run == 1) {
                firstRestored = window.normalGeometry();
                QCOMPARE(firstRestored.size(), placed.size());
                QVERIFY((firstRestored.topLeft() - placed.topLeft()).manhattanLength() <= 4);
            } else {
                QCOMPARE(window.normalGeometry(), firstRestored);
                if (!maximized) {
                    if (run > 2)
                        QCOMPARE(window.frameGeometry(), frameSeen);
                    frameSeen = window.frameGeometry();
                }
            }
        }
        QTRY_COMPARE(window.isMaximized(), maximized);
        const QRect normal = window.normalGeometry();
        QVERIFY(window.close());
        QCOMPARE(UserSettings(file).windowGeometry(), std::optional<QRect>(normal));
    }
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
