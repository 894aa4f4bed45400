#pragma once

#include <QHash>

class BookMarkTree;
class CheckTreeModel;
struct TBookmark;

// Every bookmark removed as dead since the last import, so that the dead-link file keeps them
// all: the second removal of a session writes the first one's links too, each inside its
// folders, in the order of the bookmark file. The record holds references to the parser's
// items, which live until the next import; that import clears it.
class DeadLinkRecord
{
public:
    void clear() { m_removed.clear(); }
    bool isEmpty() const { return m_removed.isEmpty(); }
    int size() const { return int(m_removed.size()); }
    bool contains(const TBookmark* item) const { return m_removed.contains(item); }

    // Records an item that leaves the folder tree, with the id of its store row (-1: none).
    void add(const TBookmark* item, qint64 id) { m_removed.insert(item, id); }

    // Replaces tree's content with every recorded item inside its chain of folders, in the
    // order of items (the parsed file): one node per item, its text the item's title, its data
    // the item, and a recorded item's node carrying its row id.
    void buildTree(const BookMarkTree& items, CheckTreeModel& tree) const;
    // The same for a record with more items besides, without keeping them.
    static void buildTree(const BookMarkTree& items, const QHash<const TBookmark*, qint64>& removed,
                          CheckTreeModel& tree);
    const QHash<const TBookmark*, qint64>& items() const { return m_removed; }

private:
    QHash<const TBookmark*, qint64> m_removed;
};
