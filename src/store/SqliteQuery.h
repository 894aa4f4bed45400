#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class SqliteQuery;

// Failure of a store operation. message() is the text the user sees: for the faults a user can
// do something about (a full disk, a store held by another program, a damaged or unreadable
// file) a sentence that names the database file, with SQLite's reason; for the others the
// layer's prefix followed by SQLite's own message (or the layer's, e.g. "database is not open").
class StoreError : public std::runtime_error
{
public:
    explicit StoreError(const QString& message, int code = 0);
    const QString& message() const { return m_message; }
    // SQLite's primary result code (SQLITE_FULL, SQLITE_BUSY...); 0 for the layer's own errors.
    int code() const { return m_code; }

private:
    QString m_message;
    int m_code;
};

// Where a statement's steps run. Aside: on a helper thread, while the calling thread keeps
// calling the progress hook (SqliteConnection::runAside); for statements run once per job that
// may spend long in a single step, such as a whole-table read or delete. Statements that bind a
// value of SqliteQuery::LargeValueChars or more run aside anyway.
enum class Steps
{
    Here,
    Aside
};

// One SQLite database file, opened read-write (created when missing) with the settings the
// store runs under: exclusive locking, synchronous writes off, rollback journal deleted after
// each commit, a 10000-page cache, foreign keys on and a busy time-out. While a statement waits
// for another process to let go of the file, the progress hook keeps being called, so that the
// window stays responsive for the whole time-out.
class SqliteConnection
{
public:
    static constexpr int DefaultBusyTimeoutMs = 10000;

    explicit SqliteConnection(int busyTimeoutMs = DefaultBusyTimeoutMs);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Closes first when open; throws StoreError when the file cannot be opened, leaving the
    // connection closed. Settings that need the file's lock are applied by the first statement,
    // so a database that another process holds still opens.
    void open(const QString& path);

    // Called now and then while a long statement runs (a grouping over every row, say), so
    // that the caller can let its window repaint. Only ever called on the thread that set it.
    static void setProgressHook(std::function<void()> hook);

    // Runs work on a helper thread while this thread calls the progress hook every few
    // milliseconds, and rethrows here what work threw. SQLite calls its progress handler only
    // between the instructions of a statement, and storing, reading or freeing one value of
    // megabytes is a single instruction that takes a tenth of a second or more. Without a hook
    // on this thread (the command line), work simply runs here. The caller must not touch the
    // connection until it returns.
    static void runAside(const std::function<void()>& work);

    // Runs a script of statements separated by semicolons (a schema, say); throws StoreError.
    void execScript(const QString& sql, Steps steps = Steps::Here);
    // Finalizes the statements of every query on this connection, which releases the lock.
    void close();
    bool isOpen() const { return m_db != nullptr; }
    const QString& path() const { return m_path; }
    int busyTimeoutMs() const { return m_busyTimeoutMs; }
    void setBusyTimeoutMs(int ms) { m_busyTimeoutMs = ms; }
    // True while a transaction is open on this connection.
    bool inTransaction() const;

    // The page cache the connection runs with, in pages.
    static constexpr int CachePages = 10000;
    // The cache of a statement that passes over the whole table once (a check of the file, a
    // bulk load, a grouping of every row): it visits no page twice, so a large cache only holds
    // what will not be read again, while SQLite's sorter sizes the chunks it sorts in memory by
    // the cache, and sorts small chunks faster.
    static constexpr int ScanCachePages = 500;
    // Gives the connection a cache of pages until the scope ends, then the usual one again;
    // throws StoreError like a statement.
    class CacheScope
    {
    public:
        CacheScope(SqliteConnection& connection, int pages);
        ~CacheScope();
        CacheScope(const CacheScope&) = delete;
        CacheScope& operator=(const CacheScope&) = delete;

    private:
        SqliteConnection& m_connection;
    };

    sqlite3* handle() const { return m_db; }

private:
    friend class SqliteQuery;
    static constexpr int ProgressInterval = 2000; // virtual machine steps between calls
    static int onProgress(void*);
    static void callProgressHook();
    static int onBusy(void* connection, int attempt);
    void applyPendingSettings();
    void setCacheSize(int pages);
    void attach(SqliteQuery* query);
    void detach(SqliteQuery* query);

    sqlite3* m_db = nullptr;
    QString m_path;
    int m_busyTimeoutMs;
    bool m_settingsPending = false;
    QElapsedTimer m_busyClock;
    std::vector<SqliteQuery*> m_queries;
};

// A group of statements that takes effect whole or not at all: rolled back when it goes out of
// scope uncommitted (an error, a full disk), so the store keeps what it held before.
//     SqliteTransaction transaction(store.con1);
//     ... statements ...
//     transaction.commit();
class SqliteTransaction
{
public:
    // Starts the transaction and takes the write lock at once; throws StoreError.
    explicit SqliteTransaction(SqliteConnection& connection);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    // Throws StoreError when the changes cannot be written; they are then rolled back. Runs
    // aside: writing out a transaction that holds a value of megabytes is one long step.
    void commit();

private:
    void rollback() noexcept;

    SqliteConnection& m_connection;
    bool m_open = false;
};

// A reusable statement on a connection. It keeps its prepared statement while the text stays
// the same, so running one text many times with new values compiles it only once. open()
// reads the whole result at once, so the row count is known and no read cursor stays open.
// Values travel as UTF-8 with explicit lengths: quotes, colons and NUL characters survive.
class SqliteQuery
{
public:
    explicit SqliteQuery(SqliteConnection& connection);
    ~SqliteQuery();
    SqliteQuery(const SqliteQuery&) = delete;
    SqliteQuery& operator=(const SqliteQuery&) = delete;

    // Closes any open result and forgets bound values; only a different text drops the
    // prepared statement.
    void setSql(const QString& sql);
    const QString& sql() const { return m_sql; }

    // Compiles the text unless it is already compiled. execSql() and open() prepare on demand.
    void prepare();
    // name is the parameter's name with or without its leading ':'. A value of LargeValueChars
    // or more is converted to UTF-8 and bound when the statement runs, aside.
    void bindValue(const QString& name, const QString& value);
    static constexpr qsizetype LargeValueChars = 256 * 1024;
    // The same by the parameter's number, for a statement run many times over: see
    // parameterIndex().
    void bindValue(int index, const QString& value);
    // The number of the parameter named name (with its ':'); prepares the statement first.
    int parameterIndex(const char* name);

    // Runs a statement whose rows, if any, are not wanted.
    void execSql(Steps steps = Steps::Here);
    // Runs the statement, keeps all its rows and stands on the first one.
    void open(Steps steps = Steps::Here);
    // Drops the result; the prepared statement and its bound values stay.
    void close();

    bool isActive() const { return m_active; }
    // True once next() has passed the last row, and at once for an empty result.
    bool eof() const { return m_recNo > m_rowCount || m_rowCount == 0; }
    void next();
    // 1 for the first row; 0 when the result is empty or no result is open.
    int recNo() const { return m_rowCount == 0 ? 0 : m_recNo; }
    int recordCount() const { return m_rowCount; }
    // The current row's value of the named column (names compare without regard to case);
    // empty past the end. Throws StoreError for a column the result does not have.
    QString fieldByName(const QString& name) const;

    // The user interface's busy pointer. Only the outermost running statement or BusyScope
    // calls the hooks, so a caller that runs many statements can hold one BusyScope around
    // them and the pointer changes twice instead of twice per statement. UI thread only.
    static void setBusyHooks(std::function<void()> begin, std::function<void()> end);

    class BusyScope
    {
    public:
        BusyScope();
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;
    };

private:
    friend class SqliteConnection;
    void finalize();
    sqlite3* database() const;
    // Steps to the end, collecting rows when wanted; always leaves the statement reset.
    void run(bool keepRows, Steps steps);
    void bindText(int index, const QString& value);
    void releaseBoundTexts();

    SqliteConnection& m_connection;
    QString m_sql;
    sqlite3_stmt* m_stmt = nullptr;
    // Bound to m_stmt without a copy, one per parameter; kept from run to run so that a
    // statement run many times over converts its values without allocating.
    std::vector<QByteArray> m_boundTexts;
    std::vector<std::pair<int, QString>> m_largeValues; // parameter index, value; bound by run()

    bool m_active = false;
    QStringList m_columns;
    QVector<QString> m_cells; // row-major, m_columns.size() per row
    int m_rowCount = 0;
    int m_recNo = 0;
};
