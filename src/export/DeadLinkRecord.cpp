#include "export/DeadLinkRecord.h"

#include "bookmarks/BookMarkTree.h"
#include "platform/CheckTreeModel.h"

#include <QSet>

void DeadLinkRecord::buildTree(const BookMarkTree& items, CheckTreeModel& tree) const
{
    buildTree(items, m_removed, tree);
}

void DeadLinkRecord::buildTree(const BookMarkTree& items, const QHash<const TBookmark*, qint64>& removed,
                               CheckTreeModel& tree)
{
    tree.clear();
    if (removed.isEmpty())
        return;
    // The folders around the recorded items; each chain is climbed only until it meets one
    // that is known already.
    QSet<const TBookmark*> folders;
    for (auto it = removed.cbegin(); it != removed.cend(); ++it) {
        for (const TBookmark* up = items.parent(it.key()); up && !folders.contains(up); up = items.parent(up))
            folders.insert(up);
    }
    QHash<const TBookmark*, CheckTreeModel::Node*> nodes;
    items.forEachItem([&](TBookmark* item, int) {
        const auto recorded = removed.constFind(item);
        if (recorded == removed.cend() && !folders.contains(item))
            return;
        const TBookmark* parentItem = items.parent(item);
        CheckTreeModel::Node* parent = parentItem ? nodes.value(parentItem) : nullptr;
        CheckTreeModel::Node* node =
            parent ? tree.addChild(parent, item->Name, item) : tree.addRoot(item->Name, item);
        if (recorded != removed.cend())
            tree.setId(node, recorded.value());
        nodes.insert(item, node);
    });
}
