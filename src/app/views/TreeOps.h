#pragma once

#include "views/CheckTreeModel.h"

// Finds the last node in tree order whose text matches title (ASCII letters compared without regard
// to case, nothing else folded), selects and ticks it (its children are not ticked), then in mark
// mode ticks every ancestor through the tick-ancestors operation, or in delete mode deletes the node
// with its subtree. Returns whether a node was found.
bool FindAndMarkNode(CheckTreeModel& tree, const QString& title, bool mark);
// The same for the node carrying the id.
bool FindAndMarkNodeById(CheckTreeModel& tree, qint64 id, bool mark);
