// quorvane-cli over the browsers' own stores: the profiles it finds, and a store as FILE.

#include "../support/BrowserStoreFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// Runs a copy of the command-line program against browser profiles and bookmark stores that the
// tests make themselves. The fixture keeps the program and its database in one temporary folder
// and the made-up home in another; its run starts the program with that home and returns exit code
// and both output streams in a Result. One test lays out profile folders and compares the listing.
// The other takes a function from each data row, lets it write a good or damaged store, and then
// lists that store as an ordinary input file.
struct Result
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// QVERIFY leaves the function with a plain return, so this helper must return void. Missing parent
// folders are made first, which lets a test name a deep profile path directly.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// quorvane-cli in a folder of its own with a fresh favorites.db, run with a home folder of the
// test's making.
struct CliFixture
{
    QTemporaryDir dir;
    QTemporaryDir home;
    // Members are initialised in the order they are declared, so dir has to stay above program,
    // whose path is built from it.
    QString program = dir.filePath(QStringLiteral("quorvane-cli"));

    CliFixture()
    {
        if (!QFile::copy(QStringLiteral(QV_BUILD_DIR "/quorvane-cli"), program) ||
            !QFile::copy(QStringLiteral(QV_BUILD_DIR "/favorites.db"),
                         dir.filePath(QStringLiteral("favorites.db"))))
            qFatal("cannot copy the program");
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeUser);
    }

    QString inHome(const char* path) const { return home.filePath(QString::fromUtf8(path)); }

    // When the program does not start or does not end within 60 seconds, the result keeps its
    // initial exit code of -1 and empty outputs.
    Result run(const QStringList& args)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The search for profiles then looks in the made-up home and not in that of the user who
        // runs the tests.
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(env);
        process.start(program, args);
        Result result;
        if (!process.waitForFinished(60000))
            return result;
        // After a crash the exit code has no meaning, so -1 stands in for it and cannot match an
        // expected 0, 1 or 2.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }
};

using Writer = std::function<void(const QString&)>;

// Mixes what the listing must show with what it must leave out: three ordinary or query links in
// two roots, beside a separator and an empty folder.
void firefoxStore(const QString& path)
{
    FakePlaces places(path);
    places.add("menu________",
               {fakeLink(QStringLiteral("Mozilla"), QStringLiteral("https://www.mozilla.org/"), 1471365662),
                fakeSeparator(1471365663),
                fakeFolder(QStringLiteral("Ünïcödé"), 1449080379, 1471366005,
                           {fakeLink(QStringLiteral("Recent"), QStringLiteral("place:sort=12"), 1460294956),
                            fakeFolder(QStringLiteral("Empty"), 1460294961, 1460294961, {})})});
    places.add("toolbar_____",
               {fakeLink(QStringLiteral("Firefox"), QStringLiteral("https://firefox.com/"), 1)});
}

// Fills the first two of the three lists. In the expected listing, links of the first come under
// Bookmarks bar, and the link of the second has an empty folder column.
void chromiumFile(const QString& path)
{
    writeFile(
        path,
        FakeChromium().json(
            {fakeFolder(QStringLiteral("日本語"), 1522775181, 1522775193,
                        {fakeLink(QStringLiteral("Bing"), QStringLiteral("http://bing.com/"), 1522775193)})},
            {fakeLink(QStringLiteral("Reddit"), QStringLiteral("http://reddit.com/"), 1522775228)}, {}));
}

} // namespace

class TestCliStores : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void profilesOneLineEach();
    void storeAsFile_data();
    void storeAsFile();
};

void TestCliStores::profilesOneLineEach()
{
    CliFixture fx;
    // With IsRelative=1 the path counts from the folder of profiles.ini, so the store belongs in
    // ab12.default-release beside it.
    writeFile(fx.inHome(".mozilla/firefox/profiles.ini"),
              "[Profile0]\nName=default-release\nIsRelative=1\nPath=ab12.default-release\n");
    // Neither this one byte nor the empty JSON object below is a usable store, yet both profiles
    // must be listed: finding a profile does not depend on reading its bookmarks.
    writeFile(fx.inHome(".mozilla/firefox/ab12.default-release/places.sqlite"), "x");
    writeFile(fx.inHome(".config/google-chrome/Default/Bookmarks"), "{}");

    const Result r = fx.run({QStringLiteral("profiles")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(QString::fromUtf8(r.out),
             QStringLiteral("Firefox\tdefault-release\t%1\nGoogle Chrome\tDefault\t%2\n")
                 .arg(fx.inHome(".mozilla/firefox/ab12.default-release/places.sqlite"),
                      fx.inHome(".config/google-chrome/Default/Bookmarks")));

    // It takes no FILE.
    QCOMPARE(fx.run({QStringLiteral("profiles"), QStringLiteral("x.html")}).exitCode, 2);
}

void TestCliStores::storeAsFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Writer>("write");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err"); // a part of standard error

    // Links only: the separator and the empty folder are not links; place: queries are.
    QTest::newRow("Firefox") << "places.sqlite" << Writer(firefoxStore) << 0
                             << "\tMozilla\thttps://www.mozilla.org/\n"
                                "Ünïcödé\tRecent\tplace:sort=12\n"
                                "Bookmarks Toolbar\tFirefox\thttps://firefox.com/\n"
                             << "";
    QTest::newRow("Chromium") << "Bookmarks" << Writer(chromiumFile) << 0
                              << "Bookmarks bar\\日本語\tBing\thttp://bing.com/\n"
                                 "\tReddit\thttp://reddit.com/\n"
                              << "";
    // The explicit length of 16 keeps the zero byte that ends the SQLite header. With 4080 filler
    // bytes the file has 4096 bytes, a right beginning and nothing valid after it.
    QTest::newRow("damaged Firefox store") << "places.sqlite" << Writer([](const QString& path) {
        writeFile(path, QByteArray("SQLite format 3\0", 16) + QByteArray(4080, 'x'));
    }) << 1 << ""
                                           << "Cannot read the browser bookmarks";
    // The text stops inside the roots object, so the parser reaches the end of the file too early.
    QTest::newRow("damaged Chromium file")
        << "Bookmarks"
        << Writer([](const QString& path) { writeFile(path, "{\"checksum\": \"\", \"roots\": {"); }) << 1
        << ""
        << "the JSON is broken at byte";
}

void TestCliStores::storeAsFile()
{
    QFETCH(QString, name);
    QFETCH(Writer, write);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    CliFixture fx;
    const QString path = fx.home.filePath(name);
    // The row's function creates the store at the path that is then given to list as its file.
    write(path);
    const Result r = fx.run({QStringLiteral("list"), path});
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(QString::fromUtf8(r.out), out);
    QVERIFY2(QString::fromUtf8(r.err).contains(err), r.err.constData());
    // A failure must also name the store that could not be read.
    if (exitCode != 0)
        QVERIFY2(QString::fromUtf8(r.err).contains(path), r.err.constData());
}

// This main makes a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestCliStores)
#include "TestCliStores.moc"
