/*
 * Answers Qt's item-model queries from the node tree: an index carries its node in the internal
 * pointer, and the invisible root stands in for an invalid parent index. Child lists may hold null
 * holes, so index() and parent() compact a list before they rely on a position in it. Check clicks
 * pass from setData() to userToggle(), and a view that expands an unfilled node reaches the
 * expanding handler through fetchMore().
 */
#include "views/CheckTreeModel.h"

#include "views/CheckTreeModelNode.h"
#include "views/DisplayText.h"

// --- QAbstractItemModel ---

QModelIndex CheckTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (quiet() || column != 0 || row < 0 || (parent.isValid() && parent.column() != 0))
        return QModelIndex();
    Node* p = parent.isValid() ? static_cast<Node*>(parent.internalPointer()) : m_root;
    // Rows count live children only; children.size() may still include holes until the next line
    // squeezes them out.
    if (row >= p->liveChildren)
        return QModelIndex();
    compactChildren(p);
    return createIndex(row, 0, p->children[size_t(row)]);
}

QModelIndex CheckTreeModel::parent(const QModelIndex& child) const
{
    if (quiet() || !child.isValid())
        return QModelIndex();
    Node* p = static_cast<Node*>(child.internalPointer())->parent;
    if (p == m_root)
        return QModelIndex();
    // p->row counts holes until the sibling list is compacted, so reading it earlier could give a
    // row that index() assigns to another node.
    compactChildren(p->parent);
    return createIndex(p->row, 0, p);
}

int CheckTreeModel::rowCount(const QModelIndex& parent) const
{
    if (quiet())
        return 0;
    if (!parent.isValid())
        return m_root->liveChildren;
    if (parent.column() != 0)
        return 0;
    return static_cast<Node*>(parent.internalPointer())->liveChildren;
}

int CheckTreeModel::columnCount(const QModelIndex& parent) const
{
    Q_UNUSED(parent);
    return 1;
}

bool CheckTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (quiet())
        return false;
    if (!parent.isValid())
        return m_root->liveChildren > 0;
    if (parent.column() != 0)
        return false;
    return hasChildren(static_cast<Node*>(parent.internalPointer()));
}

QVariant CheckTreeModel::data(const QModelIndex& index, int role) const
{
    Node* n = nodeFromIndex(index);
    if (!n)
        return QVariant();
    if (role == Qt::DisplayRole)
        return DisplayText::cut(n->text);
    if (role == Qt::CheckStateRole)
        return n->ticked ? Qt::Checked : Qt::Unchecked;
    return QVariant();
}

bool CheckTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    Node* n = nodeFromIndex(index);
    if (!n || role != Qt::CheckStateRole)
        return false;
    // userToggle() flips the tick, so writing the state the node already has must not reach it.
    // Any value other than Unchecked counts as ticked.
    if ((value.toInt() != Qt::Unchecked) != n->ticked)
        userToggle(n);
    return true;
}

Qt::ItemFlags CheckTreeModel::flags(const QModelIndex& index) const
{
    if (!nodeFromIndex(index))
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
}

bool CheckTreeModel::canFetchMore(const QModelIndex& parent) const
{
    Node* n = nodeFromIndex(parent);
    return n && m_expanding && !m_inExpandingHandler && n->hasChildrenFlag && n->liveChildren == 0;
}

void CheckTreeModel::fetchMore(const QModelIndex& parent)
{
    if (canFetchMore(parent))
        runExpandingHandler(m_expanding, nodeFromIndex(parent));
}
