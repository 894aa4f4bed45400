// The Debian package made from this build, unpacked into a read-only folder and run from there:
// what it holds, where the window keeps the store and the dead-link file, and the real program
// opening a file named on its command line. The window's part runs in a copy of this test
// placed beside the unpacked program, so that it sees the installed tree as the program does.

#include "app/MessageBox.h"
#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "app/Tfrmdup.h"
#include "desktop/FileLocations.h"
#include "store/TDataModule1.h"
#include "views/LinkGridModel.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// windowKeepsFilesInTheUserFolders sets this for the copy it starts, and main then runs
// InstalledChild in place of TestInstalledLayout. Without the switch the copy would begin
// packaging again and go on to start a further copy.
const char* const ChildVariable = "QV_INSTALLED_LAYOUT_CHILD";

// Two links lie in the folder Work and Gamma lies outside it. The tests count on this: three
// records after an import, Beta as the title to remove, and the rows "Work|Alpha", "Work|Beta" and
// "|Gamma" in the store.
const char* const Bookmarks = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
                              "<DT><H3>Work</H3>\n<DL><p>\n"
                              "  <DT><A HREF=\"http://127.0.0.1:9/a\">Alpha</A>\n"
                              "  <DT><A HREF=\"http://127.0.0.1:9/b\">Beta</A>\n"
                              "</DL><p>\n"
                              "<DT><A HREF=\"http://127.0.0.1:9/c\">Gamma</A>\n"
                              "</DL><p>\n";

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The fields start out as a failure, and run() overwrites the first two after a normal exit.
struct RunResult
{
    int exitCode = -1;
    // Also stays true for a program that could not be started.
    bool crashedOrHung = true;
    QString output;
};

// Blocks until the program ends or timeoutMs has passed. Standard error is merged into the output,
// so callers can print one text when their check fails.
RunResult run(const QString& program, const QStringList& arguments, int timeoutMs,
              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
              const QString& workingDir = QString())
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(environment);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(program, arguments);
    RunResult result;
    // The wait gives false on a timeout and for a program that did not start. A crash passes the
    // wait and is caught by the exit status.
    if (process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit) {
        result.crashedOrHung = false;
        result.exitCode = process.exitCode();
    } else {
        process.kill();
        // The second wait lets the killed process end before its QProcess is destroyed.
        process.waitForFinished();
    }
    // Read after both branches, so a program that ran out of time still shows what it had printed.
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

// Every file and folder under root, relative to it.
QStringList treeOf(const QString& root)
{
    QStringList entries;
    // The Hidden and System flags bring in dot files and broken links, so a stray one of these
    // shows up in a comparison as well.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(root).relativeFilePath(it.next());
    // QDirIterator promises no order, and callers compare these lists for equality.
    entries.sort();
    return entries;
}

void setWritable(const QString& path, bool writable)
{
    QFile::Permissions permissions = QFileInfo(path).permissions();
    const QFile::Permissions write =
        QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther;
    // Taking the right away clears the write bits of owner, group and others, while giving it back
    // sets the owner's alone. A folder of mode 0775 becomes 0555 and then 0755, which is enough to
    // delete what is in it.
    QFile::setPermissions(path, writable ? (permissions | QFile::WriteOwner) : (permissions & ~write));
}

void setTreeWritable(const QString& root, bool writable)
{
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    // The iterator lists what lies beneath root, so root itself is put in by hand. The paths are
    // gathered before the first change, so that no permission changes under a running iterator.
    QStringList paths{root};
    while (it.hasNext())
        paths << it.next();
    for (const QString& path : paths)
        setWritable(path, writable);
}

// Creates the folders on the way to path. A failed check marks the running test as failed and
// leaves this helper, not the function that called it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// A file that cannot be opened gives the same empty array as an empty file. The callers look for
// text in the result, so their own checks then fail.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The part that runs beside the unpacked program: the real window with the store where the
// program would open it, an import from a writable and from a read-only folder, and a removal
// from each.
class InstalledChild : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowKeepsFilesInTheUserFolders();
};

void InstalledChild::windowKeepsFilesInTheUserFolders()
{
    // The QV_ variables and XDG_DATA_HOME come from TestInstalledLayout::environment(), the one
    // channel by which the parent tells this process where its folders are.
    const QString root = qEnvironmentVariable("QV_ROOT");
    const QString dataDir = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/quorvane");
    const FileLocations locations = FileLocations::forApplication();
    // Checked first, because the paths below mean something only if this copy takes itself for an
    // installed program.
    QVERIFY(locations.isInstalled());
    QVERIFY(!locations.keepsFilesNextToExecutable());
    QCOMPARE(locations.databasePath(), native(dataDir + QStringLiteral("/favorites.db")));

    QString errorText, infoText;
    int errorCount = 0;
    // Records the boxes so the run needs no user. Any kind other than Error lands in infoText, and
    // the last error text is kept to be printed when errorCount is not 0.
    MessageBox::setAutoAnswer([&](MessageBox::Kind kind, const QString& text) {
        if (kind == MessageBox::Error) {
            errorText = text;
            ++errorCount;
        } else {
            infoText = text;
        }
    });
    Tfrmdup::setAutoAnswer([](Tfrmdup&) { return int(QDialog::Rejected); });

    TDataModule1 store;
    store.openRepairing(locations.databasePath());
    TfrmMain window(&store);
    // The browser module and the fallback page came from the package's own folders.
    QVERIFY(window.browser());
    QVERIFY(QFileInfo::exists(window.fallbackPagePath()));
    QVERIFY2(window.fallbackPagePath().startsWith(native(root + QStringLiteral("/usr/share/quorvane/"))),
             qPrintable(window.fallbackPagePath()));

    // Beside a bookmark file in a writable folder the dead-link file goes into that same folder.
    // For the read-only folder it has to go to the data folder.
    const struct
    {
        QString bookmarks;
        QString deadLinkFile;
    } cases[] = {
        {qEnvironmentVariable("QV_MARKS") + QStringLiteral("/bookmarks.html"),
         qEnvironmentVariable("QV_MARKS") + QStringLiteral("/失效链接.html")},
        {qEnvironmentVariable("QV_LOCKED") + QStringLiteral("/bookmarks.html"),
         dataDir + QStringLiteral("/失效链接.html")},
    };
    for (const auto& c : cases) {
        // An error in the handler ends up in a message box, which is why errorCount is checked
        // after each call.
        QuorvaneApplication::runHandler([&] { window.TFfile({native(c.bookmarks)}); });
        QVERIFY2(errorCount == 0, qPrintable(errorText));
        // Both rounds share one window and one store. The second import must therefore replace the
        // first: 3 records again, not 6.
        QCOMPARE(store.StmtSelectAll().recordCount(), 3);
        LinkGridModel& grid = window.linkGrid();
        // Row 0 is the header, so three links give gridRowCount() 4 and the rows 1 to 3. Setting
        // the box to false on the other rows makes sure Beta alone is ticked, whatever the import
        // left there.
        for (int r = 1; r < grid.gridRowCount(); ++r)
            grid.setCheckBox(r, grid.cell(3, r) == QLatin1String("Beta"));
        QuorvaneApplication::runHandler([&] { window.btn3Click(); });
        QVERIFY2(errorCount == 0, qPrintable(errorText));
        QCOMPARE(window.deadLinkFilePath(), native(c.deadLinkFile));
        QCOMPARE(infoText,
                 QStringLiteral("失效链接已保存在 ") + native(c.deadLinkFile) + QStringLiteral(" 中"));
        // The removed link must be in the file and a link that stayed must not, so writing out the
        // whole list would fail here.
        const QByteArray dead = fileBytes(c.deadLinkFile);
        QVERIFY2(dead.contains("http://127.0.0.1:9/b") && !dead.contains("http://127.0.0.1:9/a"),
                 dead.constData());
    }
    // The message box handler refers to local variables of this function, so it is taken out
    // before they go.
    Tfrmdup::setAutoAnswer({});
    MessageBox::setAutoAnswer({});
}

// QtTest calls initTestCase first, then the tests in the order they are declared, then
// cleanupTestCase. The tests share the package and the unpacked tree that initTestCase made and
// must leave the tree as they found it.
class TestInstalledLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void packageHoldsTheProgramAndItsDesktopFiles();
    void windowKeepsFilesInTheUserFolders();
    void programOpensTheFileNamedAtStart();
    void cleanupTestCase();

private:
    QString root() const { return m_dir.filePath(QStringLiteral("root")); }
    QString marks() const { return m_dir.filePath(QStringLiteral("home/marks")); }
    QString locked() const { return m_dir.filePath(QStringLiteral("home/locked")); }
    QProcessEnvironment environment(const QString& dataHome) const;

    // Everything the test makes lies in here and is deleted along with this object, provided
    // cleanupTestCase has given the write permissions back.
    QTemporaryDir m_dir;
    QString m_package;
    // What the package itself holds, listed before the copy of this test was added to the tree.
    QStringList m_tree;
};

// Starts from the system's environment, so that programs and libraries are still found, and moves
// the home and XDG folders into the temporary one, away from the user's real files. Each caller
// passes its own dataHome and so begins without a store.
QProcessEnvironment TestInstalledLayout::environment(const QString& dataHome) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
    // Lets the windows run on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QV_ROOT"), root());
    env.insert(QStringLiteral("QV_MARKS"), marks());
    env.insert(QStringLiteral("QV_LOCKED"), locked());
    return env;
}

void TestInstalledLayout::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString packageDir = m_dir.filePath(QStringLiteral("package"));
    // -B sends the package to the temporary folder, so an older package in the build folder cannot
    // be picked up below.
    const RunResult cpack =
        run(QStringLiteral(QV_CPACK_COMMAND),
            {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
             QStringLiteral(QV_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), packageDir},
            300000);
    QVERIFY2(!cpack.crashedOrHung && cpack.exitCode == 0, qPrintable(cpack.output));
    const QStringList packages = QDir(packageDir).entryList({QStringLiteral("*.deb")}, QDir::Files);
    // Must come before constFirst(), which may not be called on an empty list.
    QCOMPARE(packages.size(), 1);
    m_package = QDir(packageDir).filePath(packages.constFirst());

    const RunResult unpack =
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_package, root()}, 60000);
    QVERIFY2(!unpack.crashedOrHung && unpack.exitCode == 0, qPrintable(unpack.output));
    // Listed at this point because the next step adds a file that is not from the package.
    m_tree = treeOf(root());
    // The copy has to be made before the tree is locked, as usr/bin takes no new file afterwards.
    // QFile::copy carries the permissions over, so the copy can be run.
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(),
                        root() + QStringLiteral("/usr/bin/") +
                            QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
    setTreeWritable(root(), false);

    const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    // The XDG rules want the runtime folder open to its owner alone.
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    writeFile(marks() + QStringLiteral("/bookmarks.html"), Bookmarks);
    writeFile(locked() + QStringLiteral("/bookmarks.html"), Bookmarks);
    // Locking the folder is enough to stop new files in it, and the bookmark file can still be
    // read. It has to follow writeFile, which creates that file.
    setWritable(locked(), false);
}

void TestInstalledLayout::packageHoldsTheProgramAndItsDesktopFiles()
{
    QStringList expected = {
        "usr/bin/quorvane",
        "usr/share/applications/org.quorvane.Quorvane.desktop",
        "usr/share/icons/hicolor/scalable/apps/org.quorvane.Quorvane.svg",
        "usr/share/metainfo/org.quorvane.Quorvane.metainfo.xml",
        "usr/share/quorvane/default/index.html",
        "usr/share/quorvane/default/index_en.html",
        "usr/share/man/man1/quorvane.1.gz",
        "usr/share/man/man1/quorvane-cli.1.gz",
        "usr/share/doc/quorvane/copyright",
        "usr/share/doc/quorvane/changelog.Debian.gz",
        "usr/share/lintian/overrides/quorvane",
    };
    if (QV_HAS_CLI)
        expected << "usr/bin/quorvane-cli";
    if (QV_HAS_BROWSER)
        expected << "usr/lib/quorvane/quorvane-browser.so";
    QStringList files;
    for (const QString& entry : m_tree) {
        // The expected list names files, so the folders of the tree are dropped.
        if (QFileInfo(root() + '/' + entry).isFile())
            files << entry;
    }
    // m_tree is sorted already, and the optional entries were appended at the end of this list.
    // The comparison is exact: an extra file fails it just as a missing one does.
    expected.sort();
    QCOMPARE(files, expected);

    // dpkg-shlibdeps named the libraries the programs link; the platform plugins are named by hand.
    const RunResult fields =
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_package, QStringLiteral("Depends")}, 60000);
    QVERIFY2(!fields.crashedOrHung && fields.exitCode == 0, qPrintable(fields.output));
    QStringList needed = {"qt6-qpa-plugins", "libqt6svg6",   "libqt6core6",
                          "libqt6widgets6",  "libsqlite3-0", "libcurl4"};
    if (QV_HAS_BROWSER)
        needed << "libqt6webenginewidgets6";
    // The name must be a whole entry: "libcurl4 (>= 7)" matches, "libcurl4-dev" does not. The $
    // also matches before the line break that ends the output.
    for (const QString& package : needed)
        QVERIFY2(fields.output.contains(QRegularExpression(QStringLiteral("(^|, )%1( |,|$)").arg(package))),
                 qPrintable(package + QStringLiteral(" missing from: ") + fields.output));

    const QString desktop =
        QString::fromUtf8(fileBytes(root() + "/usr/share/applications/org.quorvane.Quorvane.desktop"));
    // The line breaks on both sides make each of these match a whole line, so a further MIME type
    // or argument would fail.
    QVERIFY(desktop.contains(QStringLiteral("\nMimeType=text/html;\n")));
    QVERIFY(desktop.contains(QStringLiteral("\nExec=quorvane %f\n")));
    QVERIFY(desktop.contains(QStringLiteral("\nIcon=org.quorvane.Quorvane\n")));

    // The browser module is loaded by its path: no maintainer script calls ldconfig for it.
    const RunResult info = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--info"), m_package}, 60000);
    QVERIFY2(!info.crashedOrHung && info.exitCode == 0, qPrintable(info.output));
    // dpkg-deb --info lists the control files by name, so a maintainer script would appear in this
    // output.
    QVERIFY2(!info.output.contains(QStringLiteral("postinst")) &&
                 !info.output.contains(QStringLiteral("postrm")),
             qPrintable(info.output));
}

void TestInstalledLayout::windowKeepsFilesInTheUserFolders()
{
    // Separate from the folder of programOpensTheFileNamedAtStart, so neither test can find a
    // store the other one made.
    const QString dataHome = m_dir.filePath(QStringLiteral("data-window"));
    QProcessEnvironment env = environment(dataHome);
    env.insert(QString::fromLatin1(ChildVariable), QStringLiteral("1"));
    const QString child =
        root() + QStringLiteral("/usr/bin/") + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const RunResult result = run(child, {}, 240000, env);
    QVERIFY2(!result.crashedOrHung && result.exitCode == 0, qPrintable(result.output));

    // The child checked the paths the window reports; from here on the parent looks at what is
    // really on the disk.
    QVERIFY(QFileInfo::exists(dataHome + QStringLiteral("/quorvane/favorites.db")));
    QVERIFY(QFileInfo::exists(marks() + QStringLiteral("/失效链接.html")));
    QVERIFY(QFileInfo::exists(dataHome + QStringLiteral("/quorvane/失效链接.html")));
    QCOMPARE(treeOf(locked()), QStringList{"bookmarks.html"});
    QStringList tree = treeOf(root());
    // The copy of this test is the one known addition. With it removed, the tree must equal the
    // package's list, which shows that the run created nothing among the installed files.
    tree.removeOne(QStringLiteral("usr/bin/") + QFileInfo(child).fileName());
    QCOMPARE(tree, m_tree);
}

void TestInstalledLayout::programOpensTheFileNamedAtStart()
{
    const QString dataHome = m_dir.filePath(QStringLiteral("data-program"));
    const QString database = dataHome + QStringLiteral("/quorvane/favorites.db");
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setProcessEnvironment(environment(dataHome));
    program.setWorkingDirectory(marks());
    // A name relative to the working folder, as a terminal passes it.
    program.start(root() + QStringLiteral("/usr/bin/quorvane"), {QStringLiteral("bookmarks.html")});
    QVERIFY(program.waitForStarted());
    // The database appears once the program handles termination signals; asked to end before the
    // import is through, it closes once the import has finished.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(database) || program.state() == QProcess::NotRunning, 120000);
    program.terminate();
    const bool ended = program.waitForFinished(120000);
    // ended stays false even when the kill succeeds, so a program that ignored the request still
    // fails the test.
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    const QString output = QString::fromLocal8Bit(program.readAll());
    QVERIFY2(ended && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
             qPrintable(output));

    TDataModule1 store(database);
    QStringList rows;
    // The field type carries the folder's name. Gamma lies in no folder, so its row starts with
    // the bar.
    for (SqliteQuery& q = store.StmtSelectAll(); !q.eof(); q.next())
        rows << q.fieldByName(QStringLiteral("type")) + '|' + q.fieldByName(QStringLiteral("name"));
    QCOMPARE(rows, QStringList({"Work|Alpha", "Work|Beta", "|Gamma"}));
    // Closed by the signal as by its close button, the window wrote its settings.
    QVERIFY(QFileInfo::exists(m_dir.filePath(QStringLiteral("config/quorvane/quorvane.conf"))));
    QCOMPARE(treeOf(root()).contains(QStringLiteral("usr/bin/favorites.db")), false);
}

void TestInstalledLayout::cleanupTestCase()
{
    // The temporary folder can only be removed once its folders are writable again.
    setTreeWritable(root(), true);
    // Deleting the bookmark file needs write permission on the folder that holds it.
    setWritable(locked(), true);
}

int main(int argc, char** argv)
{
    // Decided before an application object exists, since a process may have just one. The child
    // shows real windows and needs QuorvaneApplication; the parent merely starts processes and
    // gets by without a display.
    if (qEnvironmentVariableIsSet(ChildVariable)) {
        QuorvaneApplication app(argc, argv);
        InstalledChild child;
        return QTest::qExec(&child, argc, argv);
    }
    QCoreApplication app(argc, argv);
    TestInstalledLayout test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestInstalledLayout.moc"
