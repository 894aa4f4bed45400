/*
 * Finds the stored links that share a URL and deletes the ones left ticked. collect turns the
 * store's duplicates query into a list that no longer depends on the open query, then appends
 * groups computed from the session rather than from the store. deleteTicked takes such a list
 * back, possibly with other ticks, and removes its ticked rows from the store first and from the
 * session second. The id, held as text in a row, ties the two sides together.
 */
#include "bookmarks/DuplicateReview.h"

#include "bookmarks/WorkHost.h"
#include "session/BookmarkSession.h"
#include "session/NearDuplicates.h"
#include "store/TDataModule1.h"

#include <QSet>

DuplicateReview::DuplicateReview(TDataModule1& store, BookmarkSession& session, WorkHost& host)
    : m_store(store), m_session(session), m_host(host)
{
}

std::vector<DuplicateRow> DuplicateReview::collect(bool withNearGroups)
{
    std::vector<DuplicateRow> rows;
    SqliteQuery::BusyScope busyPointer;
    QString previousUrl;
    SqliteQuery& q = m_store.StmtSelectDuplicates();
    m_host.setProgressMax(q.recordCount());
    while (!q.eof()) {
        m_host.setProgressPos(q.recNo());
        DuplicateRow row;
        row.url = q.fieldByName(QStringLiteral("url"));
        if (row.url.isEmpty()) {
            // Separators and empty folders share the empty URL; they are not duplicate links.
            q.next();
            m_host.processEvents();
            continue;
        }
        // This relies on the query delivering the rows of one URL next to each other: for A, A, A,
        // B, B the ticks come out as no, yes, yes, no, yes. previousUrl starts empty and empty
        // URLs are skipped above, so the first row is never ticked.
        row.checked = row.url == previousUrl;
        row.type = q.fieldByName(QStringLiteral("type"));
        row.name = q.fieldByName(QStringLiteral("name"));
        row.id = q.fieldByName(QStringLiteral("id"));
        previousUrl = row.url;
        rows.push_back(std::move(row));
        q.next();
        m_host.processEvents();
    }
    // The rows it read are in the review's own list now.
    q.close();
    if (withNearGroups)
        appendNearGroups(rows);
    return rows;
}

void DuplicateReview::appendNearGroups(std::vector<DuplicateRow>& rows) const
{
    QSet<QString> leaving;
    for (const DuplicateRow& row : rows) {
        if (row.checked)
            leaving.insert(row.id);
    }
    int group = 0;
    for (const NearDuplicates::Group& near :
         NearDuplicates::nearGroups(m_session, [this] { m_host.processEvents(); })) {
        std::vector<const NearDuplicates::Member*> staying;
        for (const NearDuplicates::Member& member : near) {
            if (!leaving.contains(QString::number(member.id)))
                staying.push_back(&member);
        }
        if (staying.size() < 2)
            continue;
        // Counted only after the size check, so dropped groups leave no gap: if the second of
        // three shrinks to one link, the others get 1 and 2.
        ++group;
        // Refers into the group, not into rows, so growing rows below does not invalidate it.
        const QString& first = staying.front()->url;
        for (const NearDuplicates::Member* member : staying) {
            DuplicateRow row;
            row.type = member->folder;
            row.name = member->title;
            row.url = member->url;
            row.id = QString::number(member->id);
            row.nearGroup = group;
            row.differences = NearDuplicates::differences(first, member->url);
            rows.push_back(std::move(row));
        }
    }
}

void DuplicateReview::deleteTicked(const std::vector<DuplicateRow>& rows)
{
    SqliteQuery::BusyScope busyPointer;
    // The store first, whole or not at all; the tree and the session follow once it holds.
    {
        SqliteTransaction transaction(m_store.con1);
        for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
            if (row->checked)
                m_store.StmtDeleteById(row->id);
        }
        transaction.commit();
    }
    // The session follows once the store holds; it tells the views in one batch.
    QList<LinkId> removed;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        bool ok = false;
        const qint64 id = row->id.toLongLong(&ok);
        if (row->checked && ok)
            removed.append(id);
    }
    m_session.remove(removed);
}
