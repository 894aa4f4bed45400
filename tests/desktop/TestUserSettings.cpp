// The settings kept between runs: what one run writes, the next one reads; a first run and a
// hand-mangled file give the defaults; the password never reaches the file.

#include "desktop/UserSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Drives UserSettings through files in a temporary folder and reads each one back with a fresh
// object, so that values must have gone through the file and not through memory. The round trip
// and the damaged-file rows use the same file name, which the latter overwrite before reading. The
// last slot redirects the configuration folder by an environment variable and relies on the
// application name that main() sets before any test runs.
class TestUserSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstRunHasDefaults();
    void keptAcrossARestart();
    void mangledFileGivesDefaults_data();
    void mangledFileGivesDefaults();
    void defaultFileIsInTheConfigFolder();

private:
    QString file() const { return m_dir.filePath(QStringLiteral("quorvane.conf")); }
    QTemporaryDir m_dir;
};

void TestUserSettings::firstRunHasDefaults()
{
    // No slot writes a file of this name, so it is missing whatever order the slots run in.
    const UserSettings settings(m_dir.filePath(QStringLiteral("none.conf")));
    const UserSettings::Proxy proxy = settings.proxy();
    QCOMPARE(proxy.type, 0);
    QVERIFY(proxy.host.isEmpty() && proxy.port.isEmpty() && proxy.user.isEmpty());
    QVERIFY(settings.openFolder().isEmpty());
    QVERIFY(settings.saveFolder().isEmpty());
    // The geometry is an optional: no stored rectangle is told apart from any rectangle that could
    // be stored.
    QVERIFY(!settings.windowGeometry());
    QVERIFY(!settings.windowMaximized());
}

void TestUserSettings::keptAcrossARestart()
{
    {
        // The inner block ends this object's life before the file is opened again, as the end of a
        // run would.
        UserSettings settings(file());
        // The user name contains "=" with spaces and Chinese characters, and the save folder below
        // a ";". These have a meaning or need escaping in an INI file, so they show that values
        // are quoted properly.
        settings.setProxy(
            {1, QStringLiteral("proxy.example"), QStringLiteral("1080"), QStringLiteral("张三 = user")});
        settings.setOpenFolder(QStringLiteral("/home/user/下载"));
        settings.setSaveFolder(QStringLiteral("/home/user/Documents;semi"));
        // The negative x is kept as it is, as a window may stand partly off the left edge of the
        // screen.
        settings.setWindowGeometry(QRect(-20, 35, 1400, 700));
        settings.setWindowMaximized(true);
        QVERIFY(settings.sync());
    }
    const UserSettings settings(file());
    const UserSettings::Proxy proxy = settings.proxy();
    QCOMPARE(proxy.type, 1);
    QCOMPARE(proxy.host, QStringLiteral("proxy.example"));
    QCOMPARE(proxy.port, QStringLiteral("1080"));
    QCOMPARE(proxy.user, QStringLiteral("张三 = user"));
    QCOMPARE(settings.openFolder(), QStringLiteral("/home/user/下载"));
    QCOMPARE(settings.saveFolder(), QStringLiteral("/home/user/Documents;semi"));
    QCOMPARE(settings.windowGeometry(), std::optional<QRect>(QRect(-20, 35, 1400, 700)));
    QVERIFY(settings.windowMaximized());

    QFile written(file());
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(!written.readAll().toLower().contains("password"));
}

void TestUserSettings::mangledFileGivesDefaults_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("unknown proxy type") << QByteArray("[proxy]\ntype=7\n");
    QTest::newRow("proxy type not a number") << QByteArray("[proxy]\ntype=socks\n");
    QTest::newRow("geometry not a rectangle") << QByteArray("[window]\ngeometry=left\n");
    // This parses as a rectangle at 10, 20, but its width and height are 0, so being readable is
    // not enough to be accepted.
    QTest::newRow("geometry without a size") << QByteArray("[window]\ngeometry=@Rect(10 20 0 0)\n");
    // The length is needed because the data starts with a zero byte: 3 bytes and the 8 characters
    // of " garbage" make 11.
    QTest::newRow("not a settings file at all") << QByteArray("\x00\xff\xfe garbage", 11);
}

void TestUserSettings::mangledFileGivesDefaults()
{
    QFETCH(QByteArray, content);
    QFile out(file());
    // Truncating removes what an earlier slot or row left in the shared file.
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(content);
    out.close();
    const UserSettings settings(file());
    // Both values are checked for every row: the damaged one must give its default, and the one
    // absent from the file must not be upset by it.
    QCOMPARE(settings.proxy().type, 0);
    QVERIFY(!settings.windowGeometry());
}

void TestUserSettings::defaultFileIsInTheConfigFolder()
{
    // Must be set before the default file name is asked for, and stays set for the rest of the
    // process.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
    QCOMPARE(UserSettings::defaultFileName(),
             m_dir.filePath(QStringLiteral("config/quorvane/quorvane.conf")));
    {
        // Without a file name the object uses the default one, and saving creates the folders that
        // do not exist yet.
        UserSettings settings;
        settings.setOpenFolder(QStringLiteral("/x"));
        QVERIFY(settings.sync());
    }
    QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("config/quorvane/quorvane.conf"))));
}

int main(int argc, char** argv)
{
    // The usual QTEST main macro leaves no place to set the application name before the tests,
    // hence a main() written out.
    QCoreApplication app(argc, argv);
    // The program's name decides the folder, as in the program itself.
    QCoreApplication::setApplicationName(QStringLiteral("quorvane"));
    TestUserSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestUserSettings.moc"
