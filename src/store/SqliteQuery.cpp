#include "SqliteQuery.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QStringEncoder>

#include <chrono>
#include <future>
#include <thread>

#include <algorithm>
#include <utility>

namespace {

const QString kErrorPrefix = QStringLiteral("SQLite error: ");

// The one place where SQLite result codes become text. The connection's message is more
// precise ("no such table: favorites") but only describes rc while nothing else has run.
// Faults that the user can mend get a sentence of their own that names the file.
StoreError sqliteError(sqlite3* db, int rc, QString path = QString())
{
    const bool current = db && (sqlite3_errcode(db) & 0xff) == (rc & 0xff);
    QString reason = QString::fromUtf8(current ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    const int primary = rc & 0xff;
    if (path.isEmpty() && db) {
        const char* name = sqlite3_db_filename(db, "main");
        path = QString::fromUtf8(name ? name : "");
    }
    const int systemError = current ? sqlite3_system_errno(db) : 0;
    if (systemError != 0 && primary != SQLITE_FULL)
        reason += QStringLiteral(": ") + qt_error_string(systemError);
    const QString file = QDir::toNativeSeparators(path);

    QString message;
    switch (primary) {
    case SQLITE_FULL:
        message = QCoreApplication::translate(
            "SqliteQuery", "磁盘已满，无法写入书签库“%1”，刚才的操作没有生效。请腾出磁盘空间后再试 (%2)");
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        message = QCoreApplication::translate(
            "SqliteQuery", "书签库“%1”正被另一个程序占用（多半是另一个正在运行的 Quorvane），"
                           "等候后仍未释放。请关闭那个程序后再试 (%2)");
        break;
    case SQLITE_IOERR:
        message = QCoreApplication::translate("SqliteQuery", "读写书签库“%1”时出错 (%2)");
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        message = QCoreApplication::translate("SqliteQuery", "书签库“%1”已损坏 (%2)");
        break;
    case SQLITE_READONLY:
        message = QCoreApplication::translate("SqliteQuery", "书签库“%1”不能写入 (%2)");
        break;
    case SQLITE_CANTOPEN:
        message = QCoreApplication::translate("SqliteQuery", "无法打开书签库“%1” (%2)");
        break;
    default:
        return StoreError(kErrorPrefix + reason, primary);
    }
    return StoreError(message.arg(file, reason), primary);
}

[[noreturn]] void raiseLayer(const QString& what)
{
    throw StoreError(kErrorPrefix + what);
}

struct BusyHooks
{
    std::function<void()> begin;
    std::function<void()> end;
    int depth = 0;
};

BusyHooks& busyHooks()
{
    static BusyHooks hooks;
    return hooks;
}

} // namespace

StoreError::StoreError(const QString& message, int code)
    : std::runtime_error(message.toStdString()), m_message(message), m_code(code)
{
}

namespace {
struct ProgressHook
{
    std::function<void()> call;
    std::thread::id thread; // the one thread it may run on
};

ProgressHook& progressHook()
{
    static ProgressHook hook;
    return hook;
}
} // namespace

SqliteConnection::SqliteConnection(int busyTimeoutMs) : m_busyTimeoutMs(busyTimeoutMs) {}

SqliteConnection::~SqliteConnection()
{
    close();
}

void SqliteConnection::open(const QString& path)
{
    close();
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        // The time-out goes first so that settings which touch the file wait like statements do.
        rc = sqlite3_busy_handler(db, &SqliteConnection::onBusy, this);
    }
    if (rc == SQLITE_OK) {
        // These only change the connection; the rest wait for the first statement.
        rc = sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; PRAGMA foreign_keys=ON;", nullptr, nullptr,
                          nullptr);
    }
    if (rc != SQLITE_OK) {
        const StoreError error = sqliteError(db, rc, path);
        sqlite3_close(db); // accepts nullptr
        throw error;
    }
    sqlite3_progress_handler(db, ProgressInterval, &SqliteConnection::onProgress, nullptr);
    m_db = db;
    m_path = path;
    m_settingsPending = true;
}

void SqliteConnection::execScript(const QString& sql, Steps steps)
{
    if (!m_db)
        raiseLayer(QStringLiteral("database is not open"));
    applyPendingSettings();
    const QByteArray text = sql.toUtf8();
    int rc = SQLITE_OK;
    const auto exec = [&] { rc = sqlite3_exec(m_db, text.constData(), nullptr, nullptr, nullptr); };
    if (steps == Steps::Aside)
        runAside(exec);
    else
        exec();
    if (rc != SQLITE_OK)
        throw sqliteError(m_db, rc);
}

void SqliteConnection::setProgressHook(std::function<void()> hook)
{
    progressHook() = {std::move(hook), std::this_thread::get_id()};
}

void SqliteConnection::callProgressHook()
{
    // SQLite also calls its handlers on the helper thread of runAside(), where the hook, which
    // lets a window repaint, must not run.
    const ProgressHook& hook = progressHook();
    if (hook.call && hook.thread == std::this_thread::get_id())
        hook.call();
}

void SqliteConnection::runAside(const std::function<void()>& work)
{
    const ProgressHook& hook = progressHook();
    if (!hook.call || hook.thread != std::this_thread::get_id()) {
        work();
        return;
    }
    std::future<void> done = std::async(std::launch::async, work);
    // Read anew each time: the events it runs may change it.
    while (done.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
        callProgressHook();
    done.get();
}

int SqliteConnection::onProgress(void*)
{
    callProgressHook();
    return 0;
}

int SqliteConnection::onBusy(void* connection, int attempt)
{
    // SQLite's own time-out sleeps in one piece and would freeze the window for all of it;
    // waiting in short naps lets the window repaint and a check run be cancelled meanwhile.
    auto* self = static_cast<SqliteConnection*>(connection);
    if (attempt == 0)
        self->m_busyClock.start();
    if (self->m_busyClock.elapsed() >= self->m_busyTimeoutMs)
        return 0;
    callProgressHook();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 1;
}

bool SqliteConnection::inTransaction() const
{
    return m_db && !sqlite3_get_autocommit(m_db);
}

void SqliteConnection::applyPendingSettings()
{
    if (!m_settingsPending) {
        return;
    }
    // These read the file and so need its lock. Applied at open, a database held by another
    // process would fail to open and stay closed after the other process let go; here each
    // statement waits and fails on its own instead, and the first one after that succeeds.
    const int rc =
        sqlite3_exec(m_db, "PRAGMA synchronous=OFF; PRAGMA journal_mode=DELETE;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        throw sqliteError(m_db, rc);
    }
    setCacheSize(CachePages);
    m_settingsPending = false;
}

void SqliteConnection::setCacheSize(int pages)
{
    const QByteArray sql = "PRAGMA cache_size=" + QByteArray::number(pages);
    const int rc = sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw sqliteError(m_db, rc);
}

SqliteConnection::CacheScope::CacheScope(SqliteConnection& connection, int pages) : m_connection(connection)
{
    if (!m_connection.isOpen())
        raiseLayer(QStringLiteral("database is not open"));
    m_connection.applyPendingSettings();
    m_connection.setCacheSize(pages);
}

SqliteConnection::CacheScope::~CacheScope()
{
    // Only changes a number once the schema is read, which the scope's start did.
    if (m_connection.isOpen()) {
        try {
            m_connection.setCacheSize(CachePages);
        } catch (const StoreError&) {
        }
    }
}

void SqliteConnection::close()
{
    if (!m_db) {
        return;
    }
    // An unfinalized statement would keep the connection, and with it the exclusive lock, alive.
    for (SqliteQuery* query : m_queries) {
        query->finalize();
    }
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_path.clear();
}

void SqliteConnection::attach(SqliteQuery* query)
{
    m_queries.push_back(query);
}

void SqliteConnection::detach(SqliteQuery* query)
{
    m_queries.erase(std::remove(m_queries.begin(), m_queries.end(), query), m_queries.end());
}

SqliteQuery::SqliteQuery(SqliteConnection& connection) : m_connection(connection)
{
    m_connection.attach(this);
}

SqliteQuery::~SqliteQuery()
{
    finalize();
    m_connection.detach(this);
}

void SqliteQuery::setSql(const QString& sql)
{
    close();
    if (sql == m_sql) {
        // Values of the previous run must not leak into this one.
        if (m_stmt) {
            sqlite3_clear_bindings(m_stmt);
        }
        releaseBoundTexts();
        m_largeValues.clear();
        return;
    }
    finalize();
    m_sql = sql;
}

void SqliteQuery::prepare()
{
    if (m_stmt) {
        return;
    }
    sqlite3* db = database();
    const BusyScope busy; // compiling reads the schema and may wait for the lock
    m_connection.applyPendingSettings();
    const QByteArray text = m_sql.toUtf8();
    // The byte count includes the terminating NUL, which spares SQLite a copy.
    const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()) + 1, &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        m_stmt = nullptr;
        throw sqliteError(db, rc);
    }
    if (!m_stmt) {
        raiseLayer(QStringLiteral("no statement to run"));
    }
    m_boundTexts.assign(size_t(sqlite3_bind_parameter_count(m_stmt)), QByteArray());
}

int SqliteQuery::parameterIndex(const char* name)
{
    prepare();
    const int index = sqlite3_bind_parameter_index(m_stmt, name);
    if (index == 0) {
        raiseLayer(QStringLiteral("no parameter named %1").arg(QLatin1StringView(name)));
    }
    return index;
}

void SqliteQuery::bindValue(int index, const QString& value)
{
    prepare();
    if (index < 1 || size_t(index) > m_boundTexts.size()) {
        raiseLayer(QStringLiteral("no parameter number %1").arg(index));
    }
    if (value.size() >= LargeValueChars) {
        // Its conversion alone would hold up the window for a tenth of a second per 30 MB.
        m_largeValues.emplace_back(index, value);
        return;
    }
    bindText(index, value);
}

void SqliteQuery::bindValue(const QString& name, const QString& value)
{
    prepare();
    const QByteArray key = name.startsWith(QLatin1Char(':')) ? name.toUtf8() : ':' + name.toUtf8();
    const int index = sqlite3_bind_parameter_index(m_stmt, key.constData());
    if (index == 0) {
        raiseLayer(QStringLiteral("no parameter named %1").arg(name));
    }
    bindValue(index, value);
}

void SqliteQuery::bindText(int index, const QString& value)
{
    // A null QString still binds empty text, never NULL: empty URLs must group and compare.
    // The query keeps the bytes until its values are cleared, which spares SQLite a copy of
    // each (a title may run to megabytes).
    QByteArray& utf8 = m_boundTexts[size_t(index - 1)];
    // Converted into the room of the parameter's last value. Text that is not valid UTF-16
    // takes toUtf8(), whose stand-in for a lone surrogate the encoder does not write.
    utf8.resize(value.size() * 3);
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    char* const end = encoder.appendToBuffer(utf8.data(), value);
    if (encoder.hasError())
        utf8 = value.toUtf8();
    else
        utf8.resize(end - utf8.constData());
    const int rc = sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
    if (rc != SQLITE_OK) {
        throw sqliteError(database(), rc);
    }
}

void SqliteQuery::execSql(Steps steps)
{
    close();
    run(false, steps);
}

void SqliteQuery::open(Steps steps)
{
    close();
    run(true, steps);
    m_active = true;
    m_recNo = 1;
}

void SqliteQuery::close()
{
    m_active = false;
    m_columns.clear();
    m_cells.clear();
    m_rowCount = 0;
    m_recNo = 0;
}

void SqliteQuery::next()
{
    if (m_recNo <= m_rowCount) {
        ++m_recNo;
    }
}

QString SqliteQuery::fieldByName(const QString& name) const
{
    if (!m_active) {
        raiseLayer(QStringLiteral("no result is open to read %1 from").arg(name));
    }
    const int columnCount = int(m_columns.size());
    for (int column = 0; column < columnCount; ++column) {
        if (m_columns.at(column).compare(name, Qt::CaseInsensitive) == 0) {
            return eof() ? QString() : m_cells.at((m_recNo - 1) * columnCount + column);
        }
    }
    raiseLayer(QStringLiteral("the result has no column %1").arg(name));
}

void SqliteQuery::setBusyHooks(std::function<void()> begin, std::function<void()> end)
{
    busyHooks().begin = std::move(begin);
    busyHooks().end = std::move(end);
}

SqliteQuery::BusyScope::BusyScope()
{
    BusyHooks& hooks = busyHooks();
    if (hooks.depth == 0 && hooks.begin) {
        hooks.begin();
    }
    ++hooks.depth;
}

SqliteQuery::BusyScope::~BusyScope()
{
    BusyHooks& hooks = busyHooks();
    if (--hooks.depth == 0 && hooks.end) {
        hooks.end();
    }
}

void SqliteQuery::finalize()
{
    sqlite3_finalize(m_stmt); // accepts nullptr
    m_stmt = nullptr;
    m_boundTexts.clear();
    m_largeValues.clear();
}

void SqliteQuery::releaseBoundTexts()
{
    // Room for ordinary values stays for the next run; that of a title of megabytes goes.
    constexpr qsizetype KeptBytes = 64 * 1024;
    for (QByteArray& bytes : m_boundTexts) {
        if (bytes.capacity() > KeptBytes)
            bytes = QByteArray();
        else
            bytes.resize(0);
    }
}

sqlite3* SqliteQuery::database() const
{
    if (!m_connection.isOpen()) {
        raiseLayer(QStringLiteral("database is not open"));
    }
    return m_connection.handle();
}

void SqliteQuery::run(bool keepRows, Steps steps)
{
    const BusyScope busy;
    prepare(); // a statement compiled on this connection implies its settings are applied
    const int columnCount = keepRows ? sqlite3_column_count(m_stmt) : 0;
    for (int column = 0; column < columnCount; ++column) {
        m_columns.append(QString::fromUtf8(sqlite3_column_name(m_stmt, column)));
    }
    int rc = SQLITE_OK;
    const auto walk = [&] {
        for (const auto& [index, value] : m_largeValues)
            bindText(index, value);
        m_largeValues.clear();
        while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
            if (!keepRows) {
                continue;
            }
            for (int column = 0; column < columnCount; ++column) {
                // Text first, then its length: the length belongs to the converted text.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
                const int bytes = sqlite3_column_bytes(m_stmt, column);
                m_cells.append(QString::fromUtf8(text, bytes));
            }
            ++m_rowCount;
        }
    };
    if (steps == Steps::Aside || !m_largeValues.empty())
        SqliteConnection::runAside(walk);
    else
        walk();
    if (rc != SQLITE_DONE) {
        const StoreError error = sqliteError(m_connection.handle(), rc);
        sqlite3_reset(m_stmt);
        close();
        throw error;
    }
    // A reset statement holds no read cursor and keeps its bound values for the next run.
    sqlite3_reset(m_stmt);
}

SqliteTransaction::SqliteTransaction(SqliteConnection& connection) : m_connection(connection)
{
    m_connection.execScript(QStringLiteral("BEGIN IMMEDIATE"));
    m_open = true;
}

SqliteTransaction::~SqliteTransaction()
{
    rollback();
}

void SqliteTransaction::commit()
{
    if (!m_open)
        return;
    m_connection.execScript(QStringLiteral("COMMIT"), Steps::Aside);
    m_open = false;
}

void SqliteTransaction::rollback() noexcept
{
    if (!m_open)
        return;
    m_open = false;
    // After a full disk or an I/O error SQLite may have rolled back by itself already.
    if (m_connection.inTransaction())
        sqlite3_exec(m_connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}
