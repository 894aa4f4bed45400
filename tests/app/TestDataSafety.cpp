// Nothing is lost to a failed read or write, seen through the window: for each failure, the
// message the user sees, and proof that nothing was lost. A failed import leaves the session
// (the folder tree, the grid with its ticks and marks, the store, the labels) as it was; a failed
// save leaves the file that was there byte for byte; a failed removal leaves the dead-link file,
// the grid and the tree as they were; and the next import works.

#include "../support/SmallDisk.h"
#include "AppTestSupport.h"

#include "app/FileDialog.h"
#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "app/Tfrmdup.h"
#include "checker/CheckRun.h"
#include "export/DeadLinkRemoval.h"
#include "views/CheckTreeModel.h"
#include "views/LinkGridModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTimer>
#include <QTreeView>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

QByteArray bookmarkFile(int extraLinks = 0, int titleLength = 0)
{
    QByteArray body = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n<DL><p>\n"
                      "<DT><H3>Work</H3>\n<DL><p>\n"
                      "<DT><A HREF=\"http://mail.example/\">Mail</A>\n"
                      "<DT><H3>Docs</H3>\n<DL><p>\n<DT><A HREF=\"http://wiki.example/\">Wiki</A>\n</DL><p>\n"
                      "<DT><A HREF=\"http://calendar.example/\">Calendar</A>\n"
                      "</DL><p>\n"
                      "<DT><H3>Home</H3>\n<DL><p>\n<DT><A HREF=\"http://news.example/\">News</A>\n</DL><p>\n";
    for (int i = 0; i < extraLinks; ++i)
        body += "<DT><A HREF=\"http://extra.example/" + QByteArray::number(i) + "\">" +
                QByteArray(titleLength, 'x') + QByteArray::number(i) + "</A>\n";
    return body + "</DL><p>\n";
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The dead-link file's item lines (headings, links, descriptions) without their indentation,
// with the removal times as "T".
QStringList itemLinesOf(const QString& path)
{
    QStringList lines;
    for (const QString& line :
         QString::fromUtf8(withoutRemovalTimes(readAll(path))).split(QStringLiteral("\r\n"))) {
        if (line.contains(QLatin1String("<DT>")) || line.contains(QLatin1String("<DD>")))
            lines << line.trimmed();
    }
    return lines;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Everything of the session that a failure must leave alone.
struct Session
{
    QStringList tree;  // level, text, tick and id of every node
    QStringList grid;  // every cell, box, colour and id of every row
    QStringList store; // every row of the store
    QStringList labels;
};

} // namespace

// The window over a store in a folder of its own, which may be a small disk that fills up.
struct SafetyFixture
{
    QTemporaryDir dir;
    SmallDisk disk{2 * 1024 * 1024};
    QString storePath;
    std::unique_ptr<TDataModule1> store;
    std::unique_ptr<TfrmMain> window;
    QString errorText;
    int errorCount = 0;
    QString infoText;
    int infoCount = 0;

    explicit SafetyFixture(bool storeOnSmallDisk)
    {
        storePath = storeOnSmallDisk ? disk.filePath(QStringLiteral("favorites.db"))
                                     : dir.filePath(QStringLiteral("favorites.db"));
        store = std::make_unique<TDataModule1>(300);
        store->openRepairing(storePath);
        window = std::make_unique<TfrmMain>(store.get());
        removeDeadLinkFiles(window->deadLinkFilePath());
        MessageBox::setAutoAnswer([this](MessageBox::Kind kind, const QString& text) {
            if (kind == MessageBox::Error) {
                errorText = text;
                ++errorCount;
            } else if (kind != MessageBox::RemovalQuestion) {
                infoText = text;
                ++infoCount;
            }
        });
        Tfrmdup::setAutoAnswer([](Tfrmdup&) { return int(QDialog::Rejected); });
    }
    ~SafetyFixture()
    {
        removeDeadLinkFiles(window->deadLinkFilePath());
        window.reset();
        store.reset();
        MessageBox::setAutoAnswer({});
        Tfrmdup::setAutoAnswer({});
    }

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        writeFile(path, bytes);
        return path;
    }
    void import(const QString& path)
    {
        QuorvaneApplication::runHandler([&] { window->TFfile({path}); });
    }
    int rowOf(const QString& title) const
    {
        for (int r = 1; r < window->linkGrid().gridRowCount(); ++r)
            if (window->linkGrid().cell(LinkGridModel::TitleColumn, r) == title)
                return r;
        return -1;
    }
    // An imported file, a check run's marks on two rows and the user's tick on one.
    void startSession()
    {
        import(write(QStringLiteral("base.html"), bookmarkFile()));
        QCOMPARE(errorCount, 0);
        LinkGridModel& grid = window->linkGrid();
        grid.setCell(5, rowOf(QStringLiteral("Mail")), QStringLiteral("√"));
        grid.setFontColor(5, rowOf(QStringLiteral("Mail")), 0x008000);
        grid.setCell(5, rowOf(QStringLiteral("Wiki")), QStringLiteral("×"));
        grid.setFontColor(5, rowOf(QStringLiteral("Wiki")), 0x0000ff);
        grid.setCheckBox(rowOf(QStringLiteral("Wiki")), true);
        window->folderTree().setTicked(window->folderTree().nodeAt(0), true);
    }
    Session session()
    {
        Session s;
        CheckTreeModel& tree = window->folderTree();
        for (int i = 0; i < tree.count(); ++i) {
            CheckTreeModel::Node* node = tree.nodeAt(i);
            s.tree << QStringLiteral("%1 %2 %3 %4")
                          .arg(tree.level(node))
                          .arg(tree.text(node))
                          .arg(tree.isTicked(node))
                          .arg(tree.id(node));
        }
        const LinkGridModel& grid = window->linkGrid();
        for (int r = 0; r < grid.gridRowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < LinkGridModel::ColumnCount; ++c)
                row << grid.cell(c, r) << QString::number(grid.fontColor(c, r));
            row << QString::number(grid.hasCheckBox(r)) << QString::number(grid.isChecked(r))
                << QString::number(grid.rowId(r));
            s.grid << row.join(QLatin1Char('|'));
        }
        if (store->con1.isOpen()) {
            for (SqliteQuery& q = store->StmtSelectAll(); !q.eof(); q.next())
                s.store << q.fieldByName(QStringLiteral("id")) + QLatin1Char('|') +
                               q.fieldByName(QStringLiteral("name"));
        }
        s.labels << window->Label3->text() << window->RzStatusPane1->text()
                 << QString::number(window->rCheckTreeView1->isVisibleTo(window.get()));
        return s;
    }
};

using Failure = std::function<void(SafetyFixture& fx)>;
Q_DECLARE_METATYPE(Failure)

class TestDataSafety : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failuresLoseNothing_data();
    void failuresLoseNothing();
    void secondRemovalKeepsTheFirstOnesLinks();
    void deadLinkFileOfAnotherFileGrows();
    void unreadableDeadLinkFileStays_data();
    void unreadableDeadLinkFileStays();
    void unsavedWorkIsAskedAbout_data();
    void unsavedWorkIsAskedAbout();
    void saveQuestionBox_data();
    void saveQuestionBox();
    void saveNeedsNoStoreDuringARun();
};

void TestDataSafety::failuresLoseNothing_data()
{
    QTest::addColumn<bool>("needsSmallDisk"); // the store, or the save's target, on a disk that fills
    QTest::addColumn<Failure>("failure");     // does what fails, and checks the files it touched
    QTest::addColumn<QString>("message");     // what the user is told; %1 is the folder it names

    QTest::newRow("import of a missing file") << false << Failure([](SafetyFixture& fx) {
        fx.import(fx.dir.filePath(QStringLiteral("missing.html")));
    }) << "无法打开文件“%1/missing.html”：No such file or directory.";
    QTest::newRow("import of a folder") << false << Failure([](SafetyFixture& fx) {
        QDir(fx.dir.path()).mkdir(QStringLiteral("folder.html"));
        fx.import(fx.dir.filePath(QStringLiteral("folder.html")));
    }) << "“%1/folder.html”是文件夹，不是书签文件.";
    QTest::newRow("import of a FIFO without a writer") << false << Failure([](SafetyFixture& fx) {
        const QString fifo = fx.dir.filePath(QStringLiteral("fifo.html"));
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QElapsedTimer clock;
        clock.start();
        fx.import(fifo);
        QVERIFY(clock.elapsed() < 2000);
    }) << "“%1/fifo.html”是管道、设备或套接字，不是书签文件.";
    QTest::newRow("import while the disk is full")
        << true << Failure([](SafetyFixture& fx) {
               const QString big = fx.write(QStringLiteral("big.html"), bookmarkFile(3000, 400));
               fx.disk.fill();
               fx.import(big);
               fx.disk.release();
           })
        << "磁盘已满，无法写入书签库“%1/favorites.db”，刚才的操作没有生效。请腾出磁盘空间后再试 (database or "
           "disk is full)";
    QTest::newRow("import while another program holds the store")
        << false << Failure([](SafetyFixture& fx) {
               // This process lets go of the file, which another then takes and keeps.
               fx.store->con1.close();
               fx.store->open(fx.storePath);
               SqliteConnection other;
               other.open(fx.storePath);
               other.execScript(QStringLiteral("delete from favorites where id='-1'"));
               fx.import(fx.write(QStringLiteral("other.html"), bookmarkFile(5)));
           })
        << "书签库“%1/favorites.db”正被另一个程序占用（多半是另一个正在运行的 "
           "Quorvane），等候后仍未释放。请关闭那个程序后再试 "
           "(database is locked)";
    QTest::newRow("save while the disk is full") << true << Failure([](SafetyFixture& fx) {
        const QString target = fx.disk.filePath(QStringLiteral("saved.html"));
        const QByteArray original = bookmarkFile(200, 100);
        writeFile(target, original);
        const QStringList entries = fx.disk.entries();
        // A store that grows no more, so that only the save needs room.
        fx.store->con1.execScript(QStringLiteral("PRAGMA max_page_count=1"));
        fx.disk.fill();
        FileDialog::setNextFileName(target);
        QuorvaneApplication::runHandler([&] { fx.window->btn4Click(); });
        fx.disk.release();
        QCOMPARE(readAll(target), original);
        QCOMPARE(fx.disk.entries(), entries);
    }) << "无法写入文件“%1/saved.html”，原有的文件没有改动：No space left on device.";
    QTest::newRow("save over the store") << false << Failure([](SafetyFixture& fx) {
        const QByteArray before = readAll(fx.storePath);
        FileDialog::setNextFileName(fx.storePath);
        QuorvaneApplication::runHandler([&] { fx.window->btn4Click(); });
        QCOMPARE(readAll(fx.storePath), before);
    }) << "不能保存到“%1/favorites.db”：这是本程序的书签库，请另选一个文件.";
    QTest::newRow("save over the store's lock file") << false << Failure([](SafetyFixture& fx) {
        const QString lockFile = fx.storePath + QStringLiteral(".lock");
        const QByteArray before = readAll(lockFile);
        FileDialog::setNextFileName(lockFile);
        QuorvaneApplication::runHandler([&] { fx.window->btn4Click(); });
        QCOMPARE(readAll(lockFile), before);
        QVERIFY(!before.isEmpty());
    }) << "不能保存到“%1/favorites.db.lock”：这是本程序的书签库的锁文件，请另选一个文件.";
    QTest::newRow("save over the dead-link file") << false << Failure([](SafetyFixture& fx) {
        const QString deadFile = fx.window->deadLinkFilePath();
        writeFile(deadFile, "earlier dead links");
        FileDialog::setNextFileName(deadFile);
        QuorvaneApplication::runHandler([&] { fx.window->btn4Click(); });
        QCOMPARE(readAll(deadFile), QByteArray("earlier dead links"));
        fx.errorText.replace(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()),
                             QDir::toNativeSeparators(fx.dir.path()));
    }) << "不能保存到“%1/失效链接.html”：这是本程序的失效链接文件，请另选一个文件.";
    QTest::newRow("save over the program") << false << Failure([](SafetyFixture& fx) {
        const QByteArray before = readAll(QCoreApplication::applicationFilePath());
        FileDialog::setNextFileName(QCoreApplication::applicationFilePath());
        QuorvaneApplication::runHandler([&] { fx.window->btn4Click(); });
        QCOMPARE(readAll(QCoreApplication::applicationFilePath()), before);
        fx.errorText.replace(QCoreApplication::applicationDirPath(), fx.dir.path());
    }) << "不能保存到“%1/TestDataSafety”：这是本程序的程序文件，请另选一个文件.";
    QTest::newRow("removal whose file cannot be written") << false << Failure([](SafetyFixture& fx) {
        const QString deadFile = fx.window->deadLinkFilePath();
        writeFile(deadFile, bookmarkFile());
        const QStringList entries = QDir(QCoreApplication::applicationDirPath()).entryList(QDir::Files);
        // The file would outgrow what this process may write: SIGXFSZ ignored, the write fails.
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = 64;
        setrlimit(RLIMIT_FSIZE, &limit);
        QuorvaneApplication::runHandler([&] { fx.window->btn3Click(); });
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        QCOMPARE(readAll(deadFile), bookmarkFile());
        QCOMPARE(QDir(QCoreApplication::applicationDirPath()).entryList(QDir::Files), entries);
        fx.errorText.replace(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()),
                             QDir::toNativeSeparators(fx.dir.path()));
    }) << "无法写入文件“%1/失效链接.html”，原有的文件没有改动：File too large.";
}

void TestDataSafety::failuresLoseNothing()
{
    QFETCH(bool, needsSmallDisk);
    QFETCH(Failure, failure);
    QFETCH(QString, message);

    SafetyFixture fx(needsSmallDisk);
    if (needsSmallDisk && !fx.disk.isMounted())
        QSKIP("a full disk needs a small tmpfs, which only root can mount");
    fx.startSession();
    const Session before = fx.session();

    failure(fx);
    QCOMPARE(fx.errorCount, 1);
    const QString shownDir = QDir::toNativeSeparators(
        QFileInfo(needsSmallDisk ? fx.storePath : fx.dir.filePath("x")).absolutePath());
    QCOMPARE(fx.errorText, message.arg(shownDir));
    QCOMPARE(fx.infoCount, 0); // nothing was confirmed

    const Session after = fx.session();
    QCOMPARE(after.tree, before.tree);
    QCOMPARE(after.grid, before.grid);
    QCOMPARE(after.store, before.store);
    QCOMPARE(after.labels, before.labels);

    // The store, the disk and the window are fit for the next import.
    fx.import(fx.write(QStringLiteral("next.html"), bookmarkFile(3)));
    QCOMPARE(fx.errorCount, 1);
    QCOMPARE(fx.window->linkGrid().gridRowCount(), 1 + 4 + 3);
    QCOMPARE(fx.session().store.size(), 4 + 3);
}

void TestDataSafety::secondRemovalKeepsTheFirstOnesLinks()
{
    SafetyFixture fx(false);
    fx.startSession();
    QuorvaneApplication::runHandler([&] { fx.window->btn3Click(); }); // Wiki, ticked by the session
    const QStringList first = itemLinesOf(fx.window->deadLinkFilePath());
    fx.window->linkGrid().setCheckBox(fx.rowOf(QStringLiteral("News")), true);
    fx.window->linkGrid().setCheckBox(fx.rowOf(QStringLiteral("Mail")), true);
    QuorvaneApplication::runHandler([&] { fx.window->btn3Click(); });
    QCOMPARE(fx.errorCount, 0);

    // The file holds all three once, inside their folders: the first removal's link where it
    // was, the second's at the end of their folders.
    const QStringList second = itemLinesOf(fx.window->deadLinkFilePath());
    QCOMPARE(second, (QStringList{
                         QStringLiteral("<DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\" >Work</H3>"),
                         QStringLiteral("<DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\" >Docs</H3>"),
                         QStringLiteral("<DT><A HREF=\"http://wiki.example/\">Wiki</A>"),
                         QStringLiteral("<DD>检测时间: T"),
                         QStringLiteral("<DT><A HREF=\"http://mail.example/\">Mail</A>"),
                         QStringLiteral("<DD>检测时间: T"),
                         QStringLiteral("<DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\" >Home</H3>"),
                         QStringLiteral("<DT><A HREF=\"http://news.example/\">News</A>"),
                         QStringLiteral("<DD>检测时间: T"),
                     }));
    QCOMPARE(second.mid(0, first.size()), first);
    QCOMPARE(fx.window->linkGrid().gridRowCount(), 1 + 1);

    // A new import starts a new session, whose removals join the same file.
    fx.import(fx.write(QStringLiteral("again.html"), bookmarkFile()));
    fx.window->linkGrid().setCheckBox(fx.rowOf(QStringLiteral("Calendar")), true);
    QuorvaneApplication::runHandler([&] { fx.window->btn3Click(); });
    QCOMPARE(fx.errorCount, 0);
    const QStringList third = itemLinesOf(fx.window->deadLinkFilePath());
    QCOMPARE(third.mid(0, 6), second.mid(0, 6));
    QCOMPARE(third.mid(6, 2),
             (QStringList{QStringLiteral("<DT><A HREF=\"http://calendar.example/\">Calendar</A>"),
                          QStringLiteral("<DD>检测时间: T")}));
    QCOMPARE(third.mid(8), second.mid(6));
}

void TestDataSafety::deadLinkFileOfAnotherFileGrows()
{
    // The file of the first session, read from another bookmark file in the same folder, with a
    // reason and a removal time that must stay as they are.
    SafetyFixture fx(false);
    fx.import(
        fx.write(QStringLiteral("old.html"),
                 "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><H3 ADD_DATE=\"7\">Work</H3>\n<DL><p>\n"
                 "<DT><A HREF=\"http://old.example/\" ADD_DATE=\"8\">Old &lt;b&gt;</A>\n<DD>my note\n"
                 "</DL><p>\n<DT><A HREF=\"http://top.example/\">Top</A>\n</DL><p>\n"));
    fx.window->linkGrid().setCheckBox(fx.rowOf(QStringLiteral("Old <b>")), true);
    fx.window->linkGrid().setCheckBox(fx.rowOf(QStringLiteral("Top")), true);
    QuorvaneApplication::runHandler([&] { fx.window->btn3Click(); });
    const QByteArray firstBytes = readAll(fx.window->deadLinkFilePath());

    // Another file of the same folder: its dead links join the file instead of replacing it.
    fx.startSession(); // Wiki ticked
    fx.window->linkGrid().setCheckBox(fx.rowOf(QStringLiteral("News")), true);
    QuorvaneApplication::runHandler([&] { fx.window->btn3Click(); });
    QCOMPARE(fx.errorCount, 0);
    const QByteArray bytes = readAll(fx.window->deadLinkFilePath());
    const QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    const QStringList firstLines = QString::fromUtf8(firstBytes).split(QStringLiteral("\r\n"));
    // Work keeps its own heading, Old keeps its lines with its note and the time it left, and
    // Docs with Wiki goes in after it; Top stays next; Home with News comes last.
    QStringList expected = firstLines.mid(0, 12);
    expected << QStringLiteral("    <DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\" >Docs</H3>")
             << QStringLiteral("    <DL><p>")
             << QStringLiteral("        <DT><A HREF=\"http://wiki.example/\">Wiki</A>");
    QCOMPARE(firstLines.at(8), QStringLiteral("<DT><H3 ADD_DATE=\"7\">Work</H3>"));
    QCOMPARE(firstLines.at(10),
             QStringLiteral("    <DT><A HREF=\"http://old.example/\" ADD_DATE=\"8\">Old &lt;b&gt;</A>"));
    QVERIFY2(firstLines.at(11).startsWith(QStringLiteral("    <DD>my note<BR>检测时间: 20")),
             qPrintable(firstLines.at(11)));
    QCOMPARE(lines.mid(0, expected.size()), expected);
    const QStringList rest =
        QString::fromUtf8(withoutRemovalTimes(bytes)).split(QStringLiteral("\r\n")).mid(expected.size());
    QCOMPARE(rest, (QStringList{"        <DD>检测时间: T", "    </DL><p>", "</DL><p>",
                                "<DT><A HREF=\"http://top.example/\">Top</A>", "<DD>检测时间: T",
                                "<DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\" >Home</H3>", "<DL><p>",
                                "    <DT><A HREF=\"http://news.example/\">News</A>", "    <DD>检测时间: T",
                                "</DL><p>", "</DL><p>", ""}));
    QCOMPARE(fx.infoText, DeadLinkRemoval::savedMessage(fx.window->deadLinkFilePath()));
}

void TestDataSafety::unreadableDeadLinkFileStays_data()
{
    QTest::addColumn<QByteArray>("earlier"); // the file there; "<folder>" for a folder
    QTest::addColumn<QString>("why");        // part of the reason given

    QTest::newRow("not a bookmark file") << QByteArray("earlier dead links\n") << "文件中没有任何书签";
    QTest::newRow("an empty file") << QByteArray() << "文件中没有任何书签";
    QTest::newRow("cut off inside a link")
        << QByteArray(
               "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><A HREF=\"http://a.example/\">A</A>\n"
               "<DT><A HREF=\"http://b.exa")
        << "第 4 行";
    QTest::newRow("bytes its character set does not allow")
        << QByteArray(
               "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
               "charset=UTF-8\">\n<DL><p>\n<DT><A HREF=\"http://a.example/\">\xff\xfe</A>\n</DL><p>\n")
        << "个字节不符合它声明的字符集";
    QTest::newRow("a folder") << QByteArray("<folder>") << "是文件夹";
}

void TestDataSafety::unreadableDeadLinkFileStays()
{
    QFETCH(QByteArray, earlier);
    QFETCH(QString, why);

    SafetyFixture fx(false);
    fx.startSession(); // Wiki ticked
    const QString deadFile = fx.window->deadLinkFilePath();
    const bool folder = earlier == "<folder>";
    if (folder)
        QVERIFY(QDir().mkpath(deadFile));
    else
        writeFile(deadFile, earlier);
    const auto cleanUp = qScopeGuard([&] { QDir().rmdir(deadFile); });
    const QString beside = deadFile.chopped(5) + QStringLiteral("-2.html");

    QuorvaneApplication::runHandler([&] { fx.window->btn3Click(); });
    QCOMPARE(fx.errorCount, 0);
    // The file stays as it was; the links went beside it, and the confirmation says so.
    if (folder)
        QVERIFY(QFileInfo(deadFile).isDir());
    else
        QCOMPARE(readAll(deadFile), earlier);
    QVERIFY(readAll(beside).contains("http://wiki.example/"));
    QVERIFY2(fx.infoText.startsWith(
                 QStringLiteral("“%1”不是可以读取的书签文件（").arg(QDir::toNativeSeparators(deadFile))),
             qPrintable(fx.infoText));
    QVERIFY2(fx.infoText.contains(why), qPrintable(fx.infoText));
    QVERIFY2(
        fx.infoText.endsWith(
            QStringLiteral("），没有改动它；失效链接已另存在 %1 中").arg(QDir::toNativeSeparators(beside))),
        qPrintable(fx.infoText));
    QCOMPARE(fx.window->linkGrid().gridRowCount(), 1 + 3);

    // The next removal finds the links beside it and adds to them there.
    fx.window->linkGrid().setCheckBox(fx.rowOf(QStringLiteral("News")), true);
    QuorvaneApplication::runHandler([&] { fx.window->btn3Click(); });
    QCOMPARE(fx.errorCount, 0);
    const QByteArray both = readAll(beside);
    QCOMPARE(both.count("http://wiki.example/"), 1);
    QCOMPARE(both.count("http://news.example/"), 1);
    QVERIFY(!QFileInfo::exists(deadFile.chopped(5) + QStringLiteral("-3.html")));
    if (!folder)
        QCOMPARE(readAll(deadFile), earlier);
}

void TestDataSafety::unsavedWorkIsAskedAbout_data()
{
    QTest::addColumn<QString>("work");   // what was done before: removal, duplicates, saved, nothing
    QTest::addColumn<QString>("action"); // close, drop, open, handed (by a later start)
    QTest::addColumn<int>("answer");     // MessageBox::SaveChoice
    QTest::addColumn<bool>("saveDialogConfirmed");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("goesOn"); // the window closes, or the other file is opened
    QTest::addColumn<bool>("saved");

    const int save = MessageBox::Save, discard = MessageBox::Discard, cancel = MessageBox::Cancel;
    QTest::newRow("close, cancel: the window stays") << "removal"
                                                     << "close" << cancel << true << true << false << false;
    QTest::newRow("close, don't save") << "removal"
                                       << "close" << discard << true << true << true << false;
    QTest::newRow("close, save") << "removal"
                                 << "close" << save << true << true << true << true;
    QTest::newRow("close, save, the dialog cancelled: the window stays")
        << "removal"
        << "close" << save << false << true << false << false;
    QTest::newRow("close after deleting duplicates, cancel")
        << "duplicates"
        << "close" << cancel << true << true << false << false;
    QTest::newRow("close after save as: no question") << "saved"
                                                      << "close" << cancel << true << false << true << false;
    QTest::newRow("close without changes: no question")
        << "nothing"
        << "close" << cancel << true << false << true << false;
    QTest::newRow("drop, cancel: nothing opened") << "removal"
                                                  << "drop" << cancel << true << true << false << false;
    QTest::newRow("drop, don't save") << "removal"
                                      << "drop" << discard << true << true << true << false;
    QTest::newRow("drop, save") << "removal"
                                << "drop" << save << true << true << true << true;
    QTest::newRow("open button, cancel") << "removal"
                                         << "open" << cancel << true << true << false << false;
    QTest::newRow("open button, save") << "removal"
                                       << "open" << save << true << true << true << true;
    QTest::newRow("open button, save, the dialog cancelled")
        << "removal"
        << "open" << save << false << true << false << false;
    QTest::newRow("handed over by a later start, cancel")
        << "removal"
        << "handed" << cancel << true << true << false << false;
    QTest::newRow("handed over by a later start, don't save")
        << "removal"
        << "handed" << discard << true << true << true << false;
    QTest::newRow("handed over without changes: no question")
        << "nothing"
        << "handed" << cancel << true << false << true << false;
}

void TestDataSafety::unsavedWorkIsAskedAbout()
{
    QFETCH(QString, work);
    QFETCH(QString, action);
    QFETCH(int, answer);
    QFETCH(bool, saveDialogConfirmed);
    QFETCH(bool, asked);
    QFETCH(bool, goesOn);
    QFETCH(bool, saved);

    SafetyFixture fx(false);
    const QString title = QStringLiteral("Quorvane V2.2");
    QCOMPARE(fx.window->windowTitle(), title);
    QString opened = QStringLiteral("base.html");
    if (work == QLatin1String("duplicates")) {
        opened = QStringLiteral("dups.html");
        Tfrmdup::setAutoAnswer([](Tfrmdup&) { return int(QDialog::Accepted); });
        QByteArray twice = bookmarkFile();
        twice.replace("news.example", "mail.example");
        fx.import(fx.write(opened, twice));
        Tfrmdup::setAutoAnswer([](Tfrmdup&) { return int(QDialog::Rejected); });
        QCOMPARE(fx.window->linkGrid().gridRowCount(), 1 + 3);
    } else {
        fx.startSession(); // Wiki ticked
        QCOMPARE(fx.window->windowTitle(), QStringLiteral("base.html \u2014 ") + title);
        if (work != QLatin1String("nothing"))
            QuorvaneApplication::runHandler([&] { fx.window->btn3Click(); });
        if (work == QLatin1String("saved")) {
            FileDialog::setNextFileName(fx.dir.filePath(QStringLiteral("first-save.html")));
            QuorvaneApplication::runHandler([&] { fx.window->btn4Click(); });
        }
    }
    QCOMPARE(fx.errorCount, 0);
    const bool modified = asked;
    QCOMPARE(fx.window->windowTitle(),
             opened + (modified ? QStringLiteral("*") : QString()) + QStringLiteral(" \u2014 ") + title);
    const QString edit1 = fx.window->Edit1->text();
    const int rows = fx.window->linkGrid().gridRowCount();

    // The question, answered as in the row; 保存 goes on to the save dialog.
    const QString target = fx.dir.filePath(QStringLiteral("saved.html"));
    QStringList questions;
    MessageBox::setAutoAnswer([&](MessageBox::Kind kind, const QString& text) {
        if (kind == MessageBox::SaveQuestion) {
            questions << text;
            FileDialog::setNextFileName(saveDialogConfirmed ? target : QString());
        } else if (kind == MessageBox::Error) {
            fx.errorText = text;
            ++fx.errorCount;
        }
    });
    MessageBox::setSaveAnswer(MessageBox::SaveChoice(answer));
    const auto answerReset = qScopeGuard([] { MessageBox::setSaveAnswer(MessageBox::Discard); });

    const QString next = fx.write(QStringLiteral("next.html"), bookmarkFile(3));
    bool closed = false;
    if (action == QLatin1String("close")) {
        closed = fx.window->close();
    } else if (action == QLatin1String("drop")) {
        fx.import(next);
    } else if (action == QLatin1String("open")) {
        FileDialog::setNextFileName(next);
        QuorvaneApplication::runHandler([&] { fx.window->btn1Click(); });
    } else {
        fx.window->openHandedFile(next);
    }
    QCOMPARE(fx.errorCount, 0);
    QCOMPARE(questions.size(), asked ? 1 : 0);
    if (asked) {
        QVERIFY2(questions.constFirst().contains(QStringLiteral("“%1”").arg(opened)),
                 qPrintable(questions.constFirst()));
        QVERIFY2(questions.constFirst().contains(QStringLiteral("还没有保存")),
                 qPrintable(questions.constFirst()));
    }

    QCOMPARE(QFileInfo::exists(target), saved);
    if (saved) {
        const QByteArray file = readAll(target);
        QVERIFY(file.contains("http://mail.example/"));
        QVERIFY(!file.contains("http://wiki.example/"));
    }
    if (action == QLatin1String("close")) {
        QCOMPARE(closed, goesOn);
    } else if (goesOn) {
        // The other file is open, with nothing unsaved.
        QCOMPARE(fx.window->linkGrid().gridRowCount(), 1 + 4 + 3);
        QCOMPARE(fx.window->windowTitle(), QStringLiteral("next.html \u2014 ") + title);
    } else {
        QCOMPARE(fx.window->Edit1->text(), edit1);
        QCOMPARE(fx.window->linkGrid().gridRowCount(), rows);
    }
    if (!goesOn)
        QCOMPARE(fx.window->windowTitle(), opened + QStringLiteral("* \u2014 ") + title);
    else if (action == QLatin1String("close") && saved)
        QCOMPARE(fx.window->windowTitle(), opened + QStringLiteral(" \u2014 ") + title);
    QVERIFY(!fx.window->isBusy());
}

void TestDataSafety::saveQuestionBox_data()
{
    QTest::addColumn<QString>("press"); // a button's caption, or "Esc"
    QTest::addColumn<int>("choice");
    QTest::newRow("保存") << "保存" << int(MessageBox::Save);
    QTest::newRow("不保存") << "不保存" << int(MessageBox::Discard);
    QTest::newRow("取消") << "取消" << int(MessageBox::Cancel);
    QTest::newRow("Esc cancels") << "Esc" << int(MessageBox::Cancel);
}

void TestDataSafety::saveQuestionBox()
{
    QFETCH(QString, press);
    QFETCH(int, choice);
    // The box itself, as a person sees it: its title, its three buttons, 保存 the default.
    MessageBox::setAutoAnswer({});
    QStringList captions;
    QString title;
    QString defaultCaption;
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        title = box->windowTitle();
        for (QAbstractButton* button : box->buttons())
            captions << button->text();
        defaultCaption = box->defaultButton() ? box->defaultButton()->text() : QString();
        if (press == QLatin1String("Esc")) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == press)
                button->click();
        }
    });
    const MessageBox::SaveChoice answer = MessageBox::askToSave(QStringLiteral("unsaved"));
    QCOMPARE(int(answer), choice);
    QCOMPARE(title, QStringLiteral("Quorvane V2.2"));
    captions.sort();
    QCOMPARE(captions,
             (QStringList{QStringLiteral("不保存"), QStringLiteral("保存"), QStringLiteral("取消")}));
    QCOMPARE(defaultCaption, QStringLiteral("保存"));
}

void TestDataSafety::saveNeedsNoStoreDuringARun()
{
    // A server on the loopback that takes connections and never answers: every probe hangs.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    QByteArray html = "<DL><p>\n";
    for (int i = 0; i < 3; ++i)
        html += "<DT><A HREF=\"http://127.0.0.1:" + QByteArray::number(server.serverPort()) + "/" +
                QByteArray::number(i) + "\">hang " + QByteArray::number(i) + "</A>\n";
    html += "</DL><p>\n";

    SafetyFixture fx(false);
    fx.import(fx.write(QStringLiteral("hang.html"), html));
    QuorvaneApplication::runHandler([&] { fx.window->btn2Click(); });
    QVERIFY(fx.window->checkRun().isRunning());

    // Another program holds the store: save as writes the session's bookmarks, which it does not
    // read back from the store, whole, while the run goes on.
    fx.store->con1.close();
    fx.store->open(fx.storePath);
    SqliteConnection other;
    other.open(fx.storePath);
    other.execScript(QStringLiteral("begin immediate; delete from favorites where id='-1'"));
    const QString target = fx.dir.filePath(QStringLiteral("saved.html"));
    FileDialog::setNextFileName(target);
    QuorvaneApplication::runHandler([&] { fx.window->btn4Click(); });
    QCOMPARE(fx.errorCount, 0);
    const QString saved = QString::fromUtf8(readAll(target));
    for (int i = 0; i < 3; ++i)
        QVERIFY(saved.contains(QStringLiteral("hang %1").arg(i)));
    QVERIFY(fx.window->checkRun().isRunning());
    QuorvaneApplication::runHandler([&] { fx.window->btn2Click(); });
    QVERIFY(!fx.window->checkRun().isRunning());
    other.execScript(QStringLiteral("rollback"));
}

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QuorvaneApplication app(argc, argv);
    TestDataSafety test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestDataSafety.moc"
