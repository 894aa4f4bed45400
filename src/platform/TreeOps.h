#pragma once

#include "platform/CheckTreeModel.h"

#include <functional>

// Finds the last node in tree order whose text matches title (ASCII letters compared without regard
// to case, nothing else folded), selects and ticks it (its children are not ticked), then in mark
// mode ticks every ancestor through the tick-ancestors operation, or in delete mode deletes the node
// with its subtree. Returns whether a node was found.
bool FindAndMarkNode(CheckTreeModel& tree, const QString& title, bool mark);
// The same for the node carrying the id.
bool FindAndMarkNodeById(CheckTreeModel& tree, qint64 id, bool mark);

// Deletes every unticked node in one backward pass over the pre-order, which keeps exactly the ticked
// nodes when every ancestor of a ticked node is ticked. setMax receives count - 1 first; setPos
// receives the number of nodes visited before each node. Returns false for an empty tree or when the
// pass was stopped by an error, true otherwise. Updates of the tree are suspended meanwhile, so an
// attached view sees one reset.
bool PruneUncheckedNodes(CheckTreeModel& tree, const std::function<void(int max)>& setMax = {},
                         const std::function<void(int pos)>& setPos = {});
