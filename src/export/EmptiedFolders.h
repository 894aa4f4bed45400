#pragma once

#include "session/BookmarkSession.h"

#include <QList>

class TDataModule1;

// The folders that a removal of links leaves empty, which may leave with the links.
//
// A folder is emptied when it held a link before the removal and holds nothing the user made
// after it: every item in it is a link that left (now or before), a separator, or a folder
// emptied in turn or holding nothing but separators. A folder that was empty in the file and a
// link that stays are the user's own, so the folders around them stay. The topmost emptied
// folders leave with everything in them; the separators inside leave with them, as a folder of
// separators alone is no folder anyone keeps.
class EmptiedFolders
{
public:
    // The folders that removing the links empties. Works before the removal and after it alike:
    // the links count as leaving either way.
    static EmptiedFolders find(const BookmarkSession& session, const QList<LinkId>& removing);

    bool isEmpty() const { return m_folders.isEmpty(); }
    // Every folder that leaves, the ones inside the topmost included.
    int count() const { return m_count; }
    // The topmost emptied folders, in the file's order.
    const QList<const TBookmark*>& folders() const { return m_folders; }
    // The separators that leave with them, as link rows.
    const QList<LinkId>& separators() const { return m_separators; }

    // Takes the separators' rows out of the store (when there is one, in one transaction) and
    // out of the session, then the folders.
    void remove(BookmarkSession& session, TDataModule1* store) const;
    // Puts back what remove() took out.
    void restore(BookmarkSession& session, TDataModule1* store) const;

private:
    QList<const TBookmark*> m_folders;
    QList<LinkId> m_separators;
    int m_count = 0;
};
