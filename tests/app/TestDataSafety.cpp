// Nothing is lost to a failed read or write, seen through the window: for each failure, the
// message the user sees, and proof that nothing was lost. A failed import leaves the session
// (the folder tree, the grid with its ticks and marks, the store, the labels) as it was; a failed
// save leaves the file that was there byte for byte; a failed removal leaves the dead-link file,
// the grid and the tree as they were; and the next import works.

#include "SafetyFixture.h"

#include "app/FileDialog.h"
#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "checker/CheckRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

using Failure = std::function<void(SafetyFixture& fx)>;
Q_DECLARE_METATYPE(Failure)

class TestDataSafety : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failuresLoseNothing_data();
    void failuresLoseNothing();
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
