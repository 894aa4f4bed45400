#include "views/TreeOps.h"

namespace {

bool markOrDelete(CheckTreeModel& tree, CheckTreeModel::Node* node, bool mark)
{
    if (!node)
        return false;
    tree.setSelectedNode(node);
    tree.setTicked(node, true);
    if (mark)
        tree.tickAncestors(node);
    else
        tree.deleteNode(node);
    return true;
}

} // namespace

bool FindAndMarkNode(CheckTreeModel& tree, const QString& title, bool mark)
{
    if (tree.count() == 0)
        return false;
    // The title index answers what a backward scan over the pre-order would find first, without
    // making every call cost a pass over the whole tree.
    return markOrDelete(tree, tree.lastNodeWithTitle(title), mark);
}

bool FindAndMarkNodeById(CheckTreeModel& tree, qint64 id, bool mark)
{
    return markOrDelete(tree, tree.nodeById(id), mark);
}
