/*
 * Refills the link grid from a session in one pass, with grid updates suspended and the host's
 * progress moving on row by row.
 */
#include "bookmarks/LinkListing.h"

#include "bookmarks/WorkHost.h"
#include "platform/LinkGridModel.h"
#include "session/BookmarkSession.h"

void listSessionLinks(const BookmarkSession& session, LinkGridModel& grid, WorkHost& host)
{
    UpdateScope<LinkGridModel> suspended(grid);
    host.progressMax(session.linkCount());
    grid.setGridRowCount(1);
    grid.reserveRows(session.linkCount());
    int done = 0;
    // The texts are the session's own, shared rather than copied.
    session.forEachKeptLink([&](const BookmarkSession::LinkRow& row) {
        // Reports the rows already appended, so the first link reports 0.
        host.progress(done++);
        grid.appendListedRow(row.folder, row.title, row.item->URL, row.id);
        host.processEvents();
    });
    host.setProgressVisible(false);
}
