#pragma once

#include "views/CheckTreeModel.h"

#include <QString>

// Small trees written as text, for building fixtures and comparing whole trees:
//   "Work(Mail,Docs*(Wiki),Calendar),Home+"
// A name is followed by "*" when ticked, by "+" when it has the has-children flag but no children
// yet, and by its children in parentheses. dumpTree() writes the same form back.
namespace TreeText {

inline void parseInto(CheckTreeModel& tree, CheckTreeModel::Node* parent, const QString& shape, int& pos)
{
    while (pos < shape.size() && shape[pos] != QLatin1Char(')')) {
        QString name;
        while (pos < shape.size() && !QStringLiteral("(),*+").contains(shape[pos]))
            name += shape[pos++];
        CheckTreeModel::Node* node = parent ? tree.addChild(parent, name) : tree.addRoot(name);
        for (; pos < shape.size() && (shape[pos] == QLatin1Char('*') || shape[pos] == QLatin1Char('+'));
             ++pos) {
            if (shape[pos] == QLatin1Char('*'))
                tree.setTicked(node, true);
            else
                tree.setHasChildren(node, true);
        }
        if (pos < shape.size() && shape[pos] == QLatin1Char('(')) {
            ++pos;
            parseInto(tree, node, shape, pos);
            ++pos; // ')'
        }
        if (pos < shape.size() && shape[pos] == QLatin1Char(','))
            ++pos;
    }
}

inline void buildTree(CheckTreeModel& tree, const QString& shape)
{
    int pos = 0;
    parseInto(tree, nullptr, shape, pos);
}

inline QString dumpChain(const CheckTreeModel& tree, CheckTreeModel::Node* node)
{
    QString out;
    for (; node; node = tree.nextSibling(node)) {
        if (!out.isEmpty())
            out += QLatin1Char(',');
        out += tree.text(node);
        if (tree.isTicked(node))
            out += QLatin1Char('*');
        if (tree.childCount(node) > 0)
            out += QLatin1Char('(') + dumpChain(tree, tree.firstChild(node)) + QLatin1Char(')');
        else if (tree.hasChildren(node))
            out += QLatin1Char('+');
    }
    return out;
}

inline QString dumpTree(const CheckTreeModel& tree)
{
    return dumpChain(tree, tree.firstNode());
}

inline CheckTreeModel::Node* findByText(const CheckTreeModel& tree, const QString& text)
{
    for (int i = 0; i < tree.count(); ++i)
        if (tree.text(tree.nodeAt(i)) == text)
            return tree.nodeAt(i);
    return nullptr;
}

} // namespace TreeText
