#pragma once

#include "export/BookmarkWriter.h"

#include <QHash>
#include <QSet>
#include <QString>

// Bookmarks removed as dead, with the reason each was judged dead: those of one removal, which go
// into the dead-link file each inside its folders, and those of the session since the last
// import, which are in the file already and do not go in again. The next import clears it.
class DeadLinkRecord
{
public:
    void clear() { m_removed.clear(); }
    bool isEmpty() const { return m_removed.isEmpty(); }
    int size() const { return int(m_removed.size()); }
    bool contains(LinkId id) const { return m_removed.contains(id); }

    void add(LinkId id, const QString& reason = {}) { m_removed.insert(id, reason); }
    void remove(LinkId id) { m_removed.remove(id); }
    QString reason(LinkId id) const { return m_removed.value(id); }
    const QHash<LinkId, QString>& links() const { return m_removed; }

    // What the dead-link file takes of the session: the recorded links, those of more, and the
    // folders around them.
    BookmarkWriter::Keep keep(const BookmarkSession& session, const QSet<LinkId>& more = {}) const;

private:
    QHash<LinkId, QString> m_removed;
};
