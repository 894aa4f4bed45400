// Opening the store's database: held by another program or claimed by another store, repaired
// when damaged, the build tool that makes favorites.db, and an import that fills the disk.

#include "DataModule1Fixture.h"
#include "store/TDataModule1.h"

#include "../support/SmallDisk.h"

#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

// Tests that need a rival start this same executable again with a special argument, and main() at
// the end turns that copy into a holder. Parent and child talk over pipes: the child prints one
// line once it holds the database, and the parent closes the child's standard input to make it let
// go.
class TestDataModule1Open : public QObject, private DataModule1Fixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void lockedByAnotherProcess();
    void claim_data();
    void claim();
    void makeDbKeepsRows();
    void openRepairing_data();
    void openRepairing();
    void openRepairingWhileLocked();
    void diskFullDuringImport();

private:
    // What claim() rows hold the database with, until the next test.
    std::unique_ptr<TDataModule1> m_firstStore;
    // Held as a member because the holder must outlive the function that starts it, and because
    // claim() can return early on a failed check. init() releases it before the next row.
    std::unique_ptr<QProcess> m_otherProcess;
};

namespace {

QString lockedMessage(const QString& path)
{
    // The text expected when a statement has waited for the full busy time-out. It differs from
    // the notice that openRepairing() returns for the same situation.
    return QStringLiteral("书签库“%1”正被另一个程序占用（多半是另一个正在运行的 Quorvane），"
                          "等候后仍未释放。请关闭那个程序后再试 (database is locked)")
        .arg(QDir::toNativeSeparators(path));
}

QByteArray readAll(const QString& path)
{
    // The placeholder keeps a failed read from looking like an empty file in a comparison.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The names of the table's indexes, sorted.
QStringList indexesOf(TDataModule1& store)
{
    // Reading through the store's own connection also shows that it can be used. The filter on the
    // table's name leaves out indexes that belong to other tables.
    SqliteQuery q(store.con1);
    q.setSql(QStringLiteral("select name from sqlite_master where type='index' and tbl_name='favorites' "
                            "order by name"));
    q.open();
    QStringList names;
    for (; !q.eof(); q.next())
        names << q.fieldByName(QStringLiteral("name"));
    return names;
}

// Runs the import's statements as the import does: one transaction for the clear and the rows.
void importRows(TDataModule1& store, int count, const QString& label)
{
    // If an insert throws, the exception leaves this function before commit() and the
    // transaction's destructor rolls back, so the cleared rows return too. diskFullDuringImport()
    // relies on this. Each url is 20 + 200 = 220 characters long, which makes 5000 rows more than
    // a million characters.
    SqliteTransaction transaction(store.con1);
    store.StmtClearAll();
    for (int i = 0; i < count; ++i)
        store.StmtInsertLink(QString::number(i), QStringLiteral("folder"), label + QString::number(i),
                             QStringLiteral("https://example.com/") + QString(200, QLatin1Char('x')));
    transaction.commit();
}

// Child process: a program other than Quorvane (no claim, a bare connection) takes the
// database's exclusive lock and keeps it until stdin closes.
int holdLock(const char* path)
{
    try {
        SqliteConnection connection;
        connection.open(QString::fromLocal8Bit(path));
        // The first write takes the lock; the locking mode keeps it.
        connection.execScript(QStringLiteral("delete from favorites"));
        std::printf("locked\n");
        // Standard output is a pipe here and therefore buffered; without the flush the parent
        // would wait for the line until its time-out.
        std::fflush(stdout);
        // getchar() returns EOF when the parent closes the pipe, and also when the parent dies, so
        // no holder is left behind.
        while (std::getchar() != EOF) {
        }
    } catch (const StoreError& e) {
        // The parent forwards this channel, so the reason appears in the test's own output, while
        // the missing "locked" line makes the parent's check fail.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

// Child process: another Quorvane's store, open on the database until stdin closes.
int holdStore(const char* path)
{
    try {
        // Unlike holdLock(), this goes through the store class and so also claims the database.
        // The store lives until the end of the try block, that is, until standard input closes.
        TDataModule1 store(QString::fromLocal8Bit(path));
        store.StmtInsertLink("1", "f", "held", "u");
        std::printf("held\n");
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
    } catch (const StoreError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

// Another process with a store open on path; empty when it could not be started.
std::unique_ptr<QProcess> startHolder(const QString& path)
{
    auto holder = std::make_unique<QProcess>();
    holder->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Starts this test program again; main() sees the argument and calls holdStore() in place of
    // the tests.
    holder->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-store"), path});
    // The line arrives after the child's insert has gone through, so from here on the database is
    // known to be held. On the nullptr path the QProcess destructor kills a child that is still
    // running.
    if (!holder->waitForReadyRead(10000) || holder->readLine().trimmed() != "held")
        return nullptr;
    return holder;
}

} // namespace

void TestDataModule1Open::init()
{
    // Both kinds of holder must be gone before freshDb() replaces the database at the end.
    m_firstStore.reset();
    if (m_otherProcess) {
        m_otherProcess->closeWriteChannel(); // it lets go once its standard input closes
        // The wait lets the child close its store in the normal way; destroying the QProcess
        // earlier would kill it.
        m_otherProcess->waitForFinished(10000);
        m_otherProcess.reset();
    }
    freshDb();
}

void TestDataModule1Open::lockedByAnotherProcess()
{
    QProcess holder;
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-lock"), dbPath()});
    QVERIFY(holder.waitForReadyRead(10000));
    // After this line the lock is certainly taken, so the statements below cannot run ahead of the
    // other process.
    QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

    // The store opens; each statement waits for the busy time-out and fails on its own.
    const int timeoutMs = 300;
    // Opening succeeds although the lock is held; the conflict shows when a statement touches the
    // database.
    TDataModule1 store(dbPath(), timeoutMs);
    QElapsedTimer waited;
    waited.start();
    QCOMPARE(errorOf([&] { store.StmtSelectAll(); }), lockedMessage(dbPath()));
    // A failure earlier than 300 ms would mean the statement gave up without waiting.
    QVERIFY2(waited.elapsed() >= timeoutMs, "the busy time-out was not applied");
    QCOMPARE(errorOf([&] { store.StmtInsertLink("1", "f", "n", "u"); }), lockedMessage(dbPath()));

    // Once the other process lets go, the same store works.
    holder.closeWriteChannel();
    // The child's exit ends its connection and with it the lock. Going on before that could hit
    // the lock again.
    QVERIFY(holder.waitForFinished(10000));
    QCOMPARE(holder.exitCode(), 0);
    store.StmtInsertLink("1", "f", "n", "u");
    // The holder emptied the table, and the insert refused above left nothing, so one row is the
    // exact count.
    QCOMPARE(store.StmtSelectAll().recordCount(), 1);
}

// What holds the database before a second store opens it; returns the holder's pid, 0 for none.
using Holder = std::function<qint64(TestDataModule1Open&, const QString& path)>;
// A negative result means that the holder could not be set up. claim() checks for this first, so
// such a row fails instead of passing without a rival.
Q_DECLARE_METATYPE(Holder)

void TestDataModule1Open::claim_data()
{
    QTest::addColumn<Holder>("hold");
    QTest::addColumn<QString>("openedAs"); // the path by which the second store opens it
    QTest::addColumn<bool>("refused");

    // These are bare file names; claim() resolves them in the test folder and makes the link there
    // for each row.
    const QString sameFolder = QStringLiteral("favorites.db");
    const QString throughLink = QStringLiteral("alias.db"); // a symbolic link to favorites.db

    // The store is put into m_firstStore so that it stays open after this function returns. The
    // pid is this process's own, since a claim must also hold between two stores of one program.
    const Holder storeHere = [](TestDataModule1Open& test, const QString& path) {
        test.m_firstStore = std::make_unique<TDataModule1>(path);
        test.m_firstStore->StmtInsertLink("1", "f", "first", "http://first/");
        return QCoreApplication::applicationPid();
    };
    QTest::newRow("another store in this process") << storeHere << sameFolder << true;
    // The claim has to follow the file and not the spelling of its path, or a link would let two
    // stores in.
    QTest::newRow("another store, by another path") << storeHere << throughLink << true;
    // The first store object still exists here, but close() has given up its claim, so the second
    // may open.
    QTest::newRow("another store, closed again")
        << Holder([](TestDataModule1Open& test, const QString& path) {
               test.m_firstStore = std::make_unique<TDataModule1>(path);
               test.m_firstStore->close();
               return qint64(0);
           })
        << sameFolder << false;
    QTest::newRow("a store in another process") << Holder([](TestDataModule1Open& test, const QString& path) {
        test.m_otherProcess = startHolder(path);
        // If startHolder() gave nothing, -1 reports it.
        return test.m_otherProcess ? test.m_otherProcess->processId() : qint64(-1);
    }) << sameFolder << true;
    QTest::newRow("a killed process's lock file")
        << Holder([](TestDataModule1Open& test, const QString& path) {
               test.m_otherProcess = startHolder(path);
               if (!test.m_otherProcess)
                   return qint64(-1);
               ::kill(pid_t(test.m_otherProcess->processId()), SIGKILL);
               // The wait also collects the dead child. Until then its pid would still exist as a
               // zombie, and the lock file could seem to have a living owner.
               test.m_otherProcess->waitForFinished(10000);
               // SIGKILL leaves the child no chance to remove its lock file. If the file is
               // missing, the row would not test what its name says, so it reports -1.
               return QFileInfo::exists(path + QStringLiteral(".lock")) ? qint64(0) : qint64(-1);
           })
        << sameFolder << false;
    // As an earlier run in a fresh pid namespace leaves it: its first program always has the pid
    // that the next one gets.
    QTest::newRow("a lock file naming this process, left by another")
        << Holder([](TestDataModule1Open&, const QString& path) {
               QFile lock(path + QStringLiteral(".lock"));
               if (!lock.open(QIODevice::WriteOnly))
                   return qint64(-1);
               // Pid, program name, host, machine and boot all match the running process, so the
               // text alone cannot show that the file is a leftover. As nobody holds it, the store
               // must still open.
               lock.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                          QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n' +
                          QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' +
                          QSysInfo::bootUniqueId() + '\n');
               // 0 because no living holder exists. The file is closed, and so written out, when
               // the lambda returns.
               return qint64(0);
           })
        << sameFolder << false;
}

void TestDataModule1Open::claim()
{
    QFETCH(Holder, hold);
    QFETCH(QString, openedAs);
    QFETCH(bool, refused);
    // The link from the row before would make QFile::link() fail. Removing it takes away the link
    // and not the database it points to.
    QFile::remove(m_dir.filePath(QStringLiteral("alias.db")));
    QVERIFY(QFile::link(dbPath(), m_dir.filePath(QStringLiteral("alias.db"))));
    // The lock file lies beside the real database, also when the store is opened through the link.
    const QString lockFile = dbPath() + QStringLiteral(".lock");

    const qint64 holder = hold(*this, dbPath());
    QVERIFY(holder >= 0);
    TDataModule1 store;
    QElapsedTimer clock;
    // Started after the holder is in place, so launching a child does not count towards the time
    // limit below.
    clock.start();
    const QString path = m_dir.filePath(openedAs);
    // Stays -1 unless a StoreInUse is caught, so an error of another type cannot pass for a
    // refusal.
    qint64 refusedFor = -1;
    QString refusedPath;
    const QString message = errorOf([&] {
        // The inner handler notes the pid and the path while the exception still has its own type,
        // then passes it on to errorOf(), which turns it into the message.
        try {
            store.openRepairing(path);
        } catch (const StoreInUse& e) {
            refusedFor = e.holderPid();
            refusedPath = e.databasePath();
            throw;
        }
    });
    if (refused) {
        // At once, and as a store that cannot be opened: closed, every statement failing alone.
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(refusedFor, holder);
        // The error names the path as the caller gave it, so through the link it says alias.db.
        QCOMPARE(refusedPath, path);
        QCOMPARE(message,
                 QStringLiteral("书签库“%1”正被另一个正在运行的 Quorvane 占用（进程号 %2）。为免两边的书签"
                                "互相改乱，本程序这次不打开书签库，无法导入书签；请关闭那个 Quorvane "
                                "后重新启动本程序")
                     .arg(QDir::toNativeSeparators(path))
                     .arg(holder));
        QVERIFY(!store.con1.isOpen());
        QCOMPARE(errorOf([&] { store.StmtSelectAll(); }),
                 QStringLiteral("SQLite error: database is not open"));
        // The lock file belongs to the holder, and a refused store must not delete it on its way
        // out. Nor may it treat the database as damaged and move it aside.
        QVERIFY(QFileInfo::exists(lockFile));
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*damaged*")}), QStringList());
        return;
    }
    // errorOf() returns this text when nothing was thrown.
    QCOMPARE(message, QStringLiteral("<no error>"));
    importRows(store, 2, QStringLiteral("second "));
    QCOMPARE(store.StmtSelectAll().recordCount(), 2);
    QFile lock(lockFile);
    QVERIFY(lock.open(QIODevice::ReadOnly));
    // The first line of the lock file is the owner's pid. After a killed process it must now name
    // this one, so the old file was taken over.
    QCOMPARE(lock.readLine().trimmed().toLongLong(), QCoreApplication::applicationPid());
    lock.close();
    store.close();
    // A normal close removes the lock file.
    QVERIFY(!QFileInfo::exists(lockFile));
}

void TestDataModule1Open::makeDbKeepsRows()
{
    {
        // The inner block closes the store before the build tool opens the same file.
        TDataModule1 store(dbPath());
        store.StmtInsertLink("1", "f", "kept", "u");
    }
    makeDb(dbPath()); // as a rebuild after the schema changed does

    // The result is read through SQLite's C interface and read-only, so the store's own code can
    // neither hide nor repair a wrong schema before it is checked.
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(dbPath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
             SQLITE_OK);
    // Joins the first column of every row with spaces, so a list of columns becomes one string to
    // compare. If the SQL does not compile, stmt stays null, the loop ends at once and the empty
    // result fails the comparison.
    const auto scalar = [db](const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        QString result;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            result += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) + ' ';
        sqlite3_finalize(stmt);
        return result.trimmed();
    };
    QCOMPARE(scalar("select name from favorites"), QStringLiteral("kept"));
    QCOMPARE(scalar("select name || ':' || type from pragma_table_info('favorites') order by cid"),
             QStringLiteral("id:TEXT type:TEXT name:TEXT url:TEXT"));
    QCOMPARE(scalar("select group_concat(name) from pragma_index_info('favorites_id')"),
             QStringLiteral("id"));
    // The index covers the first 64 characters of the title. A query has to use the same
    // expression, substr(name, 1, 64), for SQLite to choose this index.
    QCOMPARE(scalar("select sql from sqlite_master where name='favorites_name_start'"),
             QStringLiteral("CREATE INDEX favorites_name_start ON favorites (substr(name, 1, 64))"));
    QCOMPARE(scalar("select count(*) from sqlite_master where name='favorites_name'"), QStringLiteral("0"));
    // Closed before a store opens the file again below.
    sqlite3_close(db);

    // The build leaves the program's own database next to the executables.
    QVERIFY(QFile::exists(QCoreApplication::applicationDirPath() + "/favorites.db"));

    // The writer's lookup by title goes through the index of the names' starts.
    TDataModule1 store(dbPath());
    QCOMPARE(store.StmtFindByName(QStringLiteral("kept")).fieldByName(QStringLiteral("url")),
             QStringLiteral("u"));
    SqliteQuery plan(store.con1);
    // The text comes from the store's own query object, so the plan is that of the real lookup and
    // not of a copy that could drift away from it.
    plan.setSql(QStringLiteral("explain query plan ") + store.fdqry2.sql());
    plan.bindValue(QStringLiteral("v1"), QStringLiteral("kept"));
    plan.open();
    // SQLite writes <expr> for an indexed expression. A lookup that read the whole table would say
    // SCAN here instead of SEARCH.
    QCOMPARE(plan.fieldByName(QStringLiteral("detail")),
             QStringLiteral("SEARCH favorites USING INDEX favorites_name_start (<expr>=?)"));
}

using FileMaker = std::function<void(const QString& path)>;
// Puts whatever makeFile has to do into the data table; openRepairing() passes it the path at
// which the file should appear.
Q_DECLARE_METATYPE(FileMaker)

void TestDataModule1Open::openRepairing_data()
{
    QTest::addColumn<FileMaker>("makeFile");
    QTest::addColumn<bool>("movedAside");
    QTest::addColumn<QString>("problem"); // the part of the notice that says what was wrong
    QTest::addColumn<QStringList>("rowsKept");

    // The script is captured as a pointer, which is sound for string literals as they live as long
    // as the program. The connection is local and closes on return, so the store later finds a
    // file that nobody holds.
    const auto sql = [](const char* script) {
        return FileMaker([script](const QString& path) {
            SqliteConnection con;
            con.open(path);
            con.execScript(QString::fromUtf8(script));
        });
    };
    QTest::newRow("no file") << FileMaker([](const QString&) {}) << false << QString() << QStringList();
    QTest::newRow("empty file") << FileMaker([](const QString& path) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }) << false << QString() << QStringList();
    // A sound database that lacks the table is completed in place and not moved aside.
    QTest::newRow("database without the table")
        << sql("create table other (x)") << false << QString() << QStringList();
    QTest::newRow("table without its indexes")
        << sql("create table favorites (id TEXT, type TEXT, name TEXT, url TEXT);"
               "insert into favorites values ('1', 'f', 'kept', 'u')")
        << false << QString() << QStringList{"kept"};
    // The later check expects exactly favorites_id and favorites_name_start, so this index on the
    // whole title has to be gone, while the row stays.
    QTest::newRow("index on the whole name")
        << sql("create table favorites (id TEXT, type TEXT, name TEXT, url TEXT);"
               "create index favorites_name on favorites (name);"
               "insert into favorites values ('1', 'f', 'kept', 'u')")
        << false << QString() << QStringList{"kept"};
    // The %1 in the expected text stands for the database path; openRepairing() fills it in, as
    // the data row does not know the path.
    QTest::newRow("not a database") << FileMaker([](const QString& path) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n").repeated(200));
    }) << true << "书签库“%1”已损坏 (file is not a database)"
                                    << QStringList();
    // The start of the file remains valid, so it still opens as a database and the damage shows
    // only when later pages are read. The empty problem column leaves the exact wording open,
    // since every notice contains the empty string.
    QTest::newRow("damaged pages") << FileMaker([this](const QString& path) {
        makeDb(path);
        {
            TDataModule1 store(path);
            for (int i = 0; i < 300; ++i)
                store.StmtInsertLink(QString::number(i), "f", QStringLiteral("name %1").arg(i), "u");
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Makes sure that the bytes written below replace existing ones: they cover offsets 8192
        // to 12287, which is page 3 when pages are 4096 bytes. In a shorter file they would merely
        // be appended.
        QVERIFY(file.size() > 3 * 4096);
        file.seek(2 * 4096); // the table's pages, past the schema on page 1
        file.write(QByteArray(4096, '\x5a'));
    }) << true << QString() << QStringList();
    // The file is a sound database, but none of the four needed columns exists, so the table
    // cannot be completed and the file is kept aside.
    QTest::newRow("table of another shape") << sql("create table favorites (title, link)") << true
                                            << "表 favorites 缺少列 id, type, name, url" << QStringList();
}

void TestDataModule1Open::openRepairing()
{
    QFETCH(FileMaker, makeFile);
    QFETCH(bool, movedAside);
    QFETCH(QString, problem);
    QFETCH(QStringList, rowsKept);

    // A folder of its own, emptied for each row, so that a file found under a "damaged" name was
    // made by this row.
    const QString path = m_dir.filePath(QStringLiteral("sub/favorites.db"));
    QDir(m_dir.filePath(QStringLiteral("sub"))).removeRecursively();
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("sub")));
    makeFile(path);
    // Taken before the store touches the file, for a byte by byte comparison with the copy kept
    // aside.
    const QByteArray before = QFileInfo::exists(path) ? readAll(path) : QByteArray();

    TDataModule1 store;
    const QString notice = store.openRepairing(path);
    const QStringList aside = QDir(m_dir.filePath(QStringLiteral("sub")))
                                  .entryList({QStringLiteral("favorites.damaged-*")}, QDir::Files);
    if (movedAside) {
        // The damaged file is kept whole under a name that says so and when.
        QCOMPARE(aside.size(), 1);
        // The name carries eight digits for the date and six for the time, and keeps the .db
        // ending.
        QVERIFY2(QRegularExpression(QStringLiteral("^favorites\\.damaged-\\d{8}-\\d{6}\\.db$"))
                     .match(aside.first())
                     .hasMatch(),
                 qPrintable(aside.first()));
        const QString kept = m_dir.filePath(QStringLiteral("sub/") + aside.first());
        QCOMPARE(readAll(kept), before);
        // The start and the end of the notice are fixed, with the cause between them in brackets;
        // that part is compared with the row's problem text.
        QVERIFY2(
            notice.startsWith(QStringLiteral("书签库“%1”无法使用（").arg(QDir::toNativeSeparators(path))),
            qPrintable(notice));
        QVERIFY2(notice.endsWith(QStringLiteral("），已改名为“%1”保留，并新建了一个空的书签库")
                                     .arg(QDir::toNativeSeparators(kept))),
                 qPrintable(notice));
        // arg() prints a warning on a text without a place marker, so it is called just for the
        // row that has one.
        if (problem.contains(QLatin1String("%1")))
            problem = problem.arg(QDir::toNativeSeparators(path));
        QVERIFY2(notice.contains(problem), qPrintable(notice));
    } else {
        QVERIFY(aside.isEmpty());
        QCOMPARE(notice, QString());
    }

    // Whatever came before, the store works now, with the table and its indexes.
    QCOMPARE(indexesOf(store), (QStringList{"favorites_id", "favorites_name_start"}));
    QStringList names;
    for (SqliteQuery& q = store.StmtSelectAll(); !q.eof(); q.next())
        names << q.fieldByName("name");
    QCOMPARE(names, rowsKept);
    // importRows() clears the table first, so the count is 3 whatever rows were kept.
    importRows(store, 3, QStringLiteral("n"));
    QCOMPARE(store.StmtSelectAll().recordCount(), 3);

    // Told once: the next start finds nothing to repair.
    TDataModule1 again;
    // The first store has to close before the second opens the file, or its claim would refuse the
    // second.
    store.close();
    QCOMPARE(again.openRepairing(path), QString());
}

void TestDataModule1Open::openRepairingWhileLocked()
{
    QProcess holder;
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // This holder has SQLite's lock but makes no claim, so openRepairing() gets past the claim and
    // meets the locked database instead. For that it returns a notice, where a claimed database
    // makes it throw.
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-lock"), dbPath()});
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

    // Start-up says at once that another copy holds the store, and moves nothing aside.
    TDataModule1 store(300);
    QElapsedTimer waited;
    waited.start();
    QCOMPARE(store.openRepairing(dbPath()),
             QStringLiteral("书签库“%1”正被另一个程序占用（多半是另一个正在运行的 Quorvane）。"
                            "在它关闭之前，本程序无法导入书签")
                 .arg(QDir::toNativeSeparators(dbPath())));
    // The start-up check has a busy time-out of its own; the extra 2000 ms allow for a slow
    // machine.
    QVERIFY(waited.elapsed() < TDataModule1::StartupBusyTimeoutMs + 2000);
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*damaged*")}), QStringList());
    // After the check the store is back at the time-out it was constructed with.
    QCOMPARE(store.con1.busyTimeoutMs(), 300);

    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
    // The store was left open in spite of the notice, so the import works with no second call to
    // open it.
    importRows(store, 2, QStringLiteral("n"));
    QCOMPARE(store.StmtSelectAll().recordCount(), 2);
}

void TestDataModule1Open::diskFullDuringImport()
{
    // 512 KiB hold the small imports of this test, while the urls of 5000 rows alone, 1.1 million
    // characters, exceed it.
    SmallDisk disk(512 * 1024);
    if (!disk.isMounted())
        QSKIP("mounting a small tmpfs needs root; the disk-full case is covered by a page limit in "
              "TestSqliteQuery");
    const QString path = disk.filePath(QStringLiteral("favorites.db"));
    makeDb(path);
    TDataModule1 store;
    QCOMPARE(store.openRepairing(path), QString());
    // These 100 rows are what a failed import has to leave untouched.
    importRows(store, 100, QStringLiteral("first "));

    disk.fill();
    const QString message = errorOf([&] { importRows(store, 5000, QStringLiteral("second ")); });
    QCOMPARE(message, QStringLiteral("磁盘已满，无法写入书签库“%1”，刚才的操作没有生效。请腾出磁盘空间后再试 "
                                     "(database or disk is full)")
                          .arg(QDir::toNativeSeparators(path)));
    // Nothing of the failed import stays: the store holds what it held before.
    SqliteQuery& rows = store.StmtSelectAll();
    QCOMPARE(rows.recordCount(), 100);
    QCOMPARE(rows.fieldByName("name"), QStringLiteral("first 0"));
    // The rollback must have ended the transaction, or the next import could not begin one.
    QVERIFY(!store.con1.inTransaction());

    // Once there is room again the next import works, without restarting.
    disk.release();
    // At 220 characters per url, 1000 rows need about 220,000 characters for them and fit once the
    // space is free.
    importRows(store, 1000, QStringLiteral("third "));
    QCOMPARE(store.StmtSelectAll().recordCount(), 1000);
    store.close();
    // After closing, neither a journal nor a lock file is left beside the database.
    QCOMPARE(disk.entries(), QStringList{"favorites.db"});
}

// Written by hand because the program also serves as its own child process. The holder modes are
// handled first and return before any test object exists; other arguments go on to QtTest
// unchanged.
int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--hold-lock") == 0)
        return holdLock(argv[2]);
    if (argc == 3 && qstrcmp(argv[1], "--hold-store") == 0)
        return holdStore(argv[2]);
    // startHolder() and the other tests need the application object for the program's path, so it
    // is created before the tests run.
    QCoreApplication app(argc, argv);
    TestDataModule1Open test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestDataModule1Open.moc"
