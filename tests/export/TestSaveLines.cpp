// Saving a bookmark file is all or nothing: every way a save can fail leaves the file that was
// there byte for byte as it was, leaves no temporary file behind, and tells the user the file
// and the system's reason. The program's own files are never overwritten.

#include "export/BookmarkWriter.h"

#include "../support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A bookmark document of about 100 KiB.
QStringList bigDocument()
{
    // A line takes about 115 bytes in UTF-8, so the document is well over the 64 KiB that the size
    // limit rows allow. Shortening it below that would make those rows save without an error. The
    // first arg() fills both places marked %1.
    QStringList lines;
    for (int i = 0; i < 1200; ++i)
        lines << QStringLiteral("<DT><A HREF=\"https://example.com/%1\">书签 %1 %2</A>")
                     .arg(i)
                     .arg(QString(60, 'x'));
    return lines;
}

// The content differs from anything the tests save, so a file that was cut short or partly
// overwritten cannot compare equal to it.
const QByteArray Original =
    QByteArray("\xEF\xBB\xBF<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n") + QByteArray(9000, 'o');

// The marker keeps a missing file from passing for an empty one.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A failed check here ends this helper and marks the test as failed, but the calling test runs on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Lowers the largest file this process may write, for the length of one save. SIGXFSZ would
// end the process; ignored, the write fails with EFBIG instead.
class FileSizeLimit
{
public:
    // The signal is ignored before the limit drops, so no write can meet the limit while the
    // signal would still end the process. Only the soft limit is lowered: a process without
    // privileges could not raise the hard one again.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undone in reverse: the limit goes back up before the old signal handler returns.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    // Limit and signal handler belong to the whole process, so while an object of this class
    // lives, other files the process writes are limited too. Keep its scope to the save.
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
};

// Turns the outcome into text that a row can compare. Only WriterError is caught. Any other
// exception leaves the function and is not taken for a reported failure.
QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const WriterError& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<no error>");
}

} // namespace

class TestSaveLines : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void savesWholeAndKeepsPermissions();
    void failedSaveLosesNothing_data();
    void failedSaveLosesNothing();
    void programFilesAreRefused_data();
    void programFilesAreRefused();
};

void TestSaveLines::savesWholeAndKeepsPermissions()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.html"));
    writeFile(path, Original);
    // Mode 0640 differs from the 0644 that a new file gets under the common umask of 022, so a
    // save that replaced the file without carrying the mode over would show.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));

    int waits = 0;
    BookmarkWriter::SaveLines({QStringLiteral("a"), QStringLiteral("书签")}, path, [&] { ++waits; });
    // The callback has to run at least once while the save is under way. How often depends on
    // timing, so the number is not checked.
    QVERIFY(waits > 0);
    // One byte order mark at the start, then each line in UTF-8 with CR LF, the last line
    // included.
    QCOMPARE(readAll(path), QByteArray("\xEF\xBB\xBF"
                                       "a\r\n"
                                       "\xE4\xB9\xA6\xE7\xAD\xBE\r\n"));
    // Qt reports the rights of the current user next to those of the owner. The test owns the
    // file, so the User flags appear although they were not set above.
    QCOMPARE(QFile::permissions(path),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadUser | QFile::WriteUser);
    // Hidden files are listed as well, since a leftover temporary file may have a name that begins
    // with a dot.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.html"});
}

using Fault = std::function<void(std::function<void()> save)>;
// Lets the test table store the function in a column and QFETCH take it out again.
Q_DECLARE_METATYPE(Fault)

void TestSaveLines::failedSaveLosesNothing_data()
{
    QTest::addColumn<QString>("where");   // "disk" for the small disk, else an ordinary folder
    QTest::addColumn<QString>("name");    // the target, relative to that folder
    QTest::addColumn<bool>("existing");   // whether the target holds a file the user keeps
    QTest::addColumn<Fault>("fault");     // runs the save under the fault
    QTest::addColumn<QString>("message"); // %1 is the target's path
    QTest::addColumn<bool>("onThread");   // written on a thread while the caller's loop runs

    const Fault plain = [](const std::function<void()>& save) { save(); };
    // The same body as plain: the fault lies in the disk, which the test fills before it calls
    // this.
    const Fault diskFull = [](const std::function<void()>& save) { save(); };
    const Fault sizeLimit = [](const std::function<void()>& save) {
        // The limit is lifted when the lambda is left, also when the save throws, so the checks
        // that follow run without it.
        FileSizeLimit limit(64 * 1024);
        save();
    };
    QTest::newRow("disk full, replacing a file")
        << "disk"
        << "out.html" << true << diskFull << "无法写入文件“%1”，原有的文件没有改动：No space left on device"
        << false;
    // A document this small can sit in the buffer with the write reported as done. The error then
    // appears only when the buffer is flushed, and it must be noticed there too.
    QTest::newRow("disk full, a document smaller than a write buffer")
        << "disk"
        << "small.html" << true << diskFull << "无法写入文件“%1”，原有的文件没有改动：No space left on device"
        << false;
    // With no earlier file, the message leaves out the clause saying that the existing file was
    // not changed.
    QTest::newRow("disk full, new file")
        << "disk"
        << "out.html" << false << diskFull << "无法写入文件“%1”：No space left on device" << false;
    QTest::newRow("file size limit, replacing a file")
        << "dir"
        << "out.html" << true << sizeLimit << "无法写入文件“%1”，原有的文件没有改动：File too large" << false;
    // Here the failure comes before any writing, so the message speaks of creating the file
    // instead of writing it.
    QTest::newRow("missing folder") << "dir"
                                    << "missing/out.html" << false << plain
                                    << "无法创建文件“%1”：No such file or directory" << false;
    QTest::newRow("target is a folder")
        << "dir"
        << "folder.html" << false << plain << "无法创建文件“%1”：Filename refers to a directory" << false;
    QTest::newRow("disk full, replacing a file, on a thread")
        << "disk"
        << "out.html" << true << diskFull << "无法写入文件“%1”，原有的文件没有改动：No space left on device"
        << true;
    // The size limit holds for the whole process, so it also reaches a write made on another
    // thread.
    QTest::newRow("file size limit, on a thread")
        << "dir"
        << "out.html" << true << sizeLimit << "无法写入文件“%1”，原有的文件没有改动：File too large" << true;
}

void TestSaveLines::failedSaveLosesNothing()
{
    QFETCH(QString, where);
    QFETCH(QString, name);
    QFETCH(bool, existing);
    QFETCH(Fault, fault);
    QFETCH(QString, message);
    QFETCH(bool, onThread);

    QTemporaryDir dir;
    // Set up for each row, also for those that use the ordinary folder. Only the disk rows depend
    // on the mount.
    SmallDisk disk(256 * 1024);
    QString folder = dir.path();
    if (where == QLatin1String("disk")) {
        if (!disk.isMounted())
            QSKIP("a full disk needs a small tmpfs, which only root can mount; the file size limit row "
                  "covers the write failure");
        folder = QFileInfo(disk.filePath(QStringLiteral("x"))).absolutePath();
    }
    // Made in every row so that the folder is the same throughout. Only the row that targets this
    // name runs into it.
    QDir(folder).mkdir(QStringLiteral("folder.html"));
    const QString path = QDir(folder).filePath(name);
    if (existing)
        writeFile(path, Original);
    // The order matters. The original file is written while there is still room, the listing is
    // taken without the filler, and only then is the disk filled.
    const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    if (where == QLatin1String("disk"))
        disk.fill();

    int waits = 0;
    const std::function<void()> whileWriting = [&] { ++waits; };
    const QStringList lines =
        name == QLatin1String("small.html") ? QStringList{QStringLiteral("<DL><p>")} : bigDocument();
    // From the inside out: the save, the fault around it, then the capture of the error. Without a
    // callback the save gets an empty function.
    const QString error = errorOf(
        [&] { fault([&] { BookmarkWriter::SaveLines(lines, path, onThread ? whileWriting : nullptr); }); });
    // With a callback, the caller must have been served during the write even though the save
    // failed. Without one, the counter stays at 0.
    QVERIFY(onThread ? waits > 0 : waits == 0);
    QCOMPARE(error, message.arg(QDir::toNativeSeparators(path)));
    if (existing)
        QCOMPARE(readAll(path), Original);
    else
        QVERIFY(!QFileInfo(path).isFile());
    QStringList after = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    // The filler was added after the first listing, so it has to be taken out before the two are
    // compared.
    after.removeAll(SmallDisk::FillerName);
    QCOMPARE(after, before);

    // With the fault gone the same save goes through.
    disk.release();
    // For a target that is a folder, or whose folder is missing, the obstacle is still there and a
    // second save could not succeed.
    if (QFileInfo(path).isDir() || !QFileInfo(QFileInfo(path).absolutePath()).isDir())
        return;
    BookmarkWriter::SaveLines(bigDocument(), path);
    QVERIFY(readAll(path).endsWith("</A>\r\n"));
}

void TestSaveLines::programFilesAreRefused_data()
{
    QTest::addColumn<QString>("target"); // relative to the program's folder
    QTest::addColumn<QString>("what");   // what the user is told it is; empty: saved

    QTest::newRow("the database") << "bin/favorites.db"
                                  << "书签库";
    QTest::newRow("the database by another path") << "bin/../bin/./favorites.db"
                                                  << "书签库";
    QTest::newRow("a link to the database") << "link.db"
                                            << "书签库";
    // A hard link is a second name for the same file, and resolving paths does not lead from one
    // to the other. Only the identity of the file itself gives it away.
    QTest::newRow("a hard link to the executable") << "hard-link"
                                                   << "程序文件";
    // The link is in the folder part of the path, and the last component is an ordinary file.
    QTest::newRow("through a linked folder") << "linked-bin/quorvane"
                                             << "程序文件";
    // Nothing exists at this path yet, so there is no file to compare and the path itself has to
    // decide.
    QTest::newRow("the dead-link file before it exists") << "bin/失效链接.html"
                                                         << "失效链接文件";
    QTest::newRow("another file in the same folder") << "bin/cleaned.html" << QString();
    // The name alone must not be enough for a refusal.
    QTest::newRow("a file of the same name elsewhere") << "favorites.db" << QString();
}

void TestSaveLines::programFilesAreRefused()
{
    QFETCH(QString, target);
    QFETCH(QString, what);

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("bin")));
    const QString db = dir.filePath(QStringLiteral("bin/favorites.db"));
    const QString exe = dir.filePath(QStringLiteral("bin/quorvane"));
    writeFile(db, "db");
    writeFile(exe, "exe");
    QVERIFY(QFile::link(db, dir.filePath(QStringLiteral("link.db"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("bin")), dir.filePath(QStringLiteral("linked-bin"))));
    // On Unix, QFile::link makes symbolic links, so the hard link needs the system call.
    QCOMPARE(
        ::link(QFile::encodeName(exe).constData(), QFile::encodeName(dir.filePath("hard-link")).constData()),
        0);
    const QList<BookmarkWriter::ProgramFile> files{
        {db, QStringLiteral("书签库")},
        {dir.filePath(QStringLiteral("bin/失效链接.html")), QStringLiteral("失效链接文件")},
        {exe, QStringLiteral("程序文件")},
    };

    const QString path = dir.filePath(target);
    const QString error = errorOf([&] { BookmarkWriter::refuseProgramFiles(path, files); });
    // An empty text marks the rows where the target is allowed and no error may be thrown.
    if (what.isEmpty()) {
        QCOMPARE(error, QStringLiteral("<no error>"));
    } else {
        QCOMPARE(error, QStringLiteral("不能保存到“%1”：这是本程序的%2，请另选一个文件")
                            .arg(QDir::toNativeSeparators(path), what));
    }
    // The check must leave the database as it was, also when the target is a link to it.
    QCOMPARE(readAll(db), QByteArray("db"));
}

QTEST_GUILESS_MAIN(TestSaveLines)
#include "TestSaveLines.moc"
