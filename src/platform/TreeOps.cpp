#include "platform/TreeOps.h"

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

bool PruneUncheckedNodes(CheckTreeModel& tree, const std::function<void(int max)>& setMax,
                         const std::function<void(int pos)>& setPos)
{
    // One reset instead of a signal per deleted node: removing most children of a large folder one
    // by one, with their rows renumbered each time, would cost time in proportion to the folder's
    // size per node.
    struct Suspended
    {
        CheckTreeModel& tree;
        explicit Suspended(CheckTreeModel& t) : tree(t) { tree.beginUpdate(); }
        ~Suspended() { tree.endUpdate(); }
    };
    try {
        const int n = tree.count();
        if (setMax)
            setMax(n - 1);
        if (n == 0)
            return false;
        Suspended suspended(tree);
        int visited = 0;
        for (int i = n - 1; i >= 0; --i) {
            if (setPos)
                setPos(visited);
            ++visited;
            // Deleting index i removes only nodes at i and above, so the indices still to visit
            // keep their meaning.
            CheckTreeModel::Node* node = tree.nodeAt(i);
            if (node && !tree.isTicked(node))
                tree.deleteNode(node);
        }
        return true;
    } catch (...) {
        return false;
    }
}
