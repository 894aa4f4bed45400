// The query layer on its own: connection settings, walking a result, errors, lock release and
// the busy hooks.

#include "store/SqliteQuery.h"

#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

using Action = std::function<void(SqliteQuery&)>;
// Registering the type lets a std::function travel in a test data column and come back out through
// QFETCH. An Action works on one query; the Script below gets the whole connection, since a
// transaction belongs to the connection.
Q_DECLARE_METATYPE(Action)
using Script = std::function<void(SqliteConnection&)>;
Q_DECLARE_METATYPE(Script)

class TestSqliteQuery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    // Qt Test calls a slot named x_data first and then runs x once for each row it added, so the
    // two must keep matching names and column types.
    void settings_data();
    void settings();
    void walkResult();
    void errors_data();
    void errors();
    void notOpen();
    void closeReleasesLock();
    void busyHooks_data();
    void busyHooks();
    void waitForLockKeepsEventsFlowing();
    void transaction_data();
    void transaction();
    void stepsAside_data();
    void stepsAside();
    void reusedStatementBindsEachValue_data();
    void reusedStatementBindsEachValue();
    void cacheScope();

private:
    QString dbPath() const { return m_dir.filePath(QStringLiteral("t.db")); }
    // One directory serves the whole run and is deleted with the test object. The database inside
    // it is shared by all tests, which is why init() has to clear it.
    QTemporaryDir m_dir;
};

namespace {

// Runs sql on the connection; the rows, if any, are not wanted.
void exec(SqliteConnection& con, const QString& sql)
{
    SqliteQuery query(con);
    query.setSql(sql);
    query.execSql();
}

// Turns the outcome of action into text that a test can compare. The marker for success differs
// from an empty message, so a StoreError without text would still be noticed. Exceptions of other
// types pass through and fail the test.
QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const StoreError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

QString lockedMessage(const QString& path)
{
    return QStringLiteral("书签库“%1”正被另一个程序占用（多半是另一个正在运行的 Quorvane），"
                          "等候后仍未释放。请关闭那个程序后再试 (database is locked)")
        .arg(QDir::toNativeSeparators(path));
}

// Reads column k in insertion order, as rowid grows with each insert here. The query ends with the
// function, so no open result is left on the connection.
QStringList rowsOf(SqliteConnection& con)
{
    SqliteQuery q(con);
    q.setSql(QStringLiteral("select k from t order by rowid"));
    q.open();
    QStringList rows;
    for (; !q.eof(); q.next())
        rows << q.fieldByName(QStringLiteral("k"));
    return rows;
}

} // namespace

// Qt Test calls this before each test function and each data row, so every row starts without a
// database file. The result of remove() is not looked at, because on the first run there is no
// file yet.
void TestSqliteQuery::init()
{
    QVERIFY(m_dir.isValid());
    QFile::remove(dbPath());
}

// The settings a connection must have once it is open. SQLite reports some of them as numbers: 0
// for synchronous means off, 1 for foreign_keys means on, and a positive cache_size counts pages.
void TestSqliteQuery::settings_data()
{
    QTest::addColumn<QString>("pragma");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("expected");
    QTest::newRow("locking mode") << "locking_mode"
                                  << "locking_mode"
                                  << "exclusive";
    QTest::newRow("synchronous off") << "synchronous"
                                     << "synchronous"
                                     << "0";
    QTest::newRow("journal mode") << "journal_mode"
                                  << "journal_mode"
                                  << "delete";
    QTest::newRow("cache size") << "cache_size"
                                << "cache_size"
                                << "10000";
    QTest::newRow("foreign keys") << "foreign_keys"
                                  << "foreign_keys"
                                  << "1";
}

void TestSqliteQuery::settings()
{
    QFETCH(QString, pragma);
    QFETCH(QString, column);
    QFETCH(QString, expected);
    SqliteConnection con;
    con.open(dbPath());
    // Checked before this test runs a statement of its own, so open() alone must have brought the
    // file into being.
    QVERIFY(QFile::exists(dbPath()));
    // The timeout of a connection built without an argument; other tests here pass a shorter one
    // to fail sooner.
    QCOMPARE(con.busyTimeoutMs(), 10000);
    SqliteQuery query(con);
    query.setSql(QStringLiteral("PRAGMA ") + pragma);
    query.open();
    QCOMPARE(query.recordCount(), 1);
    QCOMPARE(query.fieldByName(column), expected);
}

void TestSqliteQuery::walkResult()
{
    SqliteConnection con;
    con.open(dbPath());
    exec(con, QStringLiteral("create table t (k TEXT, v TEXT)"));
    SqliteQuery query(con);
    query.setSql(QStringLiteral("insert into t values(:k, :v)"));
    // Three values that break careless handling: a quote that would end an SQL literal, a NUL
    // followed by something that looks like a parameter, and a null string. The length 4 is needed
    // because fromUtf8() would otherwise stop at the NUL and keep just "x".
    const QStringList values{QStringLiteral("a'b"), QString::fromUtf8("x\0:y", 4), QString()};
    for (int i = 0; i < values.size(); ++i) {
        query.setSql(QStringLiteral("insert into t values(:k, :v)"));
        // The name is accepted without its colon here and with it on the next line; both spellings
        // must find the parameter.
        query.bindValue(QStringLiteral("k"), QString::number(i));
        query.bindValue(QStringLiteral(":v"), values.at(i));
        query.execSql();
    }

    query.setSql(QStringLiteral("select k as Key, v from t order by k"));
    query.open();
    QCOMPARE(query.recordCount(), values.size());
    for (int i = 0; i < values.size(); ++i) {
        QVERIFY(!query.eof());
        // Records are numbered from 1, so the row at index 0 has recNo() 1.
        QCOMPARE(query.recNo(), i + 1);
        // The column was named Key in the statement; asking for KEY shows that names are matched
        // without regard to case.
        QCOMPARE(query.fieldByName(QStringLiteral("KEY")), QString::number(i));
        QCOMPARE(query.fieldByName(QStringLiteral("v")), values.at(i));
        query.next();
    }
    QVERIFY(query.eof());
    // Past the last row a known column reads as an empty string and next() does nothing, so
    // neither throws.
    QCOMPARE(query.fieldByName(QStringLiteral("v")), QString());
    query.next();
    QVERIFY(query.eof());

    // An empty value is empty text, not NULL: it still compares equal to ''.
    query.setSql(QStringLiteral("select count(*) as n from t where v = ''"));
    query.open();
    // The comparison in the loop above can't tell a null QString from an empty one, so SQL has to
    // decide: just the third value equals '', and a NULL would have made the count 0.
    QCOMPARE(query.fieldByName(QStringLiteral("n")), QStringLiteral("1"));

    // New text drops the old result at once. Before the statement is run the query is inactive, at
    // its end and without records.
    query.setSql(QStringLiteral("select * from t"));
    QVERIFY(!query.isActive());
    QVERIFY(query.eof());
    QCOMPARE(query.recordCount(), 0);
}

void TestSqliteQuery::errors_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("message");
    // Builds an Action that sets the text and opens it. The text is captured by value, as the
    // Action is called long after this function has returned. open() also serves the insert below,
    // which has no rows to give.
    auto run = [](const QString& sql) {
        return Action([sql](SqliteQuery& q) {
            q.setSql(sql);
            q.open();
        });
    };
    QTest::newRow("missing table") << run("select * from missing") << "SQLite error: no such table: missing";
    QTest::newRow("syntax") << run("selec 1") << "SQLite error: near \"selec\": syntax error";
    QTest::newRow("empty text") << run("  ") << "SQLite error: no statement to run";
    QTest::newRow("constraint") << run("insert into t values(NULL)")
                                << "SQLite error: NOT NULL constraint failed: t.k";
    // The error comes from bindValue() itself, before the statement is run, and repeats the name
    // as the caller wrote it: b here, :b in the parameterIndex() row below.
    QTest::newRow("unknown parameter") << Action([](SqliteQuery& q) {
        q.setSql(QStringLiteral("select :a"));
        q.bindValue(QStringLiteral("b"), QStringLiteral("x"));
    }) << "SQLite error: no parameter named b";
    QTest::newRow("unknown column") << Action([](SqliteQuery& q) {
        q.setSql(QStringLiteral("select 1 as a"));
        q.open();
        q.fieldByName(QStringLiteral("b"));
    }) << "SQLite error: the result has no column b";
    // SQLite numbers parameters from 1, so with the single parameter :a the number 2 is the first
    // one out of range.
    QTest::newRow("unknown parameter by number") << Action([](SqliteQuery& q) {
        q.setSql(QStringLiteral("select :a"));
        q.bindValue(2, QStringLiteral("x"));
    }) << "SQLite error: no parameter number 2";
    QTest::newRow("unknown parameter index") << Action([](SqliteQuery& q) {
        q.setSql(QStringLiteral("select :a"));
        q.parameterIndex(":b");
    }) << "SQLite error: no parameter named :b";
    // execSql() runs the select but leaves no result open, so even a column that the statement has
    // can't be read afterwards.
    QTest::newRow("read without result") << Action([](SqliteQuery& q) {
        q.setSql(QStringLiteral("select 1 as a"));
        q.execSql();
        q.fieldByName(QStringLiteral("a"));
    }) << "SQLite error: no result is open to read a from";
}

void TestSqliteQuery::errors()
{
    QFETCH(Action, action);
    QFETCH(QString, message);
    SqliteConnection con;
    con.open(dbPath());
    // The NOT NULL column is what the constraint row trips over; the other rows don't depend on
    // it.
    exec(con, QStringLiteral("create table t (k TEXT NOT NULL)"));
    SqliteQuery query(con);
    QCOMPARE(errorOf([&] { action(query); }), message);
    // A failed run leaves the query usable.
    query.setSql(QStringLiteral("select 7 as n"));
    query.open();
    QCOMPARE(query.fieldByName(QStringLiteral("n")), QStringLiteral("7"));
}

void TestSqliteQuery::notOpen()
{
    SqliteConnection con;
    SqliteQuery query(con);
    // Setting the text needs no open connection. The error is due when the statement is to be run.
    query.setSql(QStringLiteral("select 1"));
    QCOMPARE(errorOf([&] { query.open(); }), QStringLiteral("SQLite error: database is not open"));

    // SQLite creates a missing file but not missing directories, so this path can't be opened.
    // Just the start of the message is compared; what follows the SQLite text is left open.
    const QString badPath = m_dir.filePath(QStringLiteral("no/such/dir/t.db"));
    const QString message = errorOf([&] { con.open(badPath); });
    QVERIFY2(message.startsWith(QStringLiteral("无法打开书签库“%1” (unable to open database file")
                                    .arg(QDir::toNativeSeparators(badPath))),
             qPrintable(message));
    QVERIFY(!con.isOpen());

    // Closing finalizes the prepared statement; running it afterwards must fail cleanly.
    con.open(dbPath());
    query.execSql();
    con.close();
    QCOMPARE(errorOf([&] { query.execSql(); }), QStringLiteral("SQLite error: database is not open"));
    // The query keeps its text across close(), so after reopening the connection it can be
    // compiled anew and run without another setSql().
    con.open(dbPath());
    query.open();
    QCOMPARE(query.recordCount(), 1);
}

// In exclusive locking mode a connection keeps its file lock after the statement is done, until it
// is closed. SQLite doesn't let go of a connection that still has prepared statements, so close()
// must finalize the one that the living query holds.
void TestSqliteQuery::closeReleasesLock()
{
    SqliteConnection holder;
    holder.open(dbPath());
    SqliteQuery write(holder);
    write.setSql(QStringLiteral("create table t (k TEXT)"));
    write.execSql(); // the prepared statement stays with the query

    // A wait of 50 ms keeps the expected failure short. Opening succeeds although the file is
    // locked; the lock is met when the first statement reads.
    SqliteConnection other(50);
    other.open(dbPath());
    SqliteQuery read(other);
    read.setSql(QStringLiteral("select * from t"));
    QCOMPARE(errorOf([&] { read.open(); }), lockedMessage(dbPath()));

    holder.close();
    // The same query object is tried again after its failure. It finds the table, so the holder's
    // work was written, and the table is empty.
    read.open();
    QVERIFY(read.eof());
}

// The number counts pairs of begin and end calls. Compiling and stepping in one open() make one
// pair together, three separate runs make three, and a BusyScope around them joins all into one.
void TestSqliteQuery::busyHooks_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("transitions");
    QTest::newRow("one statement") << Action([](SqliteQuery& q) {
        q.setSql(QStringLiteral("select 1"));
        q.open();
    }) << 1;
    QTest::newRow("three statements") << Action([](SqliteQuery& q) {
        q.setSql(QStringLiteral("select 1"));
        for (int i = 0; i < 3; ++i)
            q.open();
    }) << 3;
    QTest::newRow("three statements in one scope") << Action([](SqliteQuery& q) {
        const SqliteQuery::BusyScope busy;
        q.setSql(QStringLiteral("select 1"));
        for (int i = 0; i < 3; ++i)
            q.open();
    }) << 1;
    // Each failure must still end what it began: the first statement fails in prepare() and the
    // second in open(), which gives two complete pairs. In the second, abs() gets the smallest
    // 64-bit integer, whose positive counterpart doesn't fit.
    QTest::newRow("failing compile, failing run") << Action([](SqliteQuery& q) {
        q.setSql(QStringLiteral("select 1 from missing"));
        try {
            q.prepare();
        } catch (const StoreError&) {
        }
        q.setSql(QStringLiteral("select abs(-9223372036854775807 - 1)")); // fails while stepping
        try {
            q.open();
        } catch (const StoreError&) {
        }
    }) << 2;
}

void TestSqliteQuery::busyHooks()
{
    QFETCH(Action, action);
    QFETCH(int, transitions);
    int begins = 0;
    int ends = 0;
    int depth = 0;
    // The hooks are static and refer to locals of this function, so they have to be cleared before
    // it ends. They are set before open(), so the expected totals also require that opening a
    // connection fires none.
    SqliteQuery::setBusyHooks(
        [&] {
            ++begins;
            // The depth goes from 0 to 1 and back, so a second begin before the first end fails
            // here even if the totals would match.
            QCOMPARE(++depth, 1);
        },
        [&] {
            ++ends;
            QCOMPARE(--depth, 0);
        });
    SqliteConnection con;
    con.open(dbPath());
    SqliteQuery query(con);
    action(query);
    SqliteQuery::setBusyHooks(nullptr, nullptr);
    QCOMPARE(begins, transitions);
    QCOMPARE(ends, transitions);
}

void TestSqliteQuery::waitForLockKeepsEventsFlowing()
{
    SqliteConnection holder;
    holder.open(dbPath());
    exec(holder, QStringLiteral("create table t (k TEXT)")); // takes the lock for good

    // A statement that waits for the lock lets the caller's event loop run all the while.
    const int timeoutMs = 400;
    SqliteConnection waiting(timeoutMs);
    waiting.open(dbPath());
    int hookCalls = 0;
    // The timer below can fire only if somebody handles events while exec() blocks, and this hook
    // is the one that does.
    SqliteConnection::setProgressHook([&] {
        ++hookCalls;
        QCoreApplication::processEvents();
    });
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    QElapsedTimer clock;
    clock.start();
    const QString message = errorOf([&] { exec(waiting, QStringLiteral("select * from t")); });
    const qint64 waited = clock.elapsed();
    SqliteConnection::setProgressHook({});

    QCOMPARE(message, lockedMessage(dbPath()));
    // The wait must last the full 400 ms and end before 2400 ms. A 20 ms timer could tick about 20
    // times in 400 ms, so asking for 5 leaves room for a slow machine.
    QVERIFY2(waited >= timeoutMs && waited < timeoutMs + 2000, qPrintable(QString::number(waited)));
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    QVERIFY(hookCalls >= 10);
}

void TestSqliteQuery::transaction_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<bool>("committed");
    QTest::addColumn<QString>("error"); // what the user is told; empty for none
    // With a progress hook the commit, and a statement with a large value, run aside.
    QTest::addColumn<bool>("hook");

    // The scripts below capture this helper by value, because they run after this function has
    // returned.
    const auto insert = [](SqliteConnection& con, const QString& k) {
        SqliteQuery q(con);
        q.setSql(QStringLiteral("insert into t values(:k)"));
        q.bindValue(QStringLiteral("k"), k);
        q.execSql();
    };
    // Adds each script twice, without and with a progress hook, so the same outcome is required on
    // both routes.
    const auto row = [](const char* name, const Script& script, bool committed, const QString& error) {
        QTest::newRow(name) << script << committed << error << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, with a hook").arg(QLatin1String(name))))
            << script << committed << error << true;
    };
    row("committed", Script([=](SqliteConnection& con) {
            SqliteTransaction transaction(con);
            exec(con, QStringLiteral("delete from t"));
            insert(con, QStringLiteral("new"));
            transaction.commit();
        }),
        true, QString());
    // The transaction object goes out of scope without commit(), and its destructor has to undo
    // both statements.
    row("left without commit", Script([=](SqliteConnection& con) {
            SqliteTransaction transaction(con);
            exec(con, QStringLiteral("delete from t"));
            insert(con, QStringLiteral("new"));
        }),
        false, QString());
    // The failing insert throws past commit(), so the rollback happens while the exception unwinds
    // the script.
    row("statement error", Script([=](SqliteConnection& con) {
            SqliteTransaction transaction(con);
            exec(con, QStringLiteral("delete from t"));
            insert(con, QStringLiteral("new"));
            exec(con, QStringLiteral("insert into missing values(1)"));
            transaction.commit();
        }),
        false, "SQLite error: no such table: missing");
    // The file may not grow past its present size: the stand-in for a disk that fills up.
    const QString diskFull = "磁盘已满，无法写入书签库“%1”，刚才的操作没有生效。请腾出磁盘空间后再试 "
                             "(database or disk is full)";
    // Each row holds 120 to 180 characters ("row 0 " is 6 characters, times 20), nearly 880,000 in
    // all, far more than the two spare pages can take.
    row("disk full", Script([=](SqliteConnection& con) {
            SqliteTransaction transaction(con);
            exec(con, QStringLiteral("delete from t"));
            for (int i = 0; i < 5000; ++i)
                insert(con, QStringLiteral("row %1 ").arg(i).repeated(20));
            transaction.commit();
        }),
        false, diskFull);
    // A single value overruns the limit here. The small insert before it has already succeeded,
    // and it must be undone as well.
    row("disk full at a large value", Script([=](SqliteConnection& con) {
            SqliteTransaction transaction(con);
            exec(con, QStringLiteral("delete from t"));
            insert(con, QStringLiteral("new"));
            insert(con, QString(SqliteQuery::LargeValueChars, QChar(0x4E2D)));
            transaction.commit();
        }),
        false, diskFull);
}

void TestSqliteQuery::transaction()
{
    QFETCH(Script, script);
    QFETCH(bool, committed);
    QFETCH(QString, error);
    QFETCH(bool, hook);

    if (hook)
        SqliteConnection::setProgressHook([] {});
    // A failed check returns from the test at once, so the hook is removed by a destructor and not
    // by a last line. It would otherwise stay set for the tests that follow.
    struct Unhook
    {
        ~Unhook() { SqliteConnection::setProgressHook({}); }
    } unhook;
    SqliteConnection con;
    con.open(dbPath());
    exec(con, QStringLiteral("create table t (k TEXT)"));
    exec(con, QStringLiteral("insert into t values('old 1'), ('old 2')"));
    SqliteQuery pages(con);
    pages.setSql(QStringLiteral("PRAGMA page_count"));
    pages.open();
    // Leaves room for two more pages: a file of 2 pages gets a limit of 4. The limit belongs to
    // this connection and isn't stored in the file.
    exec(con, QStringLiteral("PRAGMA max_page_count=") +
                  QString::number(pages.fieldByName("page_count").toInt() + 2));

    // An expected error without %1 comes through arg() unchanged, with no more than a warning from
    // Qt.
    QCOMPARE(errorOf([&] { script(con); }),
             error.isEmpty() ? QStringLiteral("<no error>") : error.arg(QDir::toNativeSeparators(dbPath())));
    // Whether the script committed, left early or threw, no transaction may remain open, or the
    // next one could not begin.
    QVERIFY(!con.inTransaction());
    const QStringList expected = committed ? QStringList{"new"} : QStringList{"old 1", "old 2"};
    QCOMPARE(rowsOf(con), expected);

    // The connection stays usable, and a later transaction that fits is written.
    {
        SqliteTransaction again(con);
        exec(con, QStringLiteral("delete from t"));
        exec(con, QStringLiteral("insert into t values('after')"));
        again.commit();
    }
    // Reading through a newly opened connection shows that the row reached the file and wasn't
    // just visible in the old connection.
    con.close();
    con.open(dbPath());
    QCOMPARE(rowsOf(con), QStringList{"after"});
}

namespace {

// What a statement's steps saw: the thread they ran on, and how often the caller's progress
// hook ran meanwhile.
struct StepProbe
{
    // Taken when the probe is built, so the probe has to be created on the thread that will run
    // the query.
    std::thread::id caller = std::this_thread::get_id();
    std::thread::id stepThread;
    // Atomic because the caller's thread raises it in the hook while the step function reads it on
    // a helper thread.
    std::atomic<int> hookCalls{0};
    std::set<std::thread::id> hookThreads; // written on the caller's thread only
    int hookCallsWhileStepping = 0;
};

// stepthread(): records where it runs and returns ''. On a helper thread it waits for the
// caller's hook to run (bounded, so that a fault fails the test instead of hanging it).
void stepThread(sqlite3_context* context, int, sqlite3_value**)
{
    auto* probe = static_cast<StepProbe*>(sqlite3_user_data(context));
    probe->stepThread = std::this_thread::get_id();
    // Hook calls from before this step don't count; the loop waits for a new one, at most 10000
    // rounds of at least 1 ms. On the caller's own thread the loop is skipped, as nothing else
    // could run the hook meanwhile.
    const int before = probe->hookCalls.load();
    for (int i = 0; i < 10000 && probe->stepThread != probe->caller && probe->hookCalls.load() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    probe->hookCallsWhileStepping = probe->hookCalls.load() - before;
    // Empty text leaves the value it is joined to unchanged, whereas NULL would turn the whole ||
    // expression into NULL. The literal lives as long as the program, so SQLite needs no copy.
    sqlite3_result_text(context, "", 0, SQLITE_STATIC);
}

} // namespace

void TestSqliteQuery::stepsAside_data()
{
    QTest::addColumn<QString>("sql"); // calls stepthread(); :v is bound when present
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("aside");
    QTest::addColumn<QString>("error");

    const QString small = QStringLiteral("it's 中文");
    // The piece has 15 characters and is repeated a tenth of LargeValueChars times, so the text is
    // about one and a half times the large size. A size of 1000 would give 100 pieces, 1500
    // characters.
    const QString large =
        QStringLiteral("标题 O'Brien \"x\" ").repeated(int(SqliteQuery::LargeValueChars / 10));
    const QString insert = QStringLiteral("insert into t values(:v || stepthread())");
    QTest::newRow("small value, here") << insert << small << int(Steps::Here) << false << QString();
    QTest::newRow("small value, asked aside") << insert << small << int(Steps::Aside) << true << QString();
    // The caller asks for Here, yet a large value moves the work to another thread; one character
    // below the size, in the next row, it stays.
    QTest::newRow("large value goes aside") << insert << large << int(Steps::Here) << true << QString();
    QTest::newRow("just below the large size")
        << insert << large.left(SqliteQuery::LargeValueChars - 1) << int(Steps::Here) << false << QString();
    QTest::newRow("read asked aside") << QStringLiteral("select k || stepthread() as k from t") << QString()
                                      << int(Steps::Aside) << true << QString();
    // The statement compiles and fails when abs() is evaluated. The error arises on the helper
    // thread and must reach the caller as the usual exception.
    QTest::newRow("error while stepping aside")
        << QStringLiteral("insert into t values(:v || stepthread() || abs(-9223372036854775807 - 1))")
        << large << int(Steps::Here) << true << "SQLite error: integer overflow";
}

void TestSqliteQuery::stepsAside()
{
    QFETCH(QString, sql);
    QFETCH(QString, value);
    QFETCH(int, steps);
    QFETCH(bool, aside);
    QFETCH(QString, error);

    SqliteConnection con;
    con.open(dbPath());
    exec(con, QStringLiteral("create table t (k TEXT)"));
    exec(con, QStringLiteral("insert into t values('kept')"));
    StepProbe probe;
    // SQLite keeps the address of probe, so a statement calling stepthread() may run only while
    // probe exists.
    QCOMPARE(sqlite3_create_function_v2(con.handle(), "stepthread", 0, SQLITE_UTF8, &probe, &stepThread,
                                        nullptr, nullptr, nullptr),
             SQLITE_OK);
    SqliteConnection::setProgressHook([&] {
        probe.hookThreads.insert(std::this_thread::get_id());
        ++probe.hookCalls;
    });
    SqliteQuery q(con);
    const QString message = errorOf([&] {
        q.setSql(sql);
        // Binding a name that the statement lacks is an error, so the select rows, which have no
        // :v, skip it.
        if (sql.contains(QLatin1String(":v")))
            q.bindValue(QStringLiteral("v"), value);
        if (sql.startsWith(QLatin1String("select")))
            q.open(Steps(steps));
        else
            q.execSql(Steps(steps));
    });
    // Removed before the first check, since a failing check returns and the hook refers to the
    // local probe.
    SqliteConnection::setProgressHook({});

    QCOMPARE(message, error.isEmpty() ? QStringLiteral("<no error>") : error);
    QCOMPARE(probe.stepThread != probe.caller, aside);
    // A default id means that stepthread() was never called. It would also differ from the
    // caller's id and so pass the check above as if the step had run aside.
    QVERIFY(probe.stepThread != std::thread::id());
    if (aside)
        QVERIFY(probe.hookCallsWhileStepping > 0);
    // The hook lets a window repaint: it runs on the caller's thread and nowhere else.
    QVERIFY(probe.hookThreads.empty() || probe.hookThreads == std::set<std::thread::id>{probe.caller});

    // The values arrive whole, whichever thread stored them, and the statement can run again.
    const QStringList expected = !error.isEmpty() || sql.startsWith(QLatin1String("select"))
                                     ? QStringList{QStringLiteral("kept")}
                                     : QStringList{QStringLiteral("kept"), value};
    QCOMPARE(rowsOf(con), expected);
    if (sql.startsWith(QLatin1String("select"))) {
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.fieldByName(QStringLiteral("k")), QStringLiteral("kept"));
    }
}

// A QCoreApplication is enough for the timer and processEvents(). The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSqliteQuery)
#include "TestSqliteQuery.moc"

void TestSqliteQuery::reusedStatementBindsEachValue_data()
{
    // Values bound one run after another to the same prepared statement, whose parameters keep
    // the room of their last value.
    QTest::addColumn<QStringList>("values");
    const QString large(SqliteQuery::LargeValueChars + 3, QChar(0x4E2D));
    // If room from the last value leaked into the next, "xy" after "abcdefgh" could come out as
    // "xycdefgh". The null string in third place must be stored as empty text.
    QTest::newRow("long, then shorter")
        << QStringList{QStringLiteral("abcdefgh"), QStringLiteral("xy"), QString(), QStringLiteral("z")};
    QTest::newRow("other scripts and NUL")
        << QStringList{QStringLiteral("ссылка 😀"), QString::fromUtf8("a\0b", 3), QStringLiteral("é")};
    // Stored as toUtf8() writes them, a lone half of a pair as "?".
    QTest::newRow("lone surrogates") << QStringList{QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"),
                                                    QStringLiteral("x") + QChar(0xDC00),
                                                    QStringLiteral("ok")};
    // Switches between small and large values and back, so the one statement is bound and run on
    // both routes in turn.
    QTest::newRow("large between small")
        << QStringList{QStringLiteral("s"), large, QStringLiteral("t"), large};
}

void TestSqliteQuery::reusedStatementBindsEachValue()
{
    QFETCH(QStringList, values);
    SqliteConnection con;
    con.open(dbPath());
    exec(con, QStringLiteral("create table t (k TEXT, v TEXT)"));
    SqliteQuery query(con);
    for (int i = 0; i < values.size(); ++i) {
        // The text is the same in each round, so the prepared statement is used again, with both
        // parameters bound anew.
        query.setSql(QStringLiteral("insert into t values(:k, :v)"));
        query.bindValue(query.parameterIndex(":k"), QString::number(i));
        // Both ways of naming a parameter fill the same one.
        if (i % 2)
            query.bindValue(QStringLiteral("v"), values.at(i));
        else
            query.bindValue(query.parameterIndex(":v"), values.at(i));
        query.execSql();
    }
    // hex() shows the stored bytes, including a NUL or a replaced surrogate that a plain read
    // might hide, and typeof() tells empty text from NULL. SQLite writes hex in capitals, hence
    // toUpper() below: "xy" is 7879.
    query.setSql(QStringLiteral("select k, hex(v) as h, typeof(v) as type from t order by rowid"));
    query.open();
    QCOMPARE(query.recordCount(), values.size());
    for (int i = 0; i < values.size(); ++i, query.next()) {
        QCOMPARE(query.fieldByName(QStringLiteral("k")), QString::number(i));
        QCOMPARE(query.fieldByName(QStringLiteral("type")), QStringLiteral("text"));
        QVERIFY2(query.fieldByName(QStringLiteral("h")).toLatin1() == values.at(i).toUtf8().toHex().toUpper(),
                 qPrintable(QStringLiteral("value %1").arg(i)));
    }
}

void TestSqliteQuery::cacheScope()
{
    SqliteConnection con;
    // Asks the connection itself through a query of its own, so what is compared is the setting in
    // force and not a remembered number.
    const auto cacheSize = [&con] {
        SqliteQuery q(con);
        q.setSql(QStringLiteral("PRAGMA cache_size"));
        q.open();
        return q.fieldByName(QStringLiteral("cache_size")).toInt();
    };
    QCOMPARE(errorOf([&] { SqliteConnection::CacheScope scope(con, 10); }),
             QStringLiteral("SQLite error: database is not open"));
    con.open(dbPath());
    {
        // The first thing run on the connection: its own settings come first, not after it.
        const SqliteConnection::CacheScope scope(con, SqliteConnection::ScanCachePages);
        QCOMPARE(cacheSize(), SqliteConnection::ScanCachePages);
    }
    QCOMPARE(cacheSize(), SqliteConnection::CachePages);
    {
        // The scope is declared after the transaction and so ends first, putting the cache size
        // back while the committed transaction object still exists.
        SqliteTransaction transaction(con);
        const SqliteConnection::CacheScope scope(con, 20);
        QCOMPARE(cacheSize(), 20);
        exec(con, QStringLiteral("create table t (k TEXT)"));
        transaction.commit();
    }
    QCOMPARE(cacheSize(), SqliteConnection::CachePages);
}
