#pragma once

#include "store/SqliteQuery.h"

#include <QString>

// The bookmark store: one connection to "favorites.db" and the two query objects that run
// every statement of the program against its table `favorites` (id, type, name, url).
// fdqry1 serves the import, the duplicate review and the listing; fdqry2 the writer's lookups.
// Every value reaches SQLite as a bound parameter; all errors are thrown as StoreError.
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

    // The table and indexes of schema.sql, built into the program: an installed program makes
    // its database at run time. Applying it again keeps the rows a database holds.
    static QString schemaScript();

    // Closes the connection if open, then opens path; throws StoreError on failure.
    void open(const QString& path);
    // Opens path and brings it up to the schema: a new file gets the table, an existing one
    // keeps its rows. Throws StoreError on failure.
    void openCreating(const QString& path);

    void StmtClearAll();
    void StmtInsertLink(const QString& id, const QString& type, const QString& name, const QString& url);
    // fdqry2, open on the rows named title in table order; callers read recordCount() and "url".
    SqliteQuery& StmtFindByName(const QString& title);
    // fdqry2, open on the row with this id: the writer's lookup of a node tied to its row.
    SqliteQuery& StmtFindById(const QString& id);
    // fdqry1, open on every row whose url occurs at least twice, ordered by url, then name.
    SqliteQuery& StmtSelectDuplicates();
    void StmtDeleteById(const QString& id);
    // fdqry1, open on every row in table order.
    SqliteQuery& StmtSelectAll();

    SqliteConnection con1;
    SqliteQuery fdqry1;
    SqliteQuery fdqry2;
};
