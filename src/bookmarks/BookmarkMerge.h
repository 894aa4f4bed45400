#pragma once

class BookMarkTree;
struct TBookmark;

// Merging the bookmarks of several browsers into one tree.
//
// The top level of a bookmark file holds the browser's roots: the toolbar (a folder marked
// PERSONAL_TOOLBAR_FOLDER="true"), the other bookmarks (UNFILED_BOOKMARKS_FOLDER="true"), the
// mobile bookmarks (MOBILE_BOOKMARKS_FOLDER="true") and the menu, which is every top-level item
// that is none of those.
namespace BookmarkMerge {

enum class Root
{
    Menu,
    Toolbar,
    Other,
    Mobile
};

// Which root a top-level item stands for.
Root rootOf(const TBookmark& item);

// Adds the items of source to target. Roots of the same kind become one, whatever their names
// (target's folder keeps its name and attributes); below them, and among the menu's top-level
// items, a folder of source goes into the first folder of target with the same name at the same
// place, and everything else is added after what is there, in source's order. New menu items
// follow target's last top-level menu item; a root that target lacks is added at its end. Items
// keep every attribute; folders of source are not merged with one another unless target's
// folder is the same for both. Goes through the trees without recursion.
void mergeInto(BookMarkTree& target, const BookMarkTree& source);

} // namespace BookmarkMerge
