/*
 * Works out which folders a removal of links leaves without content, and takes them out or puts
 * them back with their separators. One walk of the tree passes two flags per open folder up to its
 * parent; the topmost emptied folders are then kept and searched for separators. The result holds
 * plain pointers into the session's tree, so it is usable only while those items exist.
 */
#include "export/EmptiedFolders.h"

#include "export/DeadLinkRemoval.h"
#include "store/SqliteQuery.h"
#include "store/TDataModule1.h"

#include <QSet>

#include <algorithm>
#include <vector>

EmptiedFolders EmptiedFolders::find(const BookmarkSession& session, const QList<LinkId>& removing)
{
    const BookMarkTree& items = session.items();
    QSet<const TBookmark*> leaving;
    for (const LinkId id : removing) {
        if (const TBookmark* item = session.item(id))
            leaving.insert(item);
    }

    // One frame per open folder of the walk: whether something of the user's was in it before
    // the removal, and whether something still is.
    struct Frame
    {
        const TBookmark* folder;
        int order;
        bool gone; // the folder left before, or lies in one that did
        bool heldBefore;
        bool holdsAfter;
    };
    std::vector<Frame> open;
    std::vector<std::pair<int, const TBookmark*>> emptied; // with their place in the file
    QSet<const TBookmark*> emptiedSet;
    // Closes folders deeper than depth, innermost first, so a child's flags reach its parent
    // before the parent is judged. A folder already gone passes nothing up.
    const auto closeTo = [&](size_t depth) {
        while (open.size() > depth) {
            const Frame frame = open.back();
            open.pop_back();
            if (frame.gone)
                continue;
            if (frame.heldBefore && !frame.holdsAfter) {
                emptied.emplace_back(frame.order, frame.folder);
                emptiedSet.insert(frame.folder);
            }
            if (!open.empty()) {
                open.back().heldBefore |= frame.heldBefore;
                open.back().holdsAfter |= frame.holdsAfter;
            }
        }
    };
    int order = 0;
    items.forEachItem([&](const TBookmark* item, int level) {
        closeTo(size_t(level));
        const bool insideGone = !open.empty() && open.back().gone;
        if (items.hasChildren(item)) {
            open.push_back({item, order++, insideGone || item->Removed, false, false});
            return;
        }
        if (open.empty() || insideGone || item->BookMarkType == btSeparator)
            return;
        const bool leaves = leaving.contains(item);
        // A link in removing counts as held before even if already marked Removed, so the answer
        // is the same before and after the removal. A folder without children also lands here and,
        // unless removed, keeps the folders around it.
        open.back().heldBefore |= !item->Removed || leaves;
        open.back().holdsAfter |= !item->Removed && !leaves;
    });
    closeTo(0);

    // Folders were closed children first; their unique places restore the file's order.
    std::sort(emptied.begin(), emptied.end());
    EmptiedFolders found;
    // The direct parent is enough to check: if A holds B, B holds C, and both A and C are emptied,
    // B is too, since C's flags reach A through B.
    for (const auto& [place, folder] : emptied) {
        if (!emptiedSet.contains(items.parent(folder)))
            found.m_folders.append(folder);
    }
    // What leaves with each: the folders and separators below it that are still there.
    for (const TBookmark* top : std::as_const(found.m_folders)) {
        std::vector<const TBookmark*> pending{top};
        while (!pending.empty()) {
            const TBookmark* item = pending.back();
            pending.pop_back();
            if (item->Removed)
                continue;
            if (items.hasChildren(item)) {
                ++found.m_count;
                for (const TBookmark* child = items.firstChild(item); child; child = items.nextSibling(child))
                    pending.push_back(child);
            } else if (item->BookMarkType == btSeparator) {
                found.m_separators.append(session.idOf(item));
            }
        }
    }
    // The stack visits siblings last to first, so the ids are sorted here.
    std::sort(found.m_separators.begin(), found.m_separators.end());
    return found;
}

void EmptiedFolders::remove(BookmarkSession& session, TDataModule1* store) const
{
    if (store && !m_separators.isEmpty()) {
        // Committed before the session changes, so an exception from the store leaves the session
        // untouched.
        SqliteTransaction transaction(store->con1);
        for (const LinkId id : m_separators)
            store->StmtDeleteById(QString::number(id));
        transaction.commit();
    }
    session.remove(m_separators);
    session.removeFolders(m_folders);
}

void EmptiedFolders::restore(BookmarkSession& session, TDataModule1* store) const
{
    if (store && !m_separators.isEmpty())
        DeadLinkRemoval::restoreStoreRows(*store, session, m_separators);
    session.restoreFolders(m_folders);
    session.restore(m_separators);
}
