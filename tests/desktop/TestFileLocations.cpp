// Where the program keeps its files: next to the executable in a folder it can write to, in the
// user's data folder and next to the opened bookmark file when installed or read-only.

#include "desktop/FileLocations.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Builds real folders for FileLocations to look at, takes write permission away where a case needs
// it, and compares the paths it answers with expected ones in native separators. Each slot ending
// in _data fills the table for the slot of the same name, which runs once per row and fetches the
// columns by name. The table-driven slots that create files make a temporary folder per row, so no
// file or permission carries over to the next row. The other slots that need files share m_dir and
// keep apart by using different names in it.
class TestFileLocations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void places_data();
    void places();
    void programFiles();
    void proposedSavePath_data();
    void proposedSavePath();
    void outputsOfStoresLeaveTheProfile_data();
    void outputsOfStoresLeaveTheProfile();
    void commandLineFile_data();
    void commandLineFile();
    void writableFolder();

private:
    QTemporaryDir m_dir;
};

namespace {

// Missing parent folders are created first, since opening a file for writing does not create them.
// The file comes out empty, and one that already exists is truncated, so contents must be written
// afterwards.
void makeFile(const QString& path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Only the write bits are dropped. The execute bits stay because a folder without them could not
// be entered, and the files below it could no longer be looked up.
void makeReadOnly(const QString& path)
{
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
}

// Expected paths are written with "/" throughout and pass through here before a comparison. On
// Unix this changes nothing; on Windows the separators become backslashes.
QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

// Each row builds a layout under a fresh folder: "flat" is a build folder or an unpacked copy
// (the browser module and default/ next to the executable), "installed" the tree of the package
// (bin/ beside share/quorvane/). Expected paths are relative to that folder; "exe" stands for the
// executable's folder, "data" for the user's data folder.
void TestFileLocations::places_data()
{
    // The values of a row must follow in the order of these columns and have their exact types, as
    // must the QFETCH lines in places().
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("exeDirReadOnly");
    QTest::addColumn<QString>("bookmarkFile"); // "" when nothing was opened
    QTest::addColumn<bool>("bookmarkDirReadOnly");
    QTest::addColumn<bool>("deadFileReadOnly"); // a dead-link file already there, read-only
    QTest::addColumn<bool>("nextToExecutable");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("deadLinkFile");

    // The folder of the bookmarks is writable here too, so the row also shows that the
    // executable's folder takes precedence over it for the dead-link file.
    QTest::newRow("build folder: everything next to the executable")
        << "flat" << false << "marks/b.html" << false << false << true << "exe/favorites.db"
        << "exe/失效链接.html";
    // The layout is the same as in the row above; the missing write permission alone moves the
    // database away from the executable.
    QTest::newRow("read-only unpacked copy: data folder, dead links beside the bookmarks")
        << "flat" << true << "marks/b.html" << false << false << false << "data/favorites.db"
        << "marks/失效链接.html";
    QTest::newRow("installed: data folder, dead links beside the bookmarks")
        << "installed" << true << "marks/b.html" << false << false << false << "data/favorites.db"
        << "marks/失效链接.html";
    // Here the bin folder could take the files, yet it does not get them: an installed layout
    // rules it out whatever the permissions are.
    QTest::newRow("installed in a writable folder: still the data folder")
        << "installed" << false << "marks/b.html" << false << false << false << "data/favorites.db"
        << "marks/失效链接.html";
    QTest::newRow("installed, bookmarks in a read-only folder: dead links in the data folder")
        << "installed" << true << "marks/b.html" << true << false << false << "data/favorites.db"
        << "data/失效链接.html";
    // The folder is writable but the file already in it is not, so checking the folder alone would
    // give the wrong answer for this row.
    QTest::newRow("installed, read-only dead-link file beside the bookmarks: data folder")
        << "installed" << true << "marks/b.html" << false << true << false << "data/favorites.db"
        << "data/失效链接.html";
    // With an empty name no bookmark file is created, and deadLinkFilePath is called with an empty
    // path.
    QTest::newRow("installed, nothing opened yet: data folder")
        << "installed" << true << "" << false << false << false << "data/favorites.db"
        << "data/失效链接.html";
    QTest::newRow("installed, bookmark file name with spaces and Chinese")
        << "installed" << true << "我的 书签/导出 1.html" << false << false << false << "data/favorites.db"
        << "我的 书签/失效链接.html";
}

void TestFileLocations::places()
{
    QFETCH(QString, layout);
    QFETCH(bool, exeDirReadOnly);
    QFETCH(QString, bookmarkFile);
    QFETCH(bool, bookmarkDirReadOnly);
    QFETCH(bool, deadFileReadOnly);
    QFETCH(bool, nextToExecutable);
    QFETCH(QString, database);
    QFETCH(QString, deadLinkFile);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString base = root.path();
    // This folder is all that FileLocations is told about the program. For the installed layout
    // the share and lib folders have to be found from it, as siblings of bin.
    const QString exeDir = layout == QLatin1String("flat") ? base + "/exe" : base + "/usr/bin";
    QVERIFY(QDir().mkpath(exeDir));
    // The page and the browser module are what tells the two layouts apart, so they must exist
    // before the FileLocations object is asked anything.
    if (layout == QLatin1String("installed")) {
        makeFile(base + "/usr/share/quorvane/default/index.html");
        makeFile(base + "/usr/lib/quorvane/quorvane-browser.so");
    } else {
        makeFile(exeDir + "/default/index.html");
        makeFile(exeDir + "/quorvane-browser.so");
    }
    QString bookmarkPath;
    if (!bookmarkFile.isEmpty()) {
        bookmarkPath = base + '/' + bookmarkFile;
        makeFile(bookmarkPath);
        // The dead-link file has to be created before its folder may become read-only below, as no
        // new file can be made in a folder without write permission.
        if (deadFileReadOnly) {
            const QString dead = QFileInfo(bookmarkPath).path() + "/失效链接.html";
            makeFile(dead);
            QVERIFY(QFile::setPermissions(dead, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        if (bookmarkDirReadOnly)
            makeReadOnly(QFileInfo(bookmarkPath).path());
    }
    // This comes after the default page and the module were put in place, since with the flat
    // layout both lie inside this folder.
    if (exeDirReadOnly)
        makeReadOnly(exeDir);

    // The test leaves this folder uncreated on purpose: its existence at the end shows whether
    // FileLocations made it.
    const QString dataDir = base + "/data";
    const FileLocations locations(exeDir, dataDir);
    // Turns a table path into an absolute one. With the flat layout "exe/favorites.db" becomes
    // base + "/exe/favorites.db". "marks/失效链接.html" matches neither prefix, does not start with
    // base yet, and so gets base put in front.
    auto expected = [&](QString path) {
        path.replace(QRegularExpression("^exe/"), exeDir + '/');
        path.replace(QRegularExpression("^data/"), dataDir + '/');
        if (!path.startsWith(base))
            path = base + '/' + path;
        return native(path);
    };
    QCOMPARE(locations.keepsFilesNextToExecutable(), nextToExecutable);
    QCOMPARE(locations.isInstalled(), layout == QLatin1String("installed"));
    QCOMPARE(locations.databasePath(), expected(database));
    // For the row with nothing opened bookmarkPath is still empty, and native() leaves it so.
    QCOMPARE(locations.deadLinkFilePath(native(bookmarkPath)), expected(deadLinkFile));
    // Whatever lies in the data folder can be created there.
    QCOMPARE(QFileInfo::exists(dataDir), !nextToExecutable);

    // The folders go back to writable, so that the temporary folder can be removed.
    QFile::setPermissions(exeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Without an opened file no bookmark folder was made, so there is none to restore.
    if (!bookmarkPath.isEmpty())
        QFile::setPermissions(QFileInfo(bookmarkPath).path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Covers the files shipped with the program, which are read and not written. The same calls are
// made on an installed tree and on a flat folder to show where each looks.
void TestFileLocations::programFiles()
{
    const QString base = m_dir.path();
    // The default page alone marks this tree as installed; no browser module is created in it.
    makeFile(base + "/tree/usr/share/quorvane/default/index.html");
    QVERIFY(QDir().mkpath(base + "/tree/usr/bin"));
    QVERIFY(QDir().mkpath(base + "/flat"));

    const FileLocations installed(base + "/tree/usr/bin", base + "/data");
    QCOMPARE(installed.fallbackPagePath(), native(base + "/tree/usr/share/quorvane/default/index.html"));
    // The module is named without a suffix such as ".so", and the path is given although no such
    // file exists here.
    QCOMPARE(installed.browserModulePath(), native(base + "/tree/usr/lib/quorvane/quorvane-browser"));

    // This folder is empty. Without an installed tree around it, the paths next to the executable
    // are the answer even when nothing is there.
    const FileLocations flat(base + "/flat", base + "/data");
    QCOMPARE(flat.fallbackPagePath(), native(base + "/flat/default/index.html"));
    // A translated page where there is one, the default page where not.
    makeFile(base + "/tree/usr/share/quorvane/default/index_en.html");
    // The translated page was created after the installed object was constructed, so the page must
    // be looked up at each call and not remembered from the constructor.
    QCOMPARE(installed.fallbackPagePath(QStringLiteral("index_en.html")),
             native(base + "/tree/usr/share/quorvane/default/index_en.html"));
    // The flat folder has no index_en.html, so the name asked for is dropped and the path of the
    // default page comes back.
    QCOMPARE(flat.fallbackPagePath(QStringLiteral("index_en.html")),
             native(base + "/flat/default/index.html"));
    QCOMPARE(flat.browserModulePath(), native(base + "/flat/quorvane-browser"));

    // The tests run from the build folder, where the program's own files are.
    const FileLocations running = FileLocations::forApplication();
    // Holds only while the test executable lies in a writable folder that is not part of an
    // installed tree, with default/ beside it.
    QVERIFY(running.keepsFilesNextToExecutable());
    QVERIFY(QFileInfo::exists(running.fallbackPagePath()));
}

void TestFileLocations::proposedSavePath_data()
{
    // Each opened path starts with "in/", because the test takes write permission from that folder
    // by name.
    QTest::addColumn<QString>("opened"); // relative to a fresh folder; "" when nothing was opened
    QTest::addColumn<bool>("openedFolderReadOnly");
    QTest::addColumn<QString>("lastSaveFolder"); // relative too; "" when never saved
    QTest::addColumn<QString>("expected");       // relative; "~" is the home folder

    // A last folder is given as well, but it is not used while the opened file's own folder can be
    // written to.
    QTest::newRow("beside the opened file") << "in/bookmarks.html" << false << "saved"
                                            << "in/bookmarks-cleaned.html";
    QTest::newRow("keeps an .htm extension") << "in/export.htm" << false << ""
                                             << "in/export-cleaned.htm";
    // "-cleaned" goes in before the last dot only. Cutting at the first dot would lose ".01.02"
    // from the name.
    QTest::newRow("only the last extension") << "in/bookmarks_2024.01.02.html" << false << ""
                                             << "in/bookmarks_2024.01.02-cleaned.html";
    QTest::newRow("no extension") << "in/bookmarks" << false << ""
                                  << "in/bookmarks-cleaned";
    QTest::newRow("Chinese name with spaces") << "in/我的 书签.html" << false << ""
                                              << "in/我的 书签-cleaned.html";
    QTest::newRow("read-only folder: the folder saved to last") << "in/bookmarks.html" << true << "saved"
                                                                << "saved/bookmarks-cleaned.html";
    QTest::newRow("read-only folder, never saved: home") << "in/bookmarks.html" << true << ""
                                                         << "~/bookmarks-cleaned.html";
    // The test creates "saved" but never "gone", so the remembered folder does not exist and the
    // choice falls through to the home folder.
    QTest::newRow("read-only folder, last folder gone: home") << "in/bookmarks.html" << true << "gone"
                                                              << "~/bookmarks-cleaned.html";
}

void TestFileLocations::outputsOfStoresLeaveTheProfile_data()
{
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("lastSaveFolder");
    QTest::addColumn<QString>("expected"); // "~" is the home folder
    QTest::addColumn<bool>("deadLinksBeside");

    // The length is explicit because the data holds zero bytes, at the first of which QByteArray
    // would otherwise stop. The 19 bytes are 15 characters of text, the three escapes and the
    // literal's own terminating zero.
    const QByteArray sqlite("SQLite format 3\0\x10\0", 19);
    // The extension changes along with the folder: "places.sqlite" is proposed as
    // "places-cleaned.html", since the output is not a database.
    QTest::newRow("Firefox's store: home") << "profile/places.sqlite" << sqlite << ""
                                           << "~/places-cleaned.html" << false;
    // The opened name has no extension, yet the proposal ends in ".html", unlike for an HTML file
    // without one.
    QTest::newRow("Chromium's file: the folder saved to last")
        << "profile/Bookmarks" << QByteArray("{\n   \"checksum\": \"\",\n   \"roots\": {") << "saved"
        << "saved/Bookmarks-cleaned.html" << false;
    // Same path and same last folder as the row above. Only the contents differ, so it is the
    // contents and not the name that decide.
    QTest::newRow("an HTML file without extension stays beside itself")
        << "profile/Bookmarks" << QByteArray("<!DOCTYPE NETSCAPE-Bookmark-file-1>") << "saved"
        << "profile/Bookmarks-cleaned" << true;
}

void TestFileLocations::outputsOfStoresLeaveTheProfile()
{
    QFETCH(QString, opened);
    QFETCH(QByteArray, content);
    QFETCH(QString, lastSaveFolder);
    QFETCH(QString, expected);
    QFETCH(bool, deadLinksBeside);

    QTemporaryDir root;
    const QString base = root.path();
    // Called for the folders it creates; the contents are written through a second open below.
    makeFile(base + '/' + opened);
    QFile file(base + '/' + opened);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing flushes the buffered bytes. FileLocations reads the file through a handle of its own
    // and might otherwise find it empty.
    file.close();
    QVERIFY(QDir().mkpath(base + "/saved"));
    const QString last = lastSaveFolder.isEmpty() ? QString() : base + '/' + lastSaveFolder;
    // "~/places-cleaned.html" loses its first character and becomes the home folder followed by
    // "/places-cleaned.html".
    expected = expected.startsWith('~') ? QDir::homePath() + expected.mid(1) : base + '/' + expected;
    // The profile folder is writable in every row, so a proposal outside it comes from what the
    // file holds and not from permissions.
    QCOMPARE(FileLocations::proposedSavePath(base + '/' + opened, last), native(expected));

    // The dead-link file of an installed program goes beside the opened file, not into a profile.
    makeFile(base + "/usr/share/quorvane/default/index.html");
    makeFile(base + "/usr/lib/quorvane/quorvane-browser.so");
    // The bin folder itself is never created; the share and lib folders beside it are enough for
    // the layout to count as installed.
    const FileLocations installed(base + "/usr/bin", base + "/data");
    QVERIFY(installed.isInstalled());
    QCOMPARE(installed.deadLinkFilePath(native(base + '/' + opened)),
             native(base + (deadLinksBeside ? "/profile/失效链接.html" : "/data/失效链接.html")));
}

// Follows the order of choice: the opened file's folder, then the folder saved to last, then home.
// The file name is derived the same way in all three cases.
void TestFileLocations::proposedSavePath()
{
    QFETCH(QString, opened);
    QFETCH(bool, openedFolderReadOnly);
    QFETCH(QString, lastSaveFolder);
    QFETCH(QString, expected);

    QTemporaryDir root;
    const QString base = root.path();
    makeFile(base + '/' + opened);
    QVERIFY(QDir().mkpath(base + "/saved"));
    // The opened file must exist by now, since nothing can be created in the folder afterwards.
    if (openedFolderReadOnly)
        makeReadOnly(base + "/in");
    const QString last = lastSaveFolder.isEmpty() ? QString() : base + '/' + lastSaveFolder;
    if (expected.startsWith('~'))
        expected = QDir::homePath() + expected.mid(1);
    else
        expected = base + '/' + expected;
    QCOMPARE(FileLocations::proposedSavePath(native(base + '/' + opened), last), native(expected));
    // QTemporaryDir could not delete the file inside a read-only folder. Rows that left the folder
    // writable go through this as well, without effect on their result.
    QFile::setPermissions(base + "/in", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// None of these files is created, so the conversion has to work on the text of the argument alone.
void TestFileLocations::commandLineFile_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("expected"); // relative to the working folder unless absolute

    QTest::newRow("absolute path") << "/home/user/bookmarks.html"
                                   << "/home/user/bookmarks.html";
    QTest::newRow("relative path") << "sub/bookmarks.html"
                                   << "sub/bookmarks.html";
    // "sub" need not exist: "./sub/../bookmarks.html" is shortened as text to "bookmarks.html".
    QTest::newRow("dot segments") << "./sub/../bookmarks.html"
                                  << "bookmarks.html";
    QTest::newRow("file URL with escapes") << "file:///home/user/my%20marks.html"
                                           << "/home/user/my marks.html";
    QTest::newRow("Chinese name") << "书签.html"
                                  << "书签.html";
}

void TestFileLocations::commandLineFile()
{
    QFETCH(QString, argument);
    QFETCH(QString, expected);
    // A relative argument counts from the working folder of the process, so the expectation is
    // built from the same folder at run time.
    if (!QDir::isAbsolutePath(expected))
        expected = QDir::currentPath() + '/' + expected;
    QCOMPARE(FileLocations::fromCommandLine(argument), native(expected));
}

// One folder is tested writable and then read-only, so that the permission bits are the only
// difference between the two answers.
void TestFileLocations::writableFolder()
{
    const QString dir = m_dir.filePath(QStringLiteral("w"));
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(FileLocations::isWritableFolder(dir));
    makeReadOnly(dir);
    // Root too is held to the permission bits.
    QVERIFY(!FileLocations::isWritableFolder(dir));
    QVERIFY(!FileLocations::isWritableFolder(m_dir.filePath(QStringLiteral("missing"))));
    makeFile(m_dir.filePath(QStringLiteral("file")));
    // The file can be written to, but a path that is not a folder must still be refused.
    QVERIFY(!FileLocations::isWritableFolder(m_dir.filePath(QStringLiteral("file"))));
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QTEST_GUILESS_MAIN(TestFileLocations)
#include "TestFileLocations.moc"
