/*
 * Checks CheckTreeModel from two sides: as a tree of nodes that callers walk, tick and delete, and
 * as a Qt item model that a view reads through indexes and signals. Trees are written as text such
 * as A*(B,C), where a star marks a ticked node; buildTree makes the nodes and dumpTree turns them
 * back into text to compare. Each test builds its own models, so no state passes between tests.
 * Most models also have a QAbstractItemModelTester attached, which checks the model's signals and
 * indexes while nodes change.
 */
#include "TreeText.h"
#include "views/TreeOps.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <map>

using TreeText::buildTree;
using TreeText::dumpTree;
using TreeText::findByText;
using Node = CheckTreeModel::Node;

namespace {

// Texts and levels in nodeAt() order, checked against a walk by first child / next sibling.
QString preOrder(const CheckTreeModel& tree)
{
    QStringList byIndex, byWalk;
    for (int i = 0; i < tree.count(); ++i)
        byIndex << tree.text(tree.nodeAt(i)) + QLatin1Char('/') + QString::number(tree.level(tree.nodeAt(i)));
    // Walks without recursion, so the depth of the tree costs no stack.
    for (Node* n = tree.firstNode(); n;) {
        byWalk << tree.text(n) + QLatin1Char('/') + QString::number(tree.level(n));
        Node* next = tree.firstChild(n);
        // With no child to enter, climbs until the node itself or an ancestor has a next sibling.
        // In A(B(C,D),E), D has none, so its parent B supplies E. Past the last root the climb
        // ends with next still null, which ends the outer loop.
        for (Node* up = n; !next && up; up = tree.parentNode(up))
            next = tree.nextSibling(up);
        n = next;
    }
    // Returns a message in place of the order, so that the caller's comparison fails and shows
    // both sequences.
    if (byIndex != byWalk)
        return QStringLiteral("nodeAt order %1 differs from the walk %2")
            .arg(byIndex.join(' '), byWalk.join(' '));
    return byIndex.join(' ');
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data supplies rows.
class TestCheckTreeModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void navigation_data();
    void navigation();
    void ticks_data();
    void ticks();
    void ids();
    void expandAllFillsLazily();
    void viewFetchesChildren();
    void suspendedUpdates();
    void deepNesting();
};

void TestCheckTreeModel::navigation_data()
{
    // Both rows expect the same results: the node functions must not depend on whether the view is
    // being told of changes.
    QTest::addColumn<bool>("suspended");
    QTest::newRow("signals on") << false;
    QTest::newRow("updates suspended") << true;
}

void TestCheckTreeModel::navigation()
{
    QFETCH(bool, suspended);
    CheckTreeModel tree;
    QAbstractItemModelTester tester(&tree);
    QCOMPARE(tree.firstNode(), nullptr);
    QCOMPARE(tree.nodeAt(0), nullptr);
    buildTree(tree, QStringLiteral("A(B(C,D),E),F(G),H"));
    if (suspended)
        tree.beginUpdate();
    QCOMPARE(preOrder(tree), QStringLiteral("A/0 B/1 C/2 D/2 E/1 F/0 G/1 H/0"));
    QCOMPARE(tree.count(), 8);
    QCOMPARE(tree.nodeAt(8), nullptr);
    QCOMPARE(tree.nodeAt(-1), nullptr);
    Node* b = tree.nodeAt(1);
    QCOMPARE(tree.parentNode(b), tree.nodeAt(0));
    QCOMPARE(tree.parentNode(tree.nodeAt(0)), nullptr);
    QCOMPARE(tree.childCount(b), 2);

    // Deleting at a known index while scanning backwards, then appending in the middle.
    tree.deleteNode(tree.nodeAt(6));
    // Node 6 was G and node 2 is C. Removing the later one first leaves the earlier index valid;
    // the other way round, index 6 would have moved on to H.
    tree.deleteNode(tree.nodeAt(2));
    QCOMPARE(tree.text(tree.nodeAt(1)), QStringLiteral("B"));
    QCOMPARE(tree.count(), 6);
    QCOMPARE(preOrder(tree), QStringLiteral("A/0 B/1 D/2 E/1 F/0 H/0"));
    tree.addChild(tree.nodeAt(1), QStringLiteral("I"));
    tree.addRoot(QStringLiteral("J"));
    tree.deleteNode(tree.nodeAt(0));
    QCOMPARE(preOrder(tree), QStringLiteral("F/0 H/0 J/0"));
    QCOMPARE(dumpTree(tree), QStringLiteral("F,H,J"));
    if (suspended)
        tree.endUpdate();
    // Rows are compared only after endUpdate(), because a suspended model reports none.
    QCOMPARE(tree.rowCount(), 3);
    tree.clear();
    QCOMPARE(tree.count(), 0);
    QCOMPARE(tree.rowCount(), 0);
}

void TestCheckTreeModel::ticks_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QStringList>("ops"); // verb:node
    QTest::addColumn<QString>("expected");
    // Text of the node selected at the end; empty when no step selected one.
    QTest::addColumn<QString>("selected");

    QTest::newRow("click on a folder ticks its subtree and its ancestors")
        << "R(A(B(C,D),E))" << QStringList{"click:B"} << "R*(A*(B*(C*,D*),E))"
        << "B";
    // Clicking B ticks B, C, D, A and R. Clicking C leaves D ticked, so the ancestors stay;
    // clicking D removes the last ticked child, and B, A and R follow in turn.
    QTest::newRow("unticking the last ticked children unticks the ancestors")
        << "R(A(B(C,D),E))" << QStringList{"click:B", "click:C", "click:D"} << "R(A(B(C,D),E))"
        << "D";
    QTest::newRow("an ancestor stays ticked while another child is ticked")
        << "R(A(B,C))" << QStringList{"click:B", "click:C", "click:B"} << "R*(A*(B,C*))"
        << "B";
    QTest::newRow("click on a ticked folder unticks its subtree")
        << "R*(A*(B*,C*(D*)))" << QStringList{"click:A"} << "R(A(B,C(D)))"
        << "A";
    QTest::newRow("a view's check-state change is a click")
        << "R(A(B,C))" << QStringList{"setData:A"} << "R*(A*(B*,C*))"
        << "A";
    // Setting the state A already has must neither tick B nor select A, though setData() still
    // returns true.
    QTest::newRow("a view's check-state change to the present state does nothing")
        << "R(A*(B))" << QStringList{"setDataTicked:A"} << "R(A*(B))"
        << "";
    QTest::newRow("setTicked changes one node only") << "R(A(B))" << QStringList{"tick:B"} << "R(A(B*))"
                                                     << "";
    // Works upwards from B's parent: A is ticked because of C, then R because of A. B itself is
    // left alone.
    QTest::newRow("tickAncestors: ticked while one direct child is ticked")
        << "R(A(B,C*))" << QStringList{"ancestors:B"} << "R*(A*(B,C*))"
        << "";
    // X is ticked but is a grandchild of A, so it does not count; A loses its tick, and then so
    // does R.
    QTest::newRow("tickAncestors: unticked without a ticked direct child")
        << "R*(A*(B(X*),C))" << QStringList{"ancestors:C"} << "R(A(B(X*),C))"
        << "";
    QTest::newRow("setAncestorsTicked on") << "R(A(B))" << QStringList{"ancestorsOn:B"} << "R*(A*(B))"
                                           << "";
    // Forces the state without looking at the children: A and R are unticked although B and C stay
    // ticked.
    QTest::newRow("setAncestorsTicked off")
        << "R*(A*(B*,C*))" << QStringList{"ancestorsOff:B"} << "R(A(B*,C*))"
        << "";
    QTest::newRow("deleting a ticked child lets tickAncestors untick")
        << "R(A(B,C))" << QStringList{"click:C", "delete:C", "ancestors:B"} << "R(A(B))"
        << "";
}

void TestCheckTreeModel::ticks()
{
    QFETCH(QString, tree);
    QFETCH(QStringList, ops);
    QFETCH(QString, expected);
    QFETCH(QString, selected);

    CheckTreeModel model;
    QAbstractItemModelTester tester(&model);
    buildTree(model, tree);
    for (const QString& op : ops) {
        const QString verb = op.section(':', 0, 0);
        // Looked up again for each step, by text, so a row needs distinct texts and cannot name a
        // node that an earlier step deleted.
        Node* node = findByText(model, op.section(':', 1));
        QVERIFY2(node, qPrintable(op));
        if (verb == "click")
            model.userToggle(node);
        else if (verb == "setData")
            QVERIFY(model.setData(model.indexOf(node), model.isTicked(node) ? Qt::Unchecked : Qt::Checked,
                                  Qt::CheckStateRole));
        else if (verb == "setDataTicked")
            QVERIFY(model.setData(model.indexOf(node), Qt::Checked, Qt::CheckStateRole));
        else if (verb == "tick")
            model.setTicked(node, true);
        else if (verb == "ancestors")
            model.tickAncestors(node);
        else if (verb == "ancestorsOn")
            model.setAncestorsTicked(node, true);
        else if (verb == "ancestorsOff")
            model.setAncestorsTicked(node, false);
        else if (verb == "delete")
            model.deleteNode(node);
        else
            QFAIL(qPrintable(op));
    }
    QCOMPARE(dumpTree(model), expected);
    QCOMPARE(model.text(model.selectedNode()), selected);
    // The check state a view reads must agree with isTicked() on each node, including those
    // changed as a side effect.
    for (int i = 0; i < model.count(); ++i) {
        const QModelIndex index = model.indexOf(model.nodeAt(i));
        QCOMPARE(index.data(Qt::CheckStateRole).toInt(),
                 int(model.isTicked(model.nodeAt(i)) ? Qt::Checked : Qt::Unchecked));
    }
}

void TestCheckTreeModel::ids()
{
    CheckTreeModel tree;
    buildTree(tree, QStringLiteral("A(B,C),D"));
    Node* b = findByText(tree, "B");
    Node* c = findByText(tree, "C");
    Node* d = findByText(tree, "D");
    // A node that was given no id reports -1.
    QCOMPARE(tree.id(b), -1);
    tree.setId(b, 5);
    tree.setId(c, 6);
    QCOMPARE(tree.nodeById(5), b);
    tree.setId(d, 5); // the last one set wins
    QCOMPARE(tree.nodeById(5), d);
    tree.deleteNode(b); // b still carries 5, but no longer owns the lookup
    QCOMPARE(tree.nodeById(5), d);
    tree.setId(d, 7);
    // D gave up 5 when it took 7, and B, the other node that carried it, is gone.
    QCOMPARE(tree.nodeById(5), nullptr);
    QCOMPARE(tree.nodeById(7), d);
    // Deletes A together with its child C, so the id of a node deleted with its parent must leave
    // the lookup too.
    tree.deleteNode(tree.nodeAt(0));
    QCOMPARE(tree.nodeById(6), nullptr);
    tree.clear();
    QCOMPARE(tree.nodeById(7), nullptr);
}

void TestCheckTreeModel::expandAllFillsLazily()
{
    // A key means the node is shown as a folder. Leaf has no key, while Other has one with an
    // empty list: a folder that turns out to hold nothing.
    const std::map<QString, QStringList> items{
        {"Top", {"F1", "L1"}}, {"F1", {"L2", "F2"}}, {"F2", {"L3"}}, {"Other", {}}};
    CheckTreeModel tree;
    QAbstractItemModelTester tester(&tree);
    QStringList calls;
    auto expanding = [&](Node* node) {
        calls << tree.text(node);
        // Already filled by an earlier pass; adding again would double the children.
        if (tree.childCount(node) > 0)
            return;
        // at() throws for an unknown text, so the handler relies on being called only for nodes
        // flagged as having children.
        for (const QString& child : items.at(tree.text(node))) {
            Node* c = tree.addChild(node, child);
            tree.setHasChildren(c, items.count(child) > 0);
        }
    };
    for (const QString& top : QStringList{"Top", "Leaf", "Other"})
        tree.setHasChildren(tree.addRoot(top), items.count(top) > 0);

    tree.expandAll(expanding);
    // F1 and F2 are created during the pass and still visited by it, in tree order. Nodes without
    // the flag, such as L1 and Leaf, cause no call.
    QCOMPARE(calls, (QStringList{"Top", "F1", "F2", "Other"}));
    QCOMPARE(dumpTree(tree), QStringLiteral("Top(F1(L2,F2(L3)),L1),Leaf,Other+"));

    calls.clear();
    tree.setExpandingHandler(expanding);
    tree.expandAll();
    // The stored handler is called for filled folders as well; the count of 8 shows that nothing
    // was added twice.
    QCOMPARE(calls, (QStringList{"Top", "F1", "F2", "Other"}));
    QCOMPARE(tree.count(), 8);
}

void TestCheckTreeModel::viewFetchesChildren()
{
    CheckTreeModel tree;
    QAbstractItemModelTester tester(&tree);
    Node* folder = tree.addRoot(QStringLiteral("Folder"));
    Node* leaf = tree.addRoot(QStringLiteral("Leaf"));
    tree.setHasChildren(folder, true);
    // The flag alone makes the folder expandable, before any child exists.
    QVERIFY(tree.hasChildren(tree.indexOf(folder)));
    QVERIFY(!tree.hasChildren(tree.indexOf(leaf)));
    QVERIFY(!tree.canFetchMore(tree.indexOf(folder))); // no handler yet

    int fetched = 0;
    tree.setExpandingHandler([&](Node* node) {
        ++fetched;
        tree.addChild(node, QStringLiteral("A"));
        tree.addChild(node, QStringLiteral("B"));
    });
    QVERIFY(tree.canFetchMore(tree.indexOf(folder)));
    QVERIFY(!tree.canFetchMore(tree.indexOf(leaf)));
    tree.fetchMore(tree.indexOf(folder));
    QVERIFY(!tree.canFetchMore(tree.indexOf(folder)));
    // This handler has no guard of its own, so a second call to it would give four children
    // instead of two.
    tree.fetchMore(tree.indexOf(folder));
    QCOMPARE(fetched, 1);
    QCOMPARE(tree.rowCount(tree.indexOf(folder)), 2);
    QCOMPARE(dumpTree(tree), QStringLiteral("Folder(A,B),Leaf"));
}

void TestCheckTreeModel::suspendedUpdates()
{
    CheckTreeModel tree;
    QAbstractItemModelTester tester(&tree);
    buildTree(tree, QStringLiteral("A(B,C),D"));
    // The spies are attached after the tree is built, so they count only what follows.
    QSignalSpy resets(&tree, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&tree, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&tree, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&tree, &QAbstractItemModel::dataChanged);
    QSignalSpy selection(&tree, &CheckTreeModel::selectedNodeChanged);

    tree.beginUpdate();
    tree.beginUpdate();
    // Only the outer beginUpdate() resets the model; the inner one just nests, and the second
    // reset waits for the matching outer endUpdate().
    QCOMPARE(resets.count(), 1);
    QCOMPARE(tree.rowCount(), 0);
    QVERIFY(!tree.index(0, 0).isValid());
    QVERIFY(!tree.indexOf(tree.nodeAt(0)).isValid());
    tree.addChild(tree.nodeAt(1), QStringLiteral("E"));
    // With E added under B the order is A, B, E, C, D, so node 3 is C.
    tree.deleteNode(tree.nodeAt(3));
    // Finds D despite the lower case and, with false as the last argument, deletes it.
    FindAndMarkNode(tree, QStringLiteral("d"), false);
    tree.userToggle(tree.nodeAt(1));
    tree.endUpdate();
    QCOMPARE(resets.count(), 1);
    QCOMPARE(tree.rowCount(), 0);
    tree.endUpdate();

    QCOMPARE(resets.count(), 2);
    // The closing reset stands for all the changes, so no signal for single rows may be sent as
    // well.
    QCOMPARE(inserted.count() + removed.count() + changed.count(), 0);
    QCOMPARE(dumpTree(tree), QStringLiteral("A*(B*(E*))"));
    QCOMPARE(tree.rowCount(), 1);
    QCOMPARE(tree.rowCount(tree.index(0, 0)), 1);
    QCOMPARE(selection.count(), 1); // announced once, when the view can use the index
    const QModelIndex selected = selection.at(0).at(0).value<QModelIndex>();
    QCOMPARE(selected.data().toString(), QStringLiteral("B"));
    QCOMPARE(tree.nodeFromIndex(selected), tree.selectedNode());
}

// No walk may recurse along the depth: a chain of 100,000 folders is built, filled lazily, copied,
// ticked, searched, pruned, cleared and destroyed.
void TestCheckTreeModel::deepNesting()
{
    const int depth = 100000;
    CheckTreeModel tree;
    Node* n = tree.addRoot(QStringLiteral("0"));
    for (int i = 1; i < depth; ++i)
        n = tree.addChild(n, QString::number(i));
    QCOMPARE(tree.count(), depth);
    QCOMPARE(tree.text(tree.nodeAt(depth - 1)), QString::number(depth - 1));
    QCOMPARE(tree.level(tree.nodeAt(depth - 1)), depth - 1);

    tree.userToggle(tree.firstNode());
    QVERIFY(tree.isTicked(tree.nodeAt(depth - 1)));
    // Each ancestor loses its only ticked child in turn, so the change must climb the whole chain
    // to the root.
    tree.userToggle(tree.nodeAt(depth - 1));
    QVERIFY(!tree.isTicked(tree.firstNode()));

    CheckTreeModel lazy;
    lazy.setHasChildren(lazy.addRoot(QStringLiteral("0")), true);
    lazy.expandAll([&](Node* node) {
        const int next = lazy.text(node).toInt() + 1;
        // Each call adds one child for the same pass to visit. Node 99998 adds 99999 without the
        // flag, which ends the chain at 100,000 nodes.
        lazy.setHasChildren(lazy.addChild(node, QString::number(next)), next < depth - 1);
    });
    QCOMPARE(lazy.count(), depth);

    // With true the found node is ticked along with its ancestors, here up to the root.
    QVERIFY(FindAndMarkNode(lazy, QString::number(depth - 1), true));
    QVERIFY(lazy.isTicked(lazy.firstNode()));

    QVERIFY(FindAndMarkNode(tree, QString::number(depth / 2), false));
    // Deleting node 50000 takes all below it, leaving 0 to 49999, the last of which must no longer
    // claim children.
    QCOMPARE(tree.count(), depth / 2);
    QVERIFY(!tree.hasChildren(tree.nodeAt(depth / 2 - 1)));
    lazy.clear();
    QCOMPARE(lazy.count(), 0);
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestCheckTreeModel)
#include "TestCheckTreeModel.moc"
