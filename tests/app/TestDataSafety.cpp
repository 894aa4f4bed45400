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
#include "platform/CheckTreeModel.h"
#include "platform/LinkGridModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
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
        MessageBox::setAutoAnswer([this](MessageBox::Kind kind, const QString& text) {
            if (kind == MessageBox::Error) {
                errorText = text;
                ++errorCount;
            } else {
                infoText = text;
                ++infoCount;
            }
        });
        Tfrmdup::setAutoAnswer([](Tfrmdup&) { return int(QDialog::Rejected); });
    }
    ~SafetyFixture()
    {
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
        writeFile(deadFile, "earlier dead links");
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
        QCOMPARE(readAll(deadFile), QByteArray("earlier dead links"));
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
    fx.window->linkGrid().setCheckBox(fx.rowOf(QStringLiteral("News")), true);
    fx.window->linkGrid().setCheckBox(fx.rowOf(QStringLiteral("Mail")), true);
    QuorvaneApplication::runHandler([&] { fx.window->btn3Click(); });
    QCOMPARE(fx.errorCount, 0);

    // The second file holds all three, inside their folders, in the file's order.
    const QString dead = QString::fromUtf8(readAll(fx.window->deadLinkFilePath()));
    QStringList links;
    for (const QString& line : dead.split(QStringLiteral("\r\n")))
        if (line.contains(QLatin1String("<DT>")))
            links << line.trimmed();
    QCOMPARE(links, (QStringList{
                        QStringLiteral("<DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\" >Work</H3>"),
                        QStringLiteral("<DT><A HREF=\"http://mail.example/\">Mail</A>"),
                        QStringLiteral("<DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\" >Docs</H3>"),
                        QStringLiteral("<DT><A HREF=\"http://wiki.example/\">Wiki</A>"),
                        QStringLiteral("<DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\" >Home</H3>"),
                        QStringLiteral("<DT><A HREF=\"http://news.example/\">News</A>"),
                    }));
    QCOMPARE(fx.window->linkGrid().gridRowCount(), 1 + 1);

    // A new import starts a new record.
    fx.import(fx.write(QStringLiteral("again.html"), bookmarkFile()));
    fx.window->linkGrid().setCheckBox(fx.rowOf(QStringLiteral("Calendar")), true);
    QuorvaneApplication::runHandler([&] { fx.window->btn3Click(); });
    const QString third = QString::fromUtf8(readAll(fx.window->deadLinkFilePath()));
    QVERIFY(third.contains(QLatin1String("Calendar")));
    QVERIFY(!third.contains(QLatin1String("Mail")));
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
