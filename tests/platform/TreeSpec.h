#pragma once

#include "platform/CheckTreeModel.h"

#include <QString>

// Small trees written as text, for building fixtures and comparing whole trees:
//   "Work(Mail,Docs*(Wiki),Calendar),Home+"
// A name is followed by "*" when ticked, by "+" when it has the has-children flag but no children
// yet, and by its children in parentheses. dumpTree() writes the same form back.
namespace TreeSpec {

inline void parseInto(CheckTreeModel& tree, CheckTreeModel::Node* parent, const QString& spec, int& pos)
{
    while (pos < spec.size() && spec[pos] != QLatin1Char(')')) {
        QString name;
        while (pos < spec.size() && !QStringLiteral("(),*+").contains(spec[pos]))
            name += spec[pos++];
        CheckTreeModel::Node* node = parent ? tree.addChild(parent, name) : tree.addRoot(name);
        for (; pos < spec.size() && (spec[pos] == QLatin1Char('*') || spec[pos] == QLatin1Char('+')); ++pos) {
            if (spec[pos] == QLatin1Char('*'))
                tree.setTicked(node, true);
            else
                tree.setHasChildren(node, true);
        }
        if (pos < spec.size() && spec[pos] == QLatin1Char('(')) {
            ++pos;
            parseInto(tree, node, spec, pos);
            ++pos; // ')'
        }
        if (pos < spec.size() && spec[pos] == QLatin1Char(','))
            ++pos;
    }
}

inline void buildTree(CheckTreeModel& tree, const QString& spec)
{
    int pos = 0;
    parseInto(tree, nullptr, spec, pos);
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

} // namespace TreeSpec
