#pragma once

#include "store/SqliteQuery.h"
#include "store/StoreClaim.h"

#include <QString>
#include <QStringList>

#include <memory>

// The bookmark store: one connection to "favorites.db" and the two query objects that run
// every statement of the program against its table `favorites` (id, type, name, url).
// fdqry1 serves the import, the duplicate review and the listing; fdqry2 the writer's lookups.
// Every value reaches SQLite as a bound parameter; all errors are thrown as StoreError.
// An open store holds the database's claim (StoreClaim), so that no other store object, in this
// process or another, opens it until this one closes.
//
// Start-up keeps a store even when the database cannot be opened, so that later statements
// fail with their own error instead of crashing:
//     auto store = std::make_unique<TDataModule1>();
//     try { store->open(path); } catch (const StoreError& e) { ... }
class TDataModule1
{
public:
    // A store whose connection is closed: every statement throws "database is not open".
    explicit TDataModule1(int busyTimeoutMs = SqliteConnection::DefaultBusyTimeoutMs);
    // Opens the database at path; throws StoreError when it cannot.
    explicit TDataModule1(const QString& path, int busyTimeoutMs = SqliteConnection::DefaultBusyTimeoutMs);
    ~TDataModule1();
    TDataModule1(const TDataModule1&) = delete;
    TDataModule1& operator=(const TDataModule1&) = delete;

    // Closes the store if open, then opens path and claims it; throws StoreError on failure,
    // StoreInUse when another store holds the claim. A store that fails stays closed.
    void open(const QString& path);
    // Closes the connection and gives up the claim.
    void close();

    // Start-up's open, which leaves a usable store wherever it can: the table and its indexes
    // are created when missing; a file that is not a database, is damaged or holds a table of
    // another shape is kept aside as "<name>.damaged-<yyyyMMdd-HHmmss>.db" (with its journal)
    // and a fresh one takes its place. Returns what the user is to be told once, empty when
    // nothing was worth telling (a program other than Quorvane holding the file is told too; the
    // store then stays open and each statement waits for it as usual). Throws StoreError when no
    // file can be opened or a damaged one cannot be moved aside, StoreInUse when another Quorvane
    // holds it; the claim is kept while a damaged file is moved aside.
    QString openRepairing(const QString& path);
    // How long openRepairing() waits for another program to let go of the file: start-up
    // shows nothing meanwhile, so it waits far less than a statement does.
    static constexpr int StartupBusyTimeoutMs = 1000;

    void StmtClearAll();
    // For a load of many rows inside one transaction: drops the table's indexes, which
    // endBulkLoad() makes again from their own definitions. Building an index once over all the
    // rows is far quicker than keeping it in order through every insert.
    void beginBulkLoad();
    void endBulkLoad();
    void StmtInsertLink(const QString& id, const QString& type, const QString& name, const QString& url);
    // fdqry2, open on the rows named title in table order; callers read recordCount() and "url".
    SqliteQuery& StmtFindByName(const QString& title);
    // fdqry2, open on the url of the row with this id: the writer's lookup of a node tied to
    // its row.
    SqliteQuery& StmtFindById(const QString& id);
    // fdqry1, open on every row whose url occurs at least twice, ordered by url, then name.
    SqliteQuery& StmtSelectDuplicates();
    void StmtDeleteById(const QString& id);
    // Gives the row with this id another url, the rest of it kept.
    void StmtUpdateUrl(const QString& id, const QString& url);
    // fdqry1, open on every row in table order.
    SqliteQuery& StmtSelectAll();

private:
    // Empty when the file is a sound database whose table, if present, has the four columns;
    // otherwise what is wrong. Throws StoreError when the file cannot be read.
    QString damage();
    // Renames path (and its journal files) aside; returns the new name.
    static QString moveAside(const QString& path);
    void endBulkCache() { m_bulkCache.reset(); }

    // The definitions of the indexes that beginBulkLoad() dropped.
    QStringList m_droppedIndexes;
    // The small cache of a bulk load, from beginBulkLoad() until endBulkLoad() or, after a
    // load that failed, the next statement.
    std::unique_ptr<SqliteConnection::CacheScope> m_bulkCache;

    // Outlives the connection: the claim goes only once the file is closed.
    StoreClaim m_claim;

public:
    SqliteConnection con1;
    SqliteQuery fdqry1;
    SqliteQuery fdqry2;
};
