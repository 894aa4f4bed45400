// The store's six statements against a database made from the real schema, their errors, a
// database held by another program or claimed by another store, and the build tool that makes
// favorites.db.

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

using Statement = std::function<void(TDataModule1&)>;
Q_DECLARE_METATYPE(Statement)

class TestDataModule1 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void roundTrip_data();
    void roundTrip();
    void selectDuplicates_data();
    void selectDuplicates();
    void findByNameDeliversAllInInsertionOrder();
    void selectAllDeleteAndClear();
    void emptyTable();
    void missingTable_data();
    void missingTable();
    void notOpen_data();
    void notOpen();
    void lockedByAnotherProcess();
    void claim_data();
    void claim();
    void makeDbKeepsRows();
    void bulkLoadKeepsTheIndexes();
    void cacheSizeComesBack_data();
    void cacheSizeComesBack();
    void equalDuplicatesStayInInsertionOrder();
    void openRepairing_data();
    void openRepairing();
    void openRepairingWhileLocked();
    void diskFullDuringImport();

private:
    QString dbPath() const { return m_dir.filePath(QStringLiteral("favorites.db")); }
    // A fresh database with the store's table, made by the build tool.
    void makeDb(const QString& path);
    QTemporaryDir m_dir;
    // What claim() rows hold the database with, until the next test.
    std::unique_ptr<TDataModule1> m_firstStore;
    std::unique_ptr<QProcess> m_otherProcess;
};

namespace {

QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const StoreError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Every row of the open query as "id,type,name,url".
QStringList rowsOf(SqliteQuery& q)
{
    QStringList rows;
    for (; !q.eof(); q.next()) {
        rows << QStringList{q.fieldByName("id"), q.fieldByName("type"), q.fieldByName("name"),
                            q.fieldByName("url")}
                    .join(QLatin1Char(','));
    }
    return rows;
}

void addStatementRows()
{
    QTest::addColumn<Statement>("statement");
    QTest::newRow("StmtClearAll") << Statement([](TDataModule1& m) { m.StmtClearAll(); });
    QTest::newRow("StmtInsertLink") << Statement(
        [](TDataModule1& m) { m.StmtInsertLink("0", "f", "n", "u"); });
    QTest::newRow("StmtFindByName") << Statement([](TDataModule1& m) { m.StmtFindByName("n"); });
    QTest::newRow("StmtFindById") << Statement([](TDataModule1& m) { m.StmtFindById("0"); });
    QTest::newRow("StmtSelectDuplicates") << Statement([](TDataModule1& m) { m.StmtSelectDuplicates(); });
    QTest::newRow("StmtDeleteById") << Statement([](TDataModule1& m) { m.StmtDeleteById("0"); });
    QTest::newRow("StmtSelectAll") << Statement([](TDataModule1& m) { m.StmtSelectAll(); });
}

QString lockedMessage(const QString& path)
{
    return QStringLiteral("书签库“%1”正被另一个程序占用（多半是另一个正在运行的 Quorvane），"
                          "等候后仍未释放。请关闭那个程序后再试 (database is locked)")
        .arg(QDir::toNativeSeparators(path));
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The names of the table's indexes, sorted.
QStringList indexesOf(TDataModule1& store)
{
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
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
    } catch (const StoreError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

// Child process: another Quorvane's store, open on the database until stdin closes.
int holdStore(const char* path)
{
    try {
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
    holder->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-store"), path});
    if (!holder->waitForReadyRead(10000) || holder->readLine().trimmed() != "held")
        return nullptr;
    return holder;
}

} // namespace

void TestDataModule1::init()
{
    QVERIFY(m_dir.isValid());
    m_firstStore.reset();
    if (m_otherProcess) {
        m_otherProcess->closeWriteChannel(); // it lets go once its standard input closes
        m_otherProcess->waitForFinished(10000);
        m_otherProcess.reset();
    }
    QFile::remove(dbPath() + QStringLiteral(".lock"));
    QFile::remove(dbPath());
    makeDb(dbPath());
}

void TestDataModule1::makeDb(const QString& path)
{
    QProcess tool;
    tool.start(QStringLiteral(QV_BUILD_DIR "/qv-makedb"), {QStringLiteral(QV_STORE_SCHEMA), path});
    QVERIFY(tool.waitForFinished());
    QCOMPARE(tool.exitCode(), 0);
}

void TestDataModule1::roundTrip_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("notFound"); // a title close to name that must find nothing

    QTest::newRow("quotes") << "0"
                            << "Bob's \"stuff\""
                            << "It's Bob''s"
                            << "http://x/?q='a'"
                            << "It's Bob's";
    QTest::newRow("colons and parameter names") << "1"
                                                << ":v1\\:v3"
                                                << ":v2 ?1 @a $b"
                                                << "http://h:8080/a:b;c"
                                                << ":v2";
    QTest::newRow("NUL characters") << QString::fromUtf8("2\0"
                                                         "9",
                                                         3)
                                    << QString::fromUtf8("a\0b", 3) << QString::fromUtf8("t\0x", 3)
                                    << QString::fromUtf8("http://x/\0y", 11) << "t";
    QTest::newRow("letter case") << "3"
                                 << "A"
                                 << "Title"
                                 << "HTTP://X/A"
                                 << "title";
    QTest::newRow("other scripts") << "4"
                                   << "书签栏\\Ünïcödé"
                                   << "ссылка 😀 リンク"
                                   << "http://例子.测试/路径"
                                   << "ссылка";
    QTest::newRow("empty values") << ""
                                  << ""
                                  << ""
                                  << ""
                                  << " ";
    QTest::newRow("trailing space") << "6"
                                    << "f"
                                    << "name "
                                    << "u"
                                    << "name";
}

void TestDataModule1::roundTrip()
{
    QFETCH(QString, id);
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(QString, url);
    QFETCH(QString, notFound);

    TDataModule1 store(dbPath());
    store.StmtInsertLink("other", "other", notFound + "x", "other");
    store.StmtInsertLink(id, type, name, url);

    SqliteQuery& found = store.StmtFindByName(name);
    QCOMPARE(found.recordCount(), 1);
    QCOMPARE(found.fieldByName("url"), url);
    QCOMPARE(store.StmtFindByName(notFound).recordCount(), 0);
    QCOMPARE(store.StmtFindById(id).fieldByName("url"), url);

    SqliteQuery& all = store.StmtSelectAll();
    all.next();
    QCOMPARE(all.fieldByName("id"), id);
    QCOMPARE(all.fieldByName("type"), type);
    QCOMPARE(all.fieldByName("name"), name);
    QCOMPARE(all.fieldByName("url"), url);

    store.StmtDeleteById(id);
    QCOMPARE(store.StmtSelectAll().recordCount(), 1);
}

void TestDataModule1::selectDuplicates_data()
{
    // Links are "name|url", stored with ids 0, 1, 2... in this order and folder "f".
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QStringList>("expected"); // "id,type,name,url"

    QTest::newRow("no duplicates") << QStringList{"a|u1", "b|u2"} << QStringList{};
    QTest::newRow("same url ordered by title")
        << QStringList{"b|u", "z|other", "a|u", "c|u"} << QStringList{"2,f,a,u", "0,f,b,u", "3,f,c,u"};
    QTest::newRow("groups ordered by url, code points")
        << QStringList{"1|http://b", "2|http://a", "3|http://b", "4|http://a", "5|http://B", "6|http://B"}
        << QStringList{"4,f,5,http://B", "5,f,6,http://B", "1,f,2,http://a",
                       "3,f,4,http://a", "0,f,1,http://b", "2,f,3,http://b"};
    QTest::newRow("urls differing in case are distinct")
        << QStringList{"a|http://x/A", "b|http://x/a", "c|HTTP://x/a"} << QStringList{};
    QTest::newRow("empty-url group first")
        << QStringList{"x|http://a", "----- seperator -----|", "y|http://a", "Empty folder|"}
        << QStringList{"1,f,----- seperator -----,", "3,f,Empty folder,", "0,f,x,http://a", "2,f,y,http://a"};
    QTest::newRow("titles compare case-sensitively")
        << QStringList{"b|u", "B|u", "a|u"} << QStringList{"1,f,B,u", "2,f,a,u", "0,f,b,u"};
}

void TestDataModule1::selectDuplicates()
{
    QFETCH(QStringList, links);
    QFETCH(QStringList, expected);
    TDataModule1 store(dbPath());
    for (int i = 0; i < links.size(); ++i) {
        const QStringList parts = links.at(i).split(QLatin1Char('|'));
        // An item without a URL comes with a null string, which must still group as ''.
        const QString url = parts.at(1).isEmpty() ? QString() : parts.at(1);
        store.StmtInsertLink(QString::number(i), "f", parts.at(0), url);
    }
    SqliteQuery& q = store.StmtSelectDuplicates();
    QCOMPARE(q.recordCount(), expected.size());
    QCOMPARE(rowsOf(q), expected);
}

void TestDataModule1::bulkLoadKeepsTheIndexes()
{
    TDataModule1 store(dbPath());
    const auto indexes = [&] {
        SqliteQuery q(store.con1);
        q.setSql(QStringLiteral(
            "select name || ': ' || sql as d from sqlite_master where type = 'index' order by name"));
        q.open();
        QStringList out;
        for (; !q.eof(); q.next())
            out << q.fieldByName(QStringLiteral("d"));
        return out;
    };
    const QStringList before = indexes();
    QCOMPARE(before.size(), 2);

    // A load that goes through gets the same indexes back, over the new rows.
    {
        SqliteTransaction transaction(store.con1);
        store.beginBulkLoad();
        QVERIFY(indexes().isEmpty());
        store.StmtClearAll();
        store.StmtInsertLink("7", "f", "T", "http://t");
        store.endBulkLoad();
        transaction.commit();
    }
    QCOMPARE(indexes(), before);
    QCOMPARE(rowsOf(store.StmtFindByName("T")), QStringList{"7,f,T,http://t"});
    QCOMPARE(store.StmtFindById("7").fieldByName(QStringLiteral("url")), QStringLiteral("http://t"));

    // A load that fails half way rolls the dropped indexes back with everything else.
    {
        SqliteTransaction transaction(store.con1);
        store.beginBulkLoad();
        store.StmtClearAll();
    }
    QCOMPARE(indexes(), before);
    QCOMPARE(rowsOf(store.StmtFindByName("T")), QStringList{"7,f,T,http://t"});
}

void TestDataModule1::cacheSizeComesBack_data()
{
    // The start-up check, the bulk load and the duplicates run with a small cache; the store
    // runs with its own cache again after each, however it ended.
    QTest::addColumn<Statement>("work");
    QTest::newRow("start-up check") << Statement([](TDataModule1& m) { m.openRepairing(m.con1.path()); });
    QTest::newRow("bulk load") << Statement([](TDataModule1& m) {
        SqliteTransaction transaction(m.con1);
        m.beginBulkLoad();
        m.StmtClearAll();
        m.StmtInsertLink("1", "f", "n", "u");
        m.endBulkLoad();
        transaction.commit();
    });
    QTest::newRow("bulk load that failed, then a statement") << Statement([](TDataModule1& m) {
        {
            SqliteTransaction transaction(m.con1);
            m.beginBulkLoad();
            m.StmtClearAll();
        }
        m.StmtSelectAll();
    });
    QTest::newRow("duplicates") << Statement([](TDataModule1& m) { m.StmtSelectDuplicates(); });
}

void TestDataModule1::cacheSizeComesBack()
{
    QFETCH(Statement, work);
    TDataModule1 store(dbPath());
    work(store);
    SqliteQuery q(store.con1);
    q.setSql(QStringLiteral("PRAGMA cache_size"));
    q.open();
    QCOMPARE(q.fieldByName(QStringLiteral("cache_size")).toInt(), SqliteConnection::CachePages);
}

void TestDataModule1::equalDuplicatesStayInInsertionOrder()
{
    // Rows that agree in URL and title come in the order they were stored, so that the review
    // keeps the first of them, also when the sort runs over far more rows than the small cache
    // holds and SQLite sorts them in chunks.
    TDataModule1 store(dbPath());
    const QString folder(400, QLatin1Char('f'));
    constexpr int Rows = 30000;
    QStringList ids;
    {
        SqliteTransaction transaction(store.con1);
        for (int i = 0; i < Rows; ++i) {
            // Neither the text nor the number order of the ids is the order of insertion.
            const QString id = QString::number((i * 7919) % Rows);
            store.StmtInsertLink(id, folder, QStringLiteral("same"), QStringLiteral("http://same"));
            store.StmtInsertLink(QStringLiteral("x") + id, folder, QStringLiteral("other"),
                                 QStringLiteral("http://single/") + id);
            ids << id;
        }
        transaction.commit();
    }
    SqliteQuery& q = store.StmtSelectDuplicates();
    QStringList order;
    for (; !q.eof(); q.next())
        order << q.fieldByName(QStringLiteral("id"));
    QCOMPARE(order, ids);
}

void TestDataModule1::findByNameDeliversAllInInsertionOrder()
{
    TDataModule1 store(dbPath());
    // Ids are chosen so that neither their text nor their number order matches insertion.
    store.StmtInsertLink("10", "f", "T", "http://first");
    store.StmtInsertLink("2", "f", "X", "http://x");
    store.StmtInsertLink("9", "f", "T", "http://second");
    store.StmtInsertLink("1", "f", "t", "http://lower");

    SqliteQuery& q = store.StmtFindByName("T");
    QCOMPARE(q.recordCount(), 2);
    QCOMPARE(q.recNo(), 1);
    QCOMPARE(rowsOf(q), (QStringList{"10,f,T,http://first", "9,f,T,http://second"}));
    // The writer's lookups alternate with the import's query without disturbing it.
    SqliteQuery& all = store.StmtSelectAll();
    QCOMPARE(store.StmtFindByName("X").fieldByName("url"), QStringLiteral("http://x"));
    QCOMPARE(all.recordCount(), 4);
    QCOMPARE(all.fieldByName("id"), QStringLiteral("10"));
}

void TestDataModule1::selectAllDeleteAndClear()
{
    TDataModule1 store(dbPath());
    const QStringList ids{"1", "10", "01", "2"};
    for (const QString& id : ids)
        store.StmtInsertLink(id, "f", "n" + id, "u");

    // Ids compare as exact text: "1" is neither "01" nor "10".
    store.StmtDeleteById("1");
    store.StmtDeleteById("3");
    SqliteQuery& q = store.StmtSelectAll();
    QCOMPARE(q.recordCount(), 3);
    QCOMPARE(rowsOf(q), (QStringList{"10,f,n10,u", "01,f,n01,u", "2,f,n2,u"}));

    store.StmtClearAll();
    QCOMPARE(store.StmtSelectAll().recordCount(), 0);
    store.StmtInsertLink("7", "g", "after", "v");
    QCOMPARE(rowsOf(store.StmtSelectAll()), QStringList{"7,g,after,v"});
}

void TestDataModule1::emptyTable()
{
    TDataModule1 store(dbPath());
    for (SqliteQuery* q :
         {&store.StmtSelectAll(), &store.StmtSelectDuplicates(), &store.StmtFindByName("a")}) {
        QVERIFY(q->eof());
        QCOMPARE(q->recordCount(), 0);
        QCOMPARE(q->recNo(), 0);
        QCOMPARE(q->fieldByName("url"), QString());
    }
}

void TestDataModule1::missingTable_data()
{
    addStatementRows();
}

void TestDataModule1::missingTable()
{
    QFETCH(Statement, statement);
    // A database file that does not exist is created empty, without the table.
    const QString path = m_dir.filePath(QStringLiteral("new.db"));
    QFile::remove(path);
    TDataModule1 store(path);
    QVERIFY(QFile::exists(path));
    const QString message = errorOf([&] { statement(store); });
    QVERIFY2(message.startsWith("SQLite error: ") && message.contains("no such table: favorites"),
             qPrintable(message));
}

void TestDataModule1::notOpen_data()
{
    addStatementRows();
}

void TestDataModule1::notOpen()
{
    QFETCH(Statement, statement);
    const QString badPath = m_dir.filePath(QStringLiteral("missing/dir/favorites.db"));
    const QString cannotOpen =
        QStringLiteral("无法打开书签库“%1” (unable to open database file: No such file or directory)")
            .arg(QDir::toNativeSeparators(badPath));
    QCOMPARE(errorOf([&] { TDataModule1 failed(badPath); }), cannotOpen);

    // Start-up keeps a store whose open failed; every statement then fails on its own.
    TDataModule1 store;
    QCOMPARE(errorOf([&] { store.open(badPath); }), cannotOpen);
    QCOMPARE(errorOf([&] { store.openRepairing(badPath); }), cannotOpen);
    QCOMPARE(errorOf([&] { statement(store); }), QStringLiteral("SQLite error: database is not open"));
    QCOMPARE(errorOf([&] { statement(store); }), QStringLiteral("SQLite error: database is not open"));
}

void TestDataModule1::lockedByAnotherProcess()
{
    QProcess holder;
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-lock"), dbPath()});
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

    // The store opens; each statement waits for the busy time-out and fails on its own.
    const int timeoutMs = 300;
    TDataModule1 store(dbPath(), timeoutMs);
    QElapsedTimer waited;
    waited.start();
    QCOMPARE(errorOf([&] { store.StmtSelectAll(); }), lockedMessage(dbPath()));
    QVERIFY2(waited.elapsed() >= timeoutMs, "the busy time-out was not applied");
    QCOMPARE(errorOf([&] { store.StmtInsertLink("1", "f", "n", "u"); }), lockedMessage(dbPath()));

    // Once the other process lets go, the same store works.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
    QCOMPARE(holder.exitCode(), 0);
    store.StmtInsertLink("1", "f", "n", "u");
    QCOMPARE(store.StmtSelectAll().recordCount(), 1);
}

// What holds the database before a second store opens it; returns the holder's pid, 0 for none.
using Holder = std::function<qint64(TestDataModule1&, const QString& path)>;
Q_DECLARE_METATYPE(Holder)

void TestDataModule1::claim_data()
{
    QTest::addColumn<Holder>("hold");
    QTest::addColumn<QString>("openedAs"); // the path by which the second store opens it
    QTest::addColumn<bool>("refused");

    const QString sameFolder = QStringLiteral("favorites.db");
    const QString throughLink = QStringLiteral("alias.db"); // a symbolic link to favorites.db

    const Holder storeHere = [](TestDataModule1& test, const QString& path) {
        test.m_firstStore = std::make_unique<TDataModule1>(path);
        test.m_firstStore->StmtInsertLink("1", "f", "first", "http://first/");
        return QCoreApplication::applicationPid();
    };
    QTest::newRow("another store in this process") << storeHere << sameFolder << true;
    QTest::newRow("another store, by another path") << storeHere << throughLink << true;
    QTest::newRow("another store, closed again") << Holder([](TestDataModule1& test, const QString& path) {
        test.m_firstStore = std::make_unique<TDataModule1>(path);
        test.m_firstStore->close();
        return qint64(0);
    }) << sameFolder << false;
    QTest::newRow("a store in another process") << Holder([](TestDataModule1& test, const QString& path) {
        test.m_otherProcess = startHolder(path);
        return test.m_otherProcess ? test.m_otherProcess->processId() : qint64(-1);
    }) << sameFolder << true;
    QTest::newRow("a killed process's lock file") << Holder([](TestDataModule1& test, const QString& path) {
        test.m_otherProcess = startHolder(path);
        if (!test.m_otherProcess)
            return qint64(-1);
        ::kill(pid_t(test.m_otherProcess->processId()), SIGKILL);
        test.m_otherProcess->waitForFinished(10000);
        return QFileInfo::exists(path + QStringLiteral(".lock")) ? qint64(0) : qint64(-1);
    }) << sameFolder << false;
    // As an earlier run in a fresh pid namespace leaves it: its first program always has the pid
    // that the next one gets.
    QTest::newRow("a lock file naming this process, left by another")
        << Holder([](TestDataModule1&, const QString& path) {
               QFile lock(path + QStringLiteral(".lock"));
               if (!lock.open(QIODevice::WriteOnly))
                   return qint64(-1);
               lock.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                          QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n' +
                          QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' +
                          QSysInfo::bootUniqueId() + '\n');
               return qint64(0);
           })
        << sameFolder << false;
}

void TestDataModule1::claim()
{
    QFETCH(Holder, hold);
    QFETCH(QString, openedAs);
    QFETCH(bool, refused);
    QFile::remove(m_dir.filePath(QStringLiteral("alias.db")));
    QVERIFY(QFile::link(dbPath(), m_dir.filePath(QStringLiteral("alias.db"))));
    const QString lockFile = dbPath() + QStringLiteral(".lock");

    const qint64 holder = hold(*this, dbPath());
    QVERIFY(holder >= 0);
    TDataModule1 store;
    QElapsedTimer clock;
    clock.start();
    const QString path = m_dir.filePath(openedAs);
    qint64 refusedFor = -1;
    QString refusedPath;
    const QString message = errorOf([&] {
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
        QVERIFY(QFileInfo::exists(lockFile));
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*damaged*")}), QStringList());
        return;
    }
    QCOMPARE(message, QStringLiteral("<no error>"));
    importRows(store, 2, QStringLiteral("second "));
    QCOMPARE(store.StmtSelectAll().recordCount(), 2);
    QFile lock(lockFile);
    QVERIFY(lock.open(QIODevice::ReadOnly));
    QCOMPARE(lock.readLine().trimmed().toLongLong(), QCoreApplication::applicationPid());
    lock.close();
    store.close();
    QVERIFY(!QFileInfo::exists(lockFile));
}

void TestDataModule1::makeDbKeepsRows()
{
    {
        TDataModule1 store(dbPath());
        store.StmtInsertLink("1", "f", "kept", "u");
    }
    makeDb(dbPath()); // as a rebuild after the schema changed does

    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(dbPath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
             SQLITE_OK);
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
    QCOMPARE(scalar("select sql from sqlite_master where name='favorites_name_start'"),
             QStringLiteral("CREATE INDEX favorites_name_start ON favorites (substr(name, 1, 64))"));
    QCOMPARE(scalar("select count(*) from sqlite_master where name='favorites_name'"), QStringLiteral("0"));
    sqlite3_close(db);

    // The build leaves the program's own database next to the executables.
    QVERIFY(QFile::exists(QCoreApplication::applicationDirPath() + "/favorites.db"));

    // The writer's lookup by title goes through the index of the names' starts.
    TDataModule1 store(dbPath());
    QCOMPARE(store.StmtFindByName(QStringLiteral("kept")).fieldByName(QStringLiteral("url")),
             QStringLiteral("u"));
    SqliteQuery plan(store.con1);
    plan.setSql(QStringLiteral("explain query plan ") + store.fdqry2.sql());
    plan.bindValue(QStringLiteral("v1"), QStringLiteral("kept"));
    plan.open();
    QCOMPARE(plan.fieldByName(QStringLiteral("detail")),
             QStringLiteral("SEARCH favorites USING INDEX favorites_name_start (<expr>=?)"));
}

using FileMaker = std::function<void(const QString& path)>;
Q_DECLARE_METATYPE(FileMaker)

void TestDataModule1::openRepairing_data()
{
    QTest::addColumn<FileMaker>("makeFile");
    QTest::addColumn<bool>("movedAside");
    QTest::addColumn<QString>("problem"); // the part of the notice that says what was wrong
    QTest::addColumn<QStringList>("rowsKept");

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
    QTest::newRow("database without the table")
        << sql("create table other (x)") << false << QString() << QStringList();
    QTest::newRow("table without its indexes")
        << sql("create table favorites (id TEXT, type TEXT, name TEXT, url TEXT);"
               "insert into favorites values ('1', 'f', 'kept', 'u')")
        << false << QString() << QStringList{"kept"};
    QTest::newRow("index on the whole name")
        << sql("create table favorites (id TEXT, type TEXT, name TEXT, url TEXT);"
               "create index favorites_name on favorites (name);"
               "insert into favorites values ('1', 'f', 'kept', 'u')")
        << false << QString() << QStringList{"kept"};
    QTest::newRow("not a database") << FileMaker([](const QString& path) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n").repeated(200));
    }) << true << "书签库“%1”已损坏 (file is not a database)"
                                    << QStringList();
    QTest::newRow("damaged pages") << FileMaker([this](const QString& path) {
        makeDb(path);
        {
            TDataModule1 store(path);
            for (int i = 0; i < 300; ++i)
                store.StmtInsertLink(QString::number(i), "f", QStringLiteral("name %1").arg(i), "u");
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.size() > 3 * 4096);
        file.seek(2 * 4096); // the table's pages, past the schema on page 1
        file.write(QByteArray(4096, '\x5a'));
    }) << true << QString() << QStringList();
    QTest::newRow("table of another shape") << sql("create table favorites (title, link)") << true
                                            << "表 favorites 缺少列 id, type, name, url" << QStringList();
}

void TestDataModule1::openRepairing()
{
    QFETCH(FileMaker, makeFile);
    QFETCH(bool, movedAside);
    QFETCH(QString, problem);
    QFETCH(QStringList, rowsKept);

    const QString path = m_dir.filePath(QStringLiteral("sub/favorites.db"));
    QDir(m_dir.filePath(QStringLiteral("sub"))).removeRecursively();
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("sub")));
    makeFile(path);
    const QByteArray before = QFileInfo::exists(path) ? readAll(path) : QByteArray();

    TDataModule1 store;
    const QString notice = store.openRepairing(path);
    const QStringList aside = QDir(m_dir.filePath(QStringLiteral("sub")))
                                  .entryList({QStringLiteral("favorites.damaged-*")}, QDir::Files);
    if (movedAside) {
        // The damaged file is kept whole under a name that says so and when.
        QCOMPARE(aside.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^favorites\\.damaged-\\d{8}-\\d{6}\\.db$"))
                     .match(aside.first())
                     .hasMatch(),
                 qPrintable(aside.first()));
        const QString kept = m_dir.filePath(QStringLiteral("sub/") + aside.first());
        QCOMPARE(readAll(kept), before);
        QVERIFY2(
            notice.startsWith(QStringLiteral("书签库“%1”无法使用（").arg(QDir::toNativeSeparators(path))),
            qPrintable(notice));
        QVERIFY2(notice.endsWith(QStringLiteral("），已改名为“%1”保留，并新建了一个空的书签库")
                                     .arg(QDir::toNativeSeparators(kept))),
                 qPrintable(notice));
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
    importRows(store, 3, QStringLiteral("n"));
    QCOMPARE(store.StmtSelectAll().recordCount(), 3);

    // Told once: the next start finds nothing to repair.
    TDataModule1 again;
    store.close();
    QCOMPARE(again.openRepairing(path), QString());
}

void TestDataModule1::openRepairingWhileLocked()
{
    QProcess holder;
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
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
    QVERIFY(waited.elapsed() < TDataModule1::StartupBusyTimeoutMs + 2000);
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*damaged*")}), QStringList());
    QCOMPARE(store.con1.busyTimeoutMs(), 300);

    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
    importRows(store, 2, QStringLiteral("n"));
    QCOMPARE(store.StmtSelectAll().recordCount(), 2);
}

void TestDataModule1::diskFullDuringImport()
{
    SmallDisk disk(512 * 1024);
    if (!disk.isMounted())
        QSKIP("mounting a small tmpfs needs root; the disk-full case is covered by a page limit in "
              "TestSqliteQuery");
    const QString path = disk.filePath(QStringLiteral("favorites.db"));
    makeDb(path);
    TDataModule1 store;
    QCOMPARE(store.openRepairing(path), QString());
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
    QVERIFY(!store.con1.inTransaction());

    // Once there is room again the next import works, without restarting.
    disk.release();
    importRows(store, 1000, QStringLiteral("third "));
    QCOMPARE(store.StmtSelectAll().recordCount(), 1000);
    store.close();
    QCOMPARE(disk.entries(), QStringList{"favorites.db"});
}

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--hold-lock") == 0)
        return holdLock(argv[2]);
    if (argc == 3 && qstrcmp(argv[1], "--hold-store") == 0)
        return holdStore(argv[2]);
    QCoreApplication app(argc, argv);
    TestDataModule1 test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestDataModule1.moc"
