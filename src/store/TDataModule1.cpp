#include "TDataModule1.h"

#include "store/StoreSchema.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

TDataModule1::TDataModule1(int busyTimeoutMs) : con1(busyTimeoutMs), fdqry1(con1), fdqry2(con1) {}

TDataModule1::TDataModule1(const QString& path, int busyTimeoutMs) : TDataModule1(busyTimeoutMs)
{
    open(path);
}

TDataModule1::~TDataModule1()
{
    // The scope of a bulk load that failed refers to the connection, which goes first.
    endBulkCache();
}

void TDataModule1::open(const QString& path)
{
    close();
    // Opening reads nothing from the file, so a store that another one holds is left untouched;
    // the claim comes after so that SQLite's own message names a folder that cannot be opened.
    con1.open(path);
    try {
        m_claim.take(path);
    } catch (...) {
        con1.close();
        throw;
    }
}

void TDataModule1::close()
{
    con1.close();
    m_claim.release();
}

QString TDataModule1::openRepairing(const QString& path)
{
    open(path);
    const QString file = QDir::toNativeSeparators(path);
    QString problem;
    {
        const int busyTimeoutMs = con1.busyTimeoutMs();
        con1.setBusyTimeoutMs(std::min(busyTimeoutMs, StartupBusyTimeoutMs));
        struct Restore
        {
            SqliteConnection& connection;
            int ms;
            ~Restore() { connection.setBusyTimeoutMs(ms); }
        } restore{con1, busyTimeoutMs};
        try {
            {
                // The check reads every page once.
                const SqliteConnection::CacheScope smallCache(con1, SqliteConnection::ScanCachePages);
                problem = damage();
            }
            if (problem.isEmpty()) {
                con1.execScript(QString::fromUtf8(StoreSchemaSql));
                return QString();
            }
        } catch (const StoreError& e) {
            if (e.code() == SQLITE_BUSY || e.code() == SQLITE_LOCKED) {
                return QCoreApplication::translate(
                           "TDataModule1", "书签库“%1”正被另一个程序占用（多半是另一个正在运行的 Quorvane）。"
                                           "在它关闭之前，本程序无法导入书签")
                    .arg(file);
            }
            if (e.code() != SQLITE_CORRUPT && e.code() != SQLITE_NOTADB)
                throw;
            problem = e.message();
        }
    }

    con1.close();
    const QString kept = moveAside(path);
    con1.open(path);
    con1.execScript(QString::fromUtf8(StoreSchemaSql));
    return QCoreApplication::translate("TDataModule1",
                                       "书签库“%1”无法使用（%2），已改名为“%3”保留，并新建了一个空的书签库")
        .arg(file, problem, QDir::toNativeSeparators(kept));
}

QString TDataModule1::damage()
{
    SqliteQuery check(con1);
    check.setSql(QStringLiteral("PRAGMA quick_check(1)"));
    check.open();
    const QString verdict = check.fieldByName(QStringLiteral("quick_check"));
    if (verdict != QLatin1String("ok"))
        return verdict;

    SqliteQuery columns(con1);
    columns.setSql(QStringLiteral("select name from pragma_table_info('favorites')"));
    columns.open();
    if (columns.recordCount() == 0)
        return QString(); // no table yet: the schema makes it
    QStringList present;
    for (; !columns.eof(); columns.next())
        present << columns.fieldByName(QStringLiteral("name")).toLower();
    QStringList missing;
    for (const char* name : {"id", "type", "name", "url"}) {
        if (!present.contains(QLatin1String(name)))
            missing << QLatin1String(name);
    }
    if (missing.isEmpty())
        return QString();
    return QCoreApplication::translate("TDataModule1", "表 favorites 缺少列 ") +
           missing.join(QStringLiteral(", "));
}

QString TDataModule1::moveAside(const QString& path)
{
    const QFileInfo info(path);
    const QString stem =
        info.dir().filePath(info.completeBaseName() + QStringLiteral(".damaged-") +
                            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString kept = stem + suffix;
    for (int n = 2; QFileInfo::exists(kept) || QFileInfo::exists(kept + QStringLiteral("-journal")); ++n)
        kept = stem + QLatin1Char('-') + QString::number(n) + suffix;

    QFile file(path);
    if (!file.rename(kept)) {
        throw StoreError(QCoreApplication::translate("TDataModule1", "书签库“%1”已损坏，也无法改名保留 (%2)")
                             .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    // A journal left beside a fresh database would be played back into it.
    for (const char* tail : {"-journal", "-wal", "-shm"}) {
        const QString companion = path + QLatin1String(tail);
        if (QFileInfo::exists(companion) && !QFile::rename(companion, kept + QLatin1String(tail)))
            QFile::remove(companion);
    }
    return kept;
}

void TDataModule1::StmtClearAll()
{
    // Freeing the pages of a title of megabytes is one step of the statement.
    fdqry1.setSql(QStringLiteral("delete from favorites"));
    fdqry1.execSql(Steps::Aside);
}

void TDataModule1::beginBulkLoad()
{
    endBulkCache();
    m_bulkCache = std::make_unique<SqliteConnection::CacheScope>(con1, SqliteConnection::ScanCachePages);
    SqliteQuery indexes(con1);
    indexes.setSql(QStringLiteral("select name, sql from sqlite_master where type = 'index' and tbl_name = "
                                  "'favorites' and sql is not null"));
    indexes.open();
    QStringList names;
    m_droppedIndexes.clear();
    for (; !indexes.eof(); indexes.next()) {
        names << indexes.fieldByName(QStringLiteral("name"));
        m_droppedIndexes << indexes.fieldByName(QStringLiteral("sql"));
    }
    for (const QString& name : names) {
        QString quoted = name;
        quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
        con1.execScript(QStringLiteral("drop index \"%1\"").arg(quoted));
    }
}

void TDataModule1::endBulkLoad()
{
    const QStringList definitions = std::exchange(m_droppedIndexes, {});
    for (const QString& sql : definitions)
        con1.execScript(sql, Steps::Aside);
    endBulkCache();
}

void TDataModule1::StmtInsertLink(const QString& id, const QString& type, const QString& name,
                                  const QString& url)
{
    // The text never changes, so the query compiles it once for a whole import.
    static const QString Sql =
        QStringLiteral("insert into favorites (id,type,name,url) values(:v1,:v3,:v2,:v4)");
    fdqry1.setSql(Sql);
    fdqry1.bindValue(fdqry1.parameterIndex(":v1"), id);
    fdqry1.bindValue(fdqry1.parameterIndex(":v3"), type);
    fdqry1.bindValue(fdqry1.parameterIndex(":v2"), name);
    fdqry1.bindValue(fdqry1.parameterIndex(":v4"), url);
    fdqry1.execSql();
}

SqliteQuery& TDataModule1::StmtFindByName(const QString& title)
{
    endBulkCache();
    // The first condition is the one the name index answers; the "+" keeps SQLite from putting
    // the title in place of name there, which would leave it nothing to look up.
    fdqry2.setSql(
        QStringLiteral("select * from favorites where substr(name, 1, 64)=substr(:v1, 1, 64) and +name=:v1"));
    fdqry2.bindValue(QStringLiteral("v1"), title);
    fdqry2.open();
    return fdqry2;
}

SqliteQuery& TDataModule1::StmtFindById(const QString& id)
{
    endBulkCache();
    // Only the url: a title of megabytes is not read and converted for nothing.
    fdqry2.setSql(QStringLiteral("select url from favorites where id=:v1"));
    fdqry2.bindValue(QStringLiteral("v1"), id);
    fdqry2.open();
    return fdqry2;
}

SqliteQuery& TDataModule1::StmtSelectDuplicates()
{
    endBulkCache();
    // Both passes read the whole table once, and the grouping and the order are sorts.
    const SqliteConnection::CacheScope smallCache(con1, SqliteConnection::ScanCachePages);
    fdqry1.setSql(QStringLiteral("select id,type,name,url from favorites where url in "
                                 "(select url from favorites group by url HAVING count(*) >=2 ) "
                                 "ORDER BY url,name,rowid"));
    // Every url is read, and reaching the url of a row walks the whole of its title first.
    fdqry1.open(Steps::Aside);
    return fdqry1;
}

void TDataModule1::StmtDeleteById(const QString& id)
{
    endBulkCache();
    fdqry1.setSql(QStringLiteral("delete from favorites where id=:v1"));
    fdqry1.bindValue(QStringLiteral("v1"), id);
    fdqry1.execSql();
}

void TDataModule1::StmtUpdateUrl(const QString& id, const QString& url)
{
    endBulkCache();
    fdqry1.setSql(QStringLiteral("update favorites set url=:v2 where id=:v1"));
    fdqry1.bindValue(QStringLiteral("v1"), id);
    fdqry1.bindValue(QStringLiteral("v2"), url);
    fdqry1.execSql();
}

SqliteQuery& TDataModule1::StmtSelectAll()
{
    endBulkCache();
    fdqry1.setSql(QStringLiteral("select * from favorites"));
    // All rows are read and converted at once, a title of megabytes in one piece.
    fdqry1.open(Steps::Aside);
    return fdqry1;
}
