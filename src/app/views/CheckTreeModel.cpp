/*
 * Keeps a tree of titled, tickable nodes under a root of its own and offers it to Qt views. Beside
 * the tree stand a preorder list and a title index, built on demand and discarded by an append,
 * and an id table kept up as ids change. Deletions can leave null holes in the child lists and the
 * preorder list, closed up when positions are next needed. While quiet() holds, changes emit no
 * signals and indexOf gives no index; beginUpdate and endUpdate bracket bulk changes with model
 * resets.
 */
#include "views/CheckTreeModel.h"

#include "views/CheckTreeModelNode.h"

#include "views/DisplayText.h"

#include <algorithm>

namespace {

// Only a to z change: u'a' (97) becomes 65, while accented letters stay as they are, so Ä and ä
// differ.
inline char16_t foldAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

// Titles that titlesMatch takes as equal hash alike, since both fold with foldAscii; different
// titles may collide, so lastNodeWithTitle compares the texts as well.
quint64 foldedHash(const QString& s)
{
    quint64 h = 14695981039346656037ULL;
    for (QChar c : s) {
        h ^= foldAscii(c.unicode());
        h *= 1099511628211ULL;
    }
    return h;
}

} // namespace

CheckTreeModel::CheckTreeModel(QObject* parent) : QAbstractItemModel(parent), m_root(new Node) {}

CheckTreeModel::~CheckTreeModel()
{
    destroyAll();
    delete m_root;
}

// --- building ---

CheckTreeModel::Node* CheckTreeModel::appendNode(Node* parent, const QString& text, void* data)
{
    const bool signal = !quiet();
    if (signal) {
        // Closing the holes first makes the new node's row equal liveChildren, the row announced
        // to the views. While quiet the holes may stay, and row is then the position among them.
        compactChildren(parent);
        const QModelIndex parentIndex = parent == m_root ? QModelIndex() : indexOf(parent);
        beginInsertRows(parentIndex, parent->liveChildren, parent->liveChildren);
    }
    Node* n = new Node;
    n->text = text;
    n->data = data;
    n->parent = parent;
    n->row = int(parent->children.size());
    parent->children.push_back(n);
    ++parent->liveChildren;
    ++m_count;
    m_orderValid = false;
    m_titleIndexValid = false;
    if (signal)
        endInsertRows();
    return n;
}

CheckTreeModel::Node* CheckTreeModel::addRoot(const QString& text, void* data)
{
    return appendNode(m_root, text, data);
}

CheckTreeModel::Node* CheckTreeModel::addChild(Node* parent, const QString& text, void* data)
{
    return appendNode(parent ? parent : m_root, text, data);
}

// --- tables kept beside the tree ---

void CheckTreeModel::compactChildren(Node* parent) const
{
    if (parent->holes == 0)
        return;
    auto& c = parent->children;
    c.erase(std::remove(c.begin(), c.end(), nullptr), c.end());
    // Rows are renumbered along with the closing: children A, null, C with rows 0 and 2 become A,
    // C with rows 0 and 1.
    for (size_t i = 0; i < c.size(); ++i)
        c[i]->row = int(i);
    parent->holes = 0;
}

void CheckTreeModel::ensureOrder() const
{
    if (m_orderValid)
        return;
    m_order.clear();
    m_order.reserve(size_t(m_count));
    std::vector<Node*> stack;
    // Pushed in reverse, so that the first child is popped first: A with children B and C,
    // followed by D, gives A, B, C, D.
    for (auto it = m_root->children.rbegin(); it != m_root->children.rend(); ++it)
        if (*it)
            stack.push_back(*it);
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        n->preIndex = int(m_order.size());
        m_order.push_back(n);
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            if (*it)
                stack.push_back(*it);
    }
    m_firstHole = m_order.size();
    m_orderValid = true;
}

void CheckTreeModel::compactOrder() const
{
    // Entries before m_firstHole already sit at their final index. With [A, null, C, D] and
    // m_firstHole 1, C moves to 1 and D to 2, and the list is cut to 3.
    size_t w = m_firstHole;
    for (size_t r = m_firstHole; r < m_order.size(); ++r) {
        if (Node* n = m_order[r]) {
            n->preIndex = int(w);
            m_order[w++] = n;
        }
    }
    m_order.resize(w);
    m_firstHole = w;
}

void CheckTreeModel::ensureTitleIndex() const
{
    if (m_titleIndexValid)
        return;
    ensureOrder();
    m_titleIndex.clear();
    // Walking in preorder leaves each bucket sorted by preIndex, which the binary search in
    // forgetTitle and the search from the back in lastNodeWithTitle rely on. compactOrder changes
    // the numbers but not their order.
    for (Node* n : m_order)
        if (n)
            m_titleIndex[foldedHash(n->text)].push_back(n);
    m_titleIndexValid = true;
}

void CheckTreeModel::forgetTitle(Node* node) const
{
    const auto it = m_titleIndex.find(foldedHash(node->text));
    if (it == m_titleIndex.end())
        return;
    auto& bucket = it->second;
    const auto pos = std::lower_bound(bucket.begin(), bucket.end(), node,
                                      [](const Node* a, const Node* b) { return a->preIndex < b->preIndex; });
    if (pos != bucket.end() && *pos == node)
        bucket.erase(pos);
    if (bucket.empty())
        m_titleIndex.erase(it);
}

// --- navigation ---

int CheckTreeModel::count() const
{
    return m_count;
}

CheckTreeModel::Node* CheckTreeModel::nodeAt(int absIndex) const
{
    if (absIndex < 0 || absIndex >= m_count)
        return nullptr;
    ensureOrder();
    // Before the first hole, list position and absolute index agree, so a run of deletions costs a
    // compaction only when an index at or past the hole is asked for.
    if (size_t(absIndex) >= m_firstHole)
        compactOrder();
    return m_order[size_t(absIndex)];
}

CheckTreeModel::Node* CheckTreeModel::firstNode() const
{
    return firstChild(m_root);
}

CheckTreeModel::Node* CheckTreeModel::firstChild(Node* node) const
{
    if (!node)
        return nullptr;
    compactChildren(node);
    return node->children.empty() ? nullptr : node->children.front();
}

CheckTreeModel::Node* CheckTreeModel::nextSibling(Node* node) const
{
    if (!node || node == m_root)
        return nullptr;
    Node* p = node->parent;
    // Compacting may change node->row, so it must come before the row is read.
    compactChildren(p);
    const size_t next = size_t(node->row) + 1;
    return next < p->children.size() ? p->children[next] : nullptr;
}

CheckTreeModel::Node* CheckTreeModel::parentNode(Node* node) const
{
    if (!node || node->parent == m_root)
        return nullptr;
    return node->parent;
}

int CheckTreeModel::level(Node* node) const
{
    int depth = -1;
    for (; node && node != m_root; node = node->parent)
        ++depth;
    return depth;
}

bool CheckTreeModel::hasChildren(Node* node) const
{
    // The flag lets a node without children count as a parent; expandAll then passes it to the
    // handler, which can add them.
    return node && (node->liveChildren > 0 || node->hasChildrenFlag);
}

void CheckTreeModel::setHasChildren(Node* node, bool flag)
{
    if (!node || node == m_root || node->hasChildrenFlag == flag)
        return;
    node->hasChildrenFlag = flag;
    if (!quiet()) {
        const QModelIndex i = indexOf(node);
        Q_EMIT dataChanged(i, i);
    }
}

int CheckTreeModel::childCount(Node* node) const
{
    return node ? node->liveChildren : 0;
}

QString CheckTreeModel::text(Node* node) const
{
    return node ? node->text : QString();
}

void* CheckTreeModel::data(Node* node) const
{
    return node ? node->data : nullptr;
}

qint64 CheckTreeModel::id(Node* node) const
{
    return node ? node->id : -1;
}

void CheckTreeModel::setId(Node* node, qint64 id)
{
    if (!node || node == m_root)
        return;
    if (node->id != -1) {
        const auto it = m_byId.find(node->id);
        // When two nodes were given the same id, the entry belongs to the later one, and the
        // earlier must not remove it.
        if (it != m_byId.end() && it.value() == node)
            m_byId.erase(it);
    }
    node->id = id;
    if (id != -1)
        m_byId.insert(id, node);
}

CheckTreeModel::Node* CheckTreeModel::nodeById(qint64 id) const
{
    return m_byId.value(id, nullptr);
}

bool CheckTreeModel::titlesMatch(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    for (qsizetype i = 0, n = a.size(); i < n; ++i)
        if (foldAscii(pa[i].unicode()) != foldAscii(pb[i].unicode()))
            return false;
    return true;
}

CheckTreeModel::Node* CheckTreeModel::lastNodeWithTitle(const QString& title) const
{
    ensureTitleIndex();
    const auto it = m_titleIndex.find(foldedHash(title));
    if (it == m_titleIndex.end())
        return nullptr;
    const auto& bucket = it->second;
    for (auto n = bucket.rbegin(); n != bucket.rend(); ++n)
        if (titlesMatch((*n)->text, title))
            return *n;
    return nullptr;
}

// --- ticks ---

bool CheckTreeModel::isTicked(Node* node) const
{
    return node && node->ticked;
}

// Keeps the parent's tickedChildren equal to its number of ticked children and emits nothing. The
// node must have a parent, so it is not for the root; an unchanged state returns early, or it
// would be counted twice.
void CheckTreeModel::setTickRaw(Node* node, bool ticked)
{
    if (node->ticked == ticked)
        return;
    node->ticked = ticked;
    node->parent->tickedChildren += ticked ? 1 : -1;
}

void CheckTreeModel::tickChanged(Node* node)
{
    if (quiet())
        return;
    const QModelIndex i = indexOf(node);
    Q_EMIT dataChanged(i, i, {Qt::CheckStateRole});
}

void CheckTreeModel::setTicked(Node* node, bool ticked)
{
    if (!node || node == m_root || node->ticked == ticked)
        return;
    setTickRaw(node, ticked);
    tickChanged(node);
}

void CheckTreeModel::setAncestorsTicked(Node* node, bool ticked)
{
    if (!node)
        return;
    for (Node* p = node->parent; p && p != m_root; p = p->parent)
        setTicked(p, ticked);
}

void CheckTreeModel::tickAncestors(Node* node)
{
    if (!node)
        return;
    // Goes bottom up, as setTicked(p) adjusts the count of p's parent before the loop reaches it.
    // Unticking the last ticked child takes the parent's count from 1 to 0, the parent unticks,
    // and the grandparent's count falls by one.
    for (Node* p = node->parent; p && p != m_root; p = p->parent)
        setTicked(p, p->tickedChildren > 0);
}

void CheckTreeModel::userToggle(Node* node)
{
    if (!node || node == m_root)
        return;
    setSelectedNode(node);
    const bool state = !node->ticked;
    setTicked(node, state);
    std::vector<Node*> stack{node};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        for (Node* c : n->children) {
            if (c) {
                setTickRaw(c, state);
                stack.push_back(c);
            }
        }
        // One signal covers all of n's rows instead of one per child; the holes are closed first
        // so that rows 0 to liveChildren - 1 are the live ones.
        if (!quiet() && n->liveChildren > 0) {
            compactChildren(n);
            const QModelIndex parentIndex = indexOf(n);
            Q_EMIT dataChanged(index(0, 0, parentIndex), index(n->liveChildren - 1, 0, parentIndex),
                               {Qt::CheckStateRole});
        }
    }
    tickAncestors(node);
}

// --- deleting ---

void CheckTreeModel::deleteNode(Node* node)
{
    if (!node || node == m_root)
        return;
    Node* parent = node->parent;
    const bool signal = !quiet();
    if (signal) {
        compactChildren(parent);
        beginRemoveRows(parent == m_root ? QModelIndex() : indexOf(parent), node->row, node->row);
    }

    if (node->ticked)
        --parent->tickedChildren;
    auto& siblings = parent->children;
    const size_t row = size_t(node->row);
    // A last child is popped together with any holes before it, so a child list does not end in
    // null. Otherwise, with signals on, the list has no holes and the later rows are renumbered at
    // once; while quiet, a null takes the place and the other rows stay valid without moving.
    if (row + 1 == siblings.size()) {
        siblings.pop_back();
        while (!siblings.empty() && !siblings.back()) {
            siblings.pop_back();
            --parent->holes;
        }
    } else if (signal) {
        siblings.erase(siblings.begin() + qsizetype(row));
        for (size_t i = row; i < siblings.size(); ++i)
            siblings[i]->row = int(i);
    } else {
        siblings[row] = nullptr;
        ++parent->holes;
    }
    if (--parent->liveChildren == 0)
        parent->hasChildrenFlag = false;

    bool selectionLost = false;
    std::vector<Node*> stack{node};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        for (Node* c : n->children)
            if (c)
                stack.push_back(c);
        if (m_orderValid) {
            m_order[size_t(n->preIndex)] = nullptr;
            m_firstHole = std::min(m_firstHole, size_t(n->preIndex));
        }
        // The bucket search reads preIndex through the node pointers, so each node must leave its
        // bucket before it is deleted.
        if (m_titleIndexValid)
            forgetTitle(n);
        if (n->id != -1) {
            const auto it = m_byId.find(n->id);
            if (it != m_byId.end() && it.value() == n)
                m_byId.erase(it);
        }
        if (n == m_selected) {
            m_selected = nullptr;
            selectionLost = true;
        }
        --m_count;
        delete n;
    }

    if (signal) {
        endRemoveRows();
        if (selectionLost)
            Q_EMIT selectedNodeChanged(QModelIndex());
    }
}

// Frees the nodes with an explicit stack, so the depth of the tree does not burden the call stack;
// the root stays, with its counters at zero. It emits nothing: clear wraps it in a reset when
// signals are due.
void CheckTreeModel::destroyAll()
{
    std::vector<Node*> stack;
    for (Node* c : m_root->children)
        if (c)
            stack.push_back(c);
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        for (Node* c : n->children)
            if (c)
                stack.push_back(c);
        delete n;
    }
    m_root->children.clear();
    m_root->liveChildren = m_root->holes = m_root->tickedChildren = 0;
    m_count = 0;
    m_byId.clear();
    m_selected = nullptr;
    m_order.clear();
    m_orderValid = false;
    m_titleIndex.clear();
    m_titleIndexValid = false;
}

void CheckTreeModel::clear()
{
    const bool signal = !quiet();
    const bool hadSelection = m_selected;
    if (signal)
        beginResetModel();
    destroyAll();
    if (signal) {
        endResetModel();
        if (hadSelection)
            Q_EMIT selectedNodeChanged(QModelIndex());
    }
}

// --- expanding, selection, updates ---

void CheckTreeModel::expandAll(const ExpandingHandler& expanding)
{
    const ExpandingHandler& handler = expanding ? expanding : m_expanding;
    Node* n = firstNode();
    while (n) {
        // Runs before firstChild(n), so children the handler adds are visited too. The handler
        // must leave n itself in the tree.
        if (handler && hasChildren(n))
            runExpandingHandler(handler, n);
        Node* next = firstChild(n);
        // Without children, the walk climbs until a node on the way up has a next sibling; after
        // the last top-level node parentNode gives null and the walk ends.
        for (Node* up = n; !next && up; up = parentNode(up))
            next = nextSibling(up);
        n = next;
    }
}

void CheckTreeModel::runExpandingHandler(const ExpandingHandler& handler, Node* node)
{
    // The earlier value is put back, also when the handler throws, so that a nested call does not
    // clear the flag for the outer one.
    const bool wasRunning = m_inExpandingHandler;
    m_inExpandingHandler = true;
    try {
        handler(node);
    } catch (...) {
        m_inExpandingHandler = wasRunning;
        throw;
    }
    m_inExpandingHandler = wasRunning;
}

void CheckTreeModel::setExpandingHandler(ExpandingHandler handler)
{
    m_expanding = std::move(handler);
}

void CheckTreeModel::setSelectedNode(Node* node)
{
    if (node == m_root)
        node = nullptr;
    if (node == m_selected)
        return;
    m_selected = node;
    if (!quiet())
        Q_EMIT selectedNodeChanged(indexOf(node));
}

CheckTreeModel::Node* CheckTreeModel::selectedNode() const
{
    return m_selected;
}

QModelIndex CheckTreeModel::indexOf(Node* node) const
{
    if (quiet() || !node || node == m_root)
        return QModelIndex();
    compactChildren(node->parent);
    return createIndex(node->row, 0, node);
}

CheckTreeModel::Node* CheckTreeModel::nodeFromIndex(const QModelIndex& index) const
{
    if (quiet() || !index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<Node*>(index.internalPointer());
}

void CheckTreeModel::beginUpdate()
{
    if (m_updateDepth > 0) {
        ++m_updateDepth;
        return;
    }
    // Only the outermost call resets the model. The depth changes between the begin and the end,
    // so views that read again at endResetModel already meet the new state.
    beginResetModel();
    ++m_updateDepth;
    endResetModel();
}

void CheckTreeModel::endUpdate()
{
    if (m_updateDepth == 0)
        return;
    if (m_updateDepth > 1) {
        --m_updateDepth;
        return;
    }
    beginResetModel();
    --m_updateDepth;
    endResetModel();
    // A reset makes views drop their current item, and a selection made while quiet sent no
    // signal, so the selection is announced again.
    if (m_selected)
        Q_EMIT selectedNodeChanged(indexOf(m_selected));
}
