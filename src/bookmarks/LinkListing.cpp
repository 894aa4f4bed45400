#include "bookmarks/LinkListing.h"

#include "bookmarks/WorkHost.h"
#include "platform/LinkGridModel.h"
#include "store/TDataModule1.h"

void listStoredLinks(TDataModule1& store, LinkGridModel& grid, WorkHost& host)
{
    UpdateScope<LinkGridModel> suspended(grid);
    SqliteQuery::BusyScope busyPointer;
    SqliteQuery& q = store.StmtSelectAll();
    host.progressMax(q.recordCount());
    grid.setGridRowCount(1);
    while (!q.eof()) {
        host.progress(q.recNo());
        grid.appendListedRow(q.fieldByName(QStringLiteral("type")), q.fieldByName(QStringLiteral("name")),
                             q.fieldByName(QStringLiteral("url")),
                             q.fieldByName(QStringLiteral("id")).toLongLong());
        q.next();
        host.processEvents();
    }
    host.setProgressVisible(false);
}
