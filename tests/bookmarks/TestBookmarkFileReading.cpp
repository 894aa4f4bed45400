// Reading the bookmark file: the parse gets the whole file or fails with a message that names
// it. Files that are not regular files are refused at once, a read error is an error rather
// than the end of the file, and a file that changes while it is read fails the parse.

#include "bookmarks/TBookMarkParser.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int LinkCount = 2000;

// A bookmark file of LinkCount links, about 150 KiB.
QByteArray bookmarkFile()
{
    QByteArray doc = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<META HTTP-EQUIV=\"Content-Type\" "
                     "CONTENT=\"text/html; charset=UTF-8\">\n<DL><p>\n";
    for (int i = 0; i < LinkCount; ++i)
        doc += "    <DT><A HREF=\"https://example.com/" + QByteArray::number(i) + "\">Link " +
               QByteArray::number(i) + " with a title long enough to take some room</A>\n";
    return doc + "</DL><p>\n";
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// The parse's outcome: "ok N" with the item count, or the message.
QString parseOutcome(TBookMarkParser& parser, const QString& path)
{
    try {
        parser.ParseBookMarkFile(path);
        return QStringLiteral("ok %1").arg(parser.BookMarkTree().count());
    } catch (const BookmarkFileError& e) {
        return e.message();
    }
}

// Child process: parses a file and prints the outcome, for the fault injected from outside.
int parseChild(const char* path)
{
    TBookMarkParser parser;
    std::printf("%s\n", parseOutcome(parser, QFile::decodeName(path)).toUtf8().constData());
    return 0;
}

} // namespace

using Change = std::function<void(const QString& path)>;
Q_DECLARE_METATYPE(Change)

class TestBookmarkFileReading : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void notReadable_data();
    void notReadable();
    void changedWhileRead_data();
    void changedWhileRead();
    void readErrorFailsTheParse();

private:
    // A parser that holds the result of an earlier parse, which a failed parse must not leave.
    void parseGoodFile(TBookMarkParser& parser);
    QTemporaryDir m_dir;
    QString m_good;
};

void TestBookmarkFileReading::init()
{
    QVERIFY(m_dir.isValid());
    m_good = m_dir.filePath(QStringLiteral("good.html"));
    writeFile(m_good, bookmarkFile());
}

void TestBookmarkFileReading::parseGoodFile(TBookMarkParser& parser)
{
    QCOMPARE(parseOutcome(parser, m_good), QStringLiteral("ok %1").arg(LinkCount));
}

void TestBookmarkFileReading::notReadable_data()
{
    QTest::addColumn<QString>("name"); // in the test's folder, or an absolute path
    QTest::addColumn<QString>("message");

    QTest::newRow("missing file") << "missing.html"
                                  << "无法打开文件“%1”：No such file or directory";
    QTest::newRow("folder") << "folder.html"
                            << "“%1”是文件夹，不是书签文件";
    QTest::newRow("FIFO without a writer") << "fifo.html"
                                           << "“%1”是管道、设备或套接字，不是书签文件";
    QTest::newRow("device that never ends") << "/dev/zero"
                                            << "“%1”是管道、设备或套接字，不是书签文件";
    QTest::newRow("no permission") << "locked.html"
                                   << "无法打开文件“%1”：Permission denied";
    QTest::newRow("link to a good file") << "link.html"
                                         << "ok 2000";
}

void TestBookmarkFileReading::notReadable()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    if (name == QLatin1String("locked.html") && geteuid() == 0)
        QSKIP("root reads a file without read permission");

    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder.html")));
    const QString fifo = m_dir.filePath(QStringLiteral("fifo.html"));
    QVERIFY(QFileInfo::exists(fifo) || mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QString locked = m_dir.filePath(QStringLiteral("locked.html"));
    writeFile(locked, bookmarkFile());
    QVERIFY(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    QFile::link(m_good, m_dir.filePath(QStringLiteral("link.html")));
    const QString path = QDir::isAbsolutePath(name) ? name : m_dir.filePath(name);

    TBookMarkParser parser;
    parseGoodFile(parser);
    QElapsedTimer clock;
    clock.start();
    const QString outcome = parseOutcome(parser, path);
    QVERIFY2(clock.elapsed() < 2000, "the parse must not wait for anything");
    QCOMPARE(outcome, message.contains(QLatin1String("%1")) ? message.arg(shown(path)) : message);
    QVERIFY(!parser.Active());
    if (!outcome.startsWith(QLatin1String("ok")))
        QCOMPARE(parser.BookMarkTree().count(), 0);
    parseGoodFile(parser);
}

void TestBookmarkFileReading::changedWhileRead_data()
{
    QTest::addColumn<Change>("change"); // done to the file while its third block is read
    QTest::addColumn<QString>("message");

    const QString changed =
        QStringLiteral("文件“%1”在读取过程中%2，导入已取消。请等写入它的程序完成后再导入");
    QTest::newRow("untouched") << Change([](const QString&) {}) << QString("ok %1").arg(LinkCount);
    QTest::newRow("cut short") << Change([](const QString& path) { QVERIFY(QFile::resize(path, 20000)); })
                               << changed.arg("%1", "变短了");
    QTest::newRow("appended to") << Change([](const QString& path) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write("<DT><A HREF=\"https://late.example/\">late</A>\n");
    }) << changed.arg("%1", "变长了");
    QTest::newRow("rewritten in place") << Change([](const QString& path) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.seek(200000 < file.size() ? 200000 : file.size() - 20);
        file.write("Link X");
    }) << changed.arg("%1", "被改写了");
    // A program that saves by renaming a new file over the old one leaves the open file whole.
    QTest::newRow("replaced by a rename") << Change([](const QString& path) {
        const QString fresh = path + QStringLiteral(".new");
        writeFile(fresh, "<DL><DT><A HREF=\"x\">x</A></DL>");
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(fresh, path));
    }) << QString("ok %1").arg(LinkCount);
}

void TestBookmarkFileReading::changedWhileRead()
{
    QFETCH(Change, change);
    QFETCH(QString, message);

    const QString path = m_dir.filePath(QStringLiteral("changing.html"));
    writeFile(path, bookmarkFile());
    // The file's time stamp is set well back, so that a change shows even within one clock tick.
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(
            file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }

    TBookMarkParser parser;
    parseGoodFile(parser);
    parser.setReadBlockSize(4096);
    int blocks = 0;
    parser.setBlockHook([&] {
        if (++blocks == 3)
            change(path);
    });
    const QString outcome = parseOutcome(parser, path);
    parser.setBlockHook({});
    QVERIFY(blocks > 3);
    QCOMPARE(outcome, message.contains(QLatin1String("%1")) ? message.arg(shown(path)) : message);
    if (!outcome.startsWith(QLatin1String("ok")))
        QCOMPARE(parser.BookMarkTree().count(), 0);
}

void TestBookmarkFileReading::readErrorFailsTheParse()
{
    // The kernel's answer to a bad sector or a pulled stick, injected by strace into the reads
    // of this one file only, from the third read on.
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        QSKIP("strace is not installed");
    const auto run = [&](const QStringList& injection) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(strace, QStringList{"-f", "-qq", "-o", "/dev/null", "-P", m_good, "-e", "trace=read"} +
                                injection +
                                QStringList{QCoreApplication::applicationFilePath(), "--parse", m_good});
        if (!child.waitForFinished(60000) || child.exitCode() != 0)
            return QStringLiteral("<child failed>");
        return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    };
    const QString plain = run({});
    if (plain == QLatin1String("<child failed>"))
        QSKIP("strace cannot trace here");
    QCOMPARE(plain, QStringLiteral("ok %1").arg(LinkCount));
    QCOMPARE(run({"-e", "inject=read:error=EIO:when=3+"}),
             QStringLiteral("读取文件“%1”时出错，导入已取消：Input/output error").arg(shown(m_good)));
}

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--parse") == 0)
        return parseChild(argv[2]);
    QCoreApplication app(argc, argv);
    TestBookmarkFileReading test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestBookmarkFileReading.moc"
