#pragma once

#include "bookmarks/BookmarkAttributes.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

enum TBookMarkType : uint8_t
{
    btUnknown,
    btFolder,
    btUrl,
    btSeparator
};

// One parsed bookmark item: a folder, a link or a separator.
//
// Description is the item's text after its DD tag, as plain text: line breaks are "\r\n", and
// markup that the file held inside the description is part of the text. The writer puts it
// back as a DD line after the item; set or extend it to give an item a description (keep
// line breaks as "\r\n"; white space at either end other than line breaks is not kept).
//
// Attributes holds every attribute of the item's A or H3 tag; a link's HREF entry stands for
// URL. The dates are read from there, so they are not held twice.
struct TBookmark
{
    QString Name, URL, Description;
    BookmarkAttributes Attributes;
    TBookMarkType BookMarkType = btUnknown;
    bool Folded = false;
    // Set by the session that owns the tree: whether the item left the bookmarks (a duplicate
    // deleted, a dead link or an emptied folder removed), and its place among the session's links
    // (-1: not a link of its own, as a folder with items is not). Parsing leaves both at their defaults.
    bool Removed = false;
    qint32 LinkIndex = -1;

    QString AddDate() const { return Attributes.value(QLatin1StringView("ADD_DATE")); }
    QString LastModified() const { return Attributes.value(QLatin1StringView("LAST_MODIFIED")); }
    QString LastVisited() const { return Attributes.value(QLatin1StringView("LAST_VISITED")); }
};

// The ordered tree of bookmark items that a parse produces. The tree owns its items; a
// TBookmark* it hands out stays valid until clear() or destruction.
//
// Items live in chunks that are released chunk by chunk, never by walking the tree, so that a
// file of any nesting depth is cleared and destroyed without recursion.
class BookMarkTree
{
public:
    BookMarkTree();
    ~BookMarkTree();
    BookMarkTree(const BookMarkTree&) = delete;
    BookMarkTree& operator=(const BookMarkTree&) = delete;

    void clear();
    TBookmark* insertLastChild(TBookmark* parent); // parent null -> last top-level item
    TBookmark* insertAfter(TBookmark* item);       // item null -> last top-level item
    TBookmark* parent(const TBookmark* item) const;
    TBookmark* firstItem() const;
    TBookmark* firstChild(const TBookmark* item) const;
    TBookmark* nextSibling(const TBookmark* item) const;
    bool hasChildren(const TBookmark* item) const;
    int count() const { return m_count; }

    // Calls visit(item, level) for every item in tree order, a folder before its children,
    // level 0 at the top. Iterative, so any depth of nesting is safe.
    template <typename Visit> void forEachItem(Visit&& visit) const
    {
        int level = 0;
        TBookmark* item = firstItem();
        while (item) {
            visit(item, level);
            if (hasChildren(item)) {
                item = firstChild(item);
                ++level;
                continue;
            }
            while (item && !nextSibling(item)) {
                item = parent(item);
                --level;
            }
            item = nextSibling(item);
        }
    }

    // Additions for walkers that go backwards or straight to the end of a list.
    TBookmark* lastChild(const TBookmark* item) const; // item null -> last top-level item
    TBookmark* previousSibling(const TBookmark* item) const;
    // Depth of an item: 0 for a top-level item. Walks up, so it costs the depth.
    int level(const TBookmark* item) const;

private:
    struct Node : TBookmark
    {
        Node* Parent = nullptr;
        Node* FirstChild = nullptr;
        Node* LastChild = nullptr;
        Node* Prev = nullptr;
        Node* Next = nullptr;
    };
    struct Chunk;

    static Node* node(const TBookmark* item) { return static_cast<Node*>(const_cast<TBookmark*>(item)); }
    Node* allocate();
    void appendChild(Node* parent, Node* child);

    Node m_root; // the invisible root; its payload is never handed out
    std::vector<std::unique_ptr<Chunk>> m_chunks;
    int m_count = 0;
};
