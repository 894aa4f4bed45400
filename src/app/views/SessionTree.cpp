/*
 * Keeps a check tree in step with a bookmark session. build() adds the top-level items and expands
 * the tree, and expanding comes back through the handler to expandNode(), which adds the next
 * level down. Nodes carry their item's pointer and, for links, the link's id, so removed links are
 * found by id and removed folders by pointer. After a restore the tree is built anew rather than
 * patched.
 */
#include "views/SessionTree.h"

#include "bookmarks/WorkHost.h"
#include "views/TreeOps.h"

#include <QSet>

SessionTree::SessionTree(BookmarkSession& session, CheckTreeModel& tree, QObject* parent)
    : QObject(parent), m_session(session), m_tree(tree), m_treeAlive(&tree)
{
    m_tree.setExpandingHandler([this](CheckTreeModel::Node* node) { expandNode(node); });
    // A reset only empties the tree; filling it again takes a call to build().
    connect(&m_session, &BookmarkSession::sessionReset, this, [this] { m_tree.clear(); });
    connect(&m_session, &BookmarkSession::linksRemoved, this, &SessionTree::linksRemoved);
    // Links back in the bookmarks: the tree is built again, in the file's order.
    connect(&m_session, &BookmarkSession::linksRestored, this, [this] {
        build();
        Q_EMIT shapeChanged();
    });
    connect(&m_session, &BookmarkSession::foldersRemoved, this, &SessionTree::foldersRemoved);
    connect(&m_session, &BookmarkSession::foldersRestored, this, [this] {
        build();
        Q_EMIT shapeChanged();
    });
}

SessionTree::~SessionTree()
{
    // The handler captures this, so it must come off before this object goes. m_tree is a plain
    // reference and may refer to a deleted tree by now, which only the QPointer can tell.
    if (m_treeAlive)
        m_tree.setExpandingHandler({});
}

CheckTreeModel::Node* SessionTree::addNode(CheckTreeModel::Node* parent, TBookmark* item)
{
    CheckTreeModel::Node* node =
        parent ? m_tree.addChild(parent, item->Name, item) : m_tree.addRoot(item->Name, item);
    // Marks the node as expandable before its children have nodes of their own; expandNode() adds
    // those later.
    m_tree.setHasChildren(node, m_session.items().hasChildren(item));
    // Only ids from 0 up are put on the node. linksRemoved() looks nodes up by this id.
    const LinkId id = m_session.idOf(item);
    if (id >= 0)
        m_tree.setId(node, id);
    return node;
}

void SessionTree::build()
{
    // The tree reports nothing to its view until every node exists.
    UpdateScope<CheckTreeModel> suspended(m_tree);
    m_tree.clear();
    const auto& items = m_session.items();
    for (TBookmark* item = items.firstItem(); item; item = items.nextSibling(item)) {
        if (!BookmarkSession::isRemoved(*item))
            addNode(nullptr, item);
    }
    m_tree.expandAll();
}

void SessionTree::expandNode(CheckTreeModel::Node* node)
{
    // Children already there mean an earlier expansion, and going on would add them twice.
    if (!node || m_tree.childCount(node) > 0)
        return;
    auto* item = static_cast<TBookmark*>(m_tree.data(node));
    if (!item)
        return;
    const auto& items = m_session.items();
    for (TBookmark* child = items.firstChild(item); child; child = items.nextSibling(child)) {
        if (BookmarkSession::isRemoved(*child))
            continue;
        addNode(node, child);
        // The walk continues from child once the pump returns, so the pump must not let the
        // session's items be cleared.
        if (m_pump)
            m_pump();
    }
}

void SessionTree::linksRemoved(const QList<LinkId>& ids)
{
    if (m_tree.count() == 0)
        return;
    {
        UpdateScope<CheckTreeModel> suspended(m_tree);
        for (const LinkId id : ids) {
            // False picks delete mode, so the node goes with its subtree. An id without a node is
            // passed over.
            FindAndMarkNodeById(m_tree, id, false);
            if (m_pump)
                m_pump();
        }
        // A folder whose last child went has no children any more, so this adds nothing back.
        m_tree.expandAll();
    }
    // Sent after the inner block has closed the update scope, so listeners do not run while the
    // tree's reports are suspended.
    Q_EMIT shapeChanged();
}

void SessionTree::foldersRemoved(const QList<const TBookmark*>& folders)
{
    if (m_tree.count() == 0)
        return;
    // Nodes are matched by the address of their item alone; the items are not read here.
    const QSet<const void*> leaving(folders.cbegin(), folders.cend());
    {
        UpdateScope<CheckTreeModel> suspended(m_tree);
        // Backwards, so that deleting a node with its subtree moves no node still to be looked at.
        for (int i = m_tree.count() - 1; i >= 0; --i) {
            CheckTreeModel::Node* node = m_tree.nodeAt(i);
            if (node && leaving.contains(m_tree.data(node)))
                m_tree.deleteNode(node);
        }
    }
    Q_EMIT shapeChanged();
}
