/*
 * Collects links whose check notes give a new URL, then switches store and session to the new or
 * the old URLs from that one list, which therefore also serves to undo the change.
 */
#include "export/MovedLinks.h"

#include "store/TDataModule1.h"

QList<MovedLinks::Change> MovedLinks::found(const BookmarkSession& session)
{
    QList<Change> changes;
    session.forEachKeptLink([&](const BookmarkSession::LinkRow& row) {
        const QString to = newUrlOf(session.checkNotes(row.id), row.item->URL);
        if (!to.isEmpty())
            changes.append({row.id, row.item->URL, to});
    });
    return changes;
}

void MovedLinks::apply(BookmarkSession& session, TDataModule1* store, const QList<Change>& changes, bool back)
{
    if (changes.isEmpty())
        return;
    // The commit comes before the first setUrl, so an exception here leaves the session's URLs as
    // they were.
    if (store) {
        SqliteTransaction transaction(store->con1);
        for (const Change& change : changes)
            store->StmtUpdateUrl(QString::number(change.id), back ? change.from : change.to);
        transaction.commit();
    }
    for (const Change& change : changes)
        session.setUrl(change.id, back ? change.from : change.to);
    session.flushChanges();
}
