#pragma once

#include "views/CheckTreeModel.h"

#include <QString>

#include <vector>

// The node of a CheckTreeModel, shared by the files that implement the model.
struct CheckTreeModel::Node
{
    QString text;
    void* data = nullptr;
    Node* parent = nullptr;
    // Deleting while updates are suspended leaves null holes here (see compactChildren()), so that
    // deleting many children of a large folder does not shift the rest of the folder each time.
    std::vector<Node*> children;
    qint64 id = -1;
    int row = 0;      // position in parent->children, holes included
    int preIndex = 0; // position in m_order while that table is valid
    int liveChildren = 0;
    int holes = 0;
    int tickedChildren = 0; // keeps tickAncestors() independent of the number of siblings
    bool ticked = false;
    bool hasChildrenFlag = false;
};
