#pragma once

#include "export/BookmarkWriter.h"

#include <QHash>
#include <QSet>
#include <QString>

// Every bookmark removed as dead since the last import, with the reason it was judged dead, so
// that the dead-link file keeps them all: the second removal of a session writes the first one's
// links too, each inside its folders, in the order of the bookmark file. The next import clears
// it.
class DeadLinkRecord
{
public:
    void clear() { m_removed.clear(); }
    bool isEmpty() const { return m_removed.isEmpty(); }
    int size() const { return int(m_removed.size()); }
    bool contains(LinkId id) const { return m_removed.contains(id); }

    void add(LinkId id, const QString& reason = {}) { m_removed.insert(id, reason); }
    QString reason(LinkId id) const { return m_removed.value(id); }
    const QHash<LinkId, QString>& links() const { return m_removed; }

    // What the dead-link file holds of the session: the recorded links, those of more, and the
    // folders around them.
    BookmarkWriter::Keep keep(const BookmarkSession& session, const QSet<LinkId>& more = {}) const;

private:
    QHash<LinkId, QString> m_removed;
};
