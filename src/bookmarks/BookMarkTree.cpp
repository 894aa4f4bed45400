/*
 * Holds bookmark items as an ordered tree of linked siblings, with the nodes placed in chunks of
 * growing size. An insertion takes a fresh node from allocate() and then links it in. Top-level
 * items hang from the hidden m_root, so linking needs no special case for them, and parent() turns
 * that root into null for callers. There is no way to free a single item.
 */
#include "bookmarks/BookMarkTree.h"

#include <new>

namespace {
// Chunks grow from small to this many items, so that tiny files stay small and big ones make
// few allocations.
constexpr int MaxChunkItems = 4096;
constexpr int FirstChunkItems = 64;
} // namespace

// Raw storage for a run of nodes, constructed one by one as they are handed out.
struct BookMarkTree::Chunk
{
    explicit Chunk(int capacity)
        : Capacity(capacity), Storage(static_cast<Node*>(::operator new(sizeof(Node) * capacity)))
    {
    }
    ~Chunk()
    {
        // Only the first Used slots hold constructed nodes; the rest is raw memory and must not be
        // destroyed. Storage came from operator new, so the destructors have to be called by hand.
        for (int i = 0; i < Used; ++i)
            Storage[i].~Node();
        ::operator delete(Storage);
    }
    // A copy would free the same Storage a second time.
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;

    int Capacity;
    int Used = 0;
    Node* Storage;
};

BookMarkTree::BookMarkTree() = default;

BookMarkTree::~BookMarkTree() = default;

void BookMarkTree::clear()
{
    m_chunks.clear();
    // The root outlives the chunks, so its links must be dropped with them or they would point
    // into freed memory.
    m_root.FirstChild = m_root.LastChild = nullptr;
    m_count = 0;
}

BookMarkTree::Node* BookMarkTree::allocate()
{
    if (m_chunks.empty() || m_chunks.back()->Used == m_chunks.back()->Capacity) {
        // Capacities run 64, 128, 256 and so on, reaching 4096 with the seventh chunk and staying
        // there.
        const int capacity =
            m_chunks.empty() ? FirstChunkItems : std::min(MaxChunkItems, m_chunks.back()->Capacity * 2);
        // The vector holds pointers to chunks, so its growth moves no node and item pointers stay
        // valid.
        m_chunks.push_back(std::make_unique<Chunk>(capacity));
    }
    Chunk& chunk = *m_chunks.back();
    Node* n = new (chunk.Storage + chunk.Used) Node();
    // Raised only after the constructor has finished, so that ~Chunk() does not destroy an empty
    // slot.
    ++chunk.Used;
    ++m_count;
    return n;
}

void BookMarkTree::appendChild(Node* parent, Node* child)
{
    // Expects a node fresh from allocate(), whose Next is still null.
    child->Parent = parent;
    child->Prev = parent->LastChild;
    if (parent->LastChild)
        parent->LastChild->Next = child;
    else
        parent->FirstChild = child;
    parent->LastChild = child;
}

TBookmark* BookMarkTree::insertLastChild(TBookmark* parent)
{
    Node* n = allocate();
    appendChild(parent ? node(parent) : &m_root, n);
    return n;
}

TBookmark* BookMarkTree::insertAfter(TBookmark* item)
{
    if (!item)
        return insertLastChild(nullptr);
    // The cast in node() holds only for items that a tree handed out, since those are part of a
    // Node.
    Node* after = node(item);
    Node* n = allocate();
    // Not null even for a top-level item, whose parent is m_root, so p->LastChild can be set
    // without a test.
    Node* p = after->Parent;
    n->Parent = p;
    n->Prev = after;
    n->Next = after->Next;
    if (after->Next)
        after->Next->Prev = n;
    else
        p->LastChild = n;
    after->Next = n;
    return n;
}

TBookmark* BookMarkTree::parent(const TBookmark* item) const
{
    if (!item)
        return nullptr;
    Node* p = node(item)->Parent;
    return p == &m_root ? nullptr : p;
}

TBookmark* BookMarkTree::firstItem() const
{
    return m_root.FirstChild;
}

TBookmark* BookMarkTree::firstChild(const TBookmark* item) const
{
    return item ? node(item)->FirstChild : nullptr;
}

TBookmark* BookMarkTree::nextSibling(const TBookmark* item) const
{
    return item ? node(item)->Next : nullptr;
}

bool BookMarkTree::hasChildren(const TBookmark* item) const
{
    return item && node(item)->FirstChild;
}

TBookmark* BookMarkTree::lastChild(const TBookmark* item) const
{
    // Null stands for the root here, unlike in firstChild(), which answers null with null.
    return item ? node(item)->LastChild : m_root.LastChild;
}

TBookmark* BookMarkTree::previousSibling(const TBookmark* item) const
{
    return item ? node(item)->Prev : nullptr;
}

int BookMarkTree::level(const TBookmark* item) const
{
    // Starting at -1, a top-level item counts once and gives 0, and its child gives 1. A null item
    // gives -1.
    int depth = -1;
    for (const Node* n = item ? node(item) : nullptr; n && n != &m_root; n = n->Parent)
        ++depth;
    return depth;
}
