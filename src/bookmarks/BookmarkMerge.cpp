/*
 * Merges one bookmark tree into another with a queue of folder pairs instead of recursion. The top
 * level goes first, pairing folders by the root they stand for or, in the menu, by name; an item
 * without a partner is copied. Folders whose children are still to be placed wait in the queue,
 * which is worked off one folder at a time. The queue points into both trees, so items must keep
 * their addresses while others are inserted.
 */
#include "bookmarks/BookmarkMerge.h"

#include "bookmarks/BookMarkTree.h"

#include <QHash>

#include <deque>

namespace BookmarkMerge {

namespace {

// A missing attribute reads as an empty string and so counts as not marked.
bool isMarked(const TBookmark& item, const char* attribute)
{
    return item.Attributes.value(QLatin1StringView(attribute))
               .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool isFolder(const TBookmark& item)
{
    return item.BookMarkType == btFolder;
}

// A folder of the source whose items go into a folder of the target: merged (a folder of the
// same name there takes a folder's items) or copied as they are into a folder made for them.
struct Pending
{
    TBookmark* target;
    const TBookmark* source;
    bool merge;
};

class Merger
{
public:
    Merger(BookMarkTree& target, const BookMarkTree& source) : m_target(target), m_source(source) {}

    void run()
    {
        mergeTopLevel();
        // First in, first out: the folders that end up in one folder of the target are reached in
        // the source's order, so their items keep it.
        while (!m_pending.empty()) {
            const Pending next = m_pending.front();
            m_pending.pop_front();
            mergeFolder(next);
        }
    }

private:
    // Copies the item's own fields now and leaves its children to the queue, unmerged, because a
    // folder just made holds nothing to match.
    void copy(TBookmark* added, const TBookmark* from)
    {
        added->Name = from->Name;
        added->URL = from->URL;
        added->Description = from->Description;
        added->Attributes = from->Attributes;
        added->BookMarkType = from->BookMarkType;
        added->Folded = from->Folded;
        if (m_source.hasChildren(from))
            m_pending.push_back({added, from, false});
    }

    void mergeTopLevel()
    {
        // Indexed by Root, with the Menu slot left null. Like menuFolders, it is not extended by
        // the copies made below, so two source folders "News" stay two unless the target already
        // had one.
        TBookmark* roots[4] = {};
        QHash<QString, TBookmark*> menuFolders;
        TBookmark* lastMenuItem = nullptr;
        for (TBookmark* item = m_target.firstItem(); item; item = m_target.nextSibling(item)) {
            const Root root = rootOf(*item);
            if (root != Root::Menu) {
                if (!roots[int(root)])
                    roots[int(root)] = item;
                continue;
            }
            lastMenuItem = item;
            if (isFolder(*item) && !menuFolders.contains(item->Name))
                menuFolders.insert(item->Name, item);
        }
        for (const TBookmark* item = m_source.firstItem(); item; item = m_source.nextSibling(item)) {
            const Root root = rootOf(*item);
            TBookmark* same = root != Root::Menu ? roots[int(root)]
                              : isFolder(*item)  ? menuFolders.value(item->Name)
                                                 : nullptr;
            if (same) {
                m_pending.push_back({same, item, true});
                continue;
            }
            // With A, toolbar in the target and X, Y in the source, X goes after A and Y after X:
            // A, X, Y, toolbar. If lastMenuItem did not move, Y would land before X.
            TBookmark* added = m_target.insertAfter(root == Root::Menu ? lastMenuItem : nullptr);
            if (root == Root::Menu)
                lastMenuItem = added;
            copy(added, item);
        }
    }

    void mergeFolder(const Pending& pending)
    {
        // Built when the folder's turn comes, so it also holds what earlier entries copied here:
        // if two source folders go into one target folder and both hold "Linux", the second
        // "Linux" is merged into the copy of the first.
        QHash<QString, TBookmark*> folders;
        if (pending.merge) {
            for (TBookmark* item = m_target.firstChild(pending.target); item;
                 item = m_target.nextSibling(item)) {
                if (isFolder(*item) && !folders.contains(item->Name))
                    folders.insert(item->Name, item);
            }
        }
        for (const TBookmark* item = m_source.firstChild(pending.source); item;
             item = m_source.nextSibling(item)) {
            if (pending.merge && isFolder(*item)) {
                if (TBookmark* same = folders.value(item->Name)) {
                    m_pending.push_back({same, item, true});
                    continue;
                }
            }
            copy(m_target.insertLastChild(pending.target), item);
        }
    }

    BookMarkTree& m_target;
    const BookMarkTree& m_source;
    std::deque<Pending> m_pending;
};

} // namespace

Root rootOf(const TBookmark& item)
{
    if (!isFolder(item))
        return Root::Menu;
    if (isMarked(item, "PERSONAL_TOOLBAR_FOLDER"))
        return Root::Toolbar;
    if (isMarked(item, "UNFILED_BOOKMARKS_FOLDER"))
        return Root::Other;
    if (isMarked(item, "MOBILE_BOOKMARKS_FOLDER"))
        return Root::Mobile;
    return Root::Menu;
}

void mergeInto(BookMarkTree& target, const BookMarkTree& source)
{
    Merger(target, source).run();
}

} // namespace BookmarkMerge
