/*
 * Tests the search for a tree node by title or id, followed by ticking the match together with its
 * ancestors or deleting it with its subtree. Trees are built from short text shapes and dumped
 * back to text, so one string comparison covers structure, ticks and child flags. The table-driven
 * tests pin single rules on small trees. The randomized test applies the same operations to two
 * trees and expects them to stay equal, both with and without a surrounding update bracket.
 */
#include "TreeText.h"
#include "views/TreeOps.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QtTest>

using TreeText::buildTree;
using TreeText::dumpTree;
using Node = CheckTreeModel::Node;

// Qt Test runs the private slots as tests, except those ending in _data, which it calls first to
// fill the table for the slot of the same name.
class TestTreeOps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findAndMark_data();
    void findAndMark();
    void findAndMarkById();
    void findAndMarkMatchesBackwardScan_data();
    void findAndMarkMatchesBackwardScan();
};

void TestTreeOps::findAndMark_data()
{
    // The rows below stream their values in this column order, and QFETCH looks columns up by
    // name, so names, types and order must change together.
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("mark");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("expected");
    // Text of the selected node after the call; empty when nothing was found or the match was
    // deleted.
    QTest::addColumn<QString>("selected");

    const QString nested = QStringLiteral("A(B(C(D)),E)");
    // C, B and A get ticks; D below the match and E beside its branch stay clear.
    QTest::newRow("mark ticks the node and its ancestors, not its children")
        << nested << "C" << true << true << "A*(B*(C*(D)),E)"
        << "C";
    QTest::newRow("mark leaves unrelated ticks alone") << "A(B,C*),D*"
                                                       << "B" << true << true << "A*(B*,C*),D*"
                                                       << "B";
    QTest::newRow("delete removes the subtree") << nested << "B" << false << true << "A(E)"
                                                << "";
    // The pre-order is X, T, Y, T, so the second T matches and the ancestor ticked is Y, not X.
    QTest::newRow("mark: the last match in tree order wins") << "X(T),Y(T)"
                                                             << "T" << true << true << "X(T),Y*(T*)"
                                                             << "T";
    QTest::newRow("delete: the last match in tree order wins") << "X(T,U),Y(T,U)"
                                                               << "T" << false << true << "X(T,U),Y(U)"
                                                               << "";
    // The dump writes "+" only for a node without children, so a flag left on Y would show as
    // "Y+". X keeps its T and therefore prints no "+" either way.
    QTest::newRow("delete: a parent losing its last child has no children, flag included")
        << "X+(T),Y+(T)"
        << "T" << false << true << "X(T),Y"
        << "";
    QTest::newRow("a later folder of that title wins over an earlier link")
        << "Work(Mail),Mail(Sub(Leaf))"
        << "mail" << false << true << "Work(Mail)"
        << "";
    // The last column holds the stored spelling, not the one searched for.
    QTest::newRow("ASCII letters fold both ways") << "abc,x"
                                                  << "ABC" << true << true << "abc*,x"
                                                  << "abc";
    QTest::newRow("ASCII letters fold, upper-case node") << "x,ABC"
                                                         << "abc" << true << true << "x,ABC*"
                                                         << "ABC";
    QTest::newRow("accented letters do not fold") << "é,x"
                                                  << "É" << true << false << "é,x"
                                                  << "";
    // The title is a capital alpha, which looks like a Latin A but is a different character.
    QTest::newRow("Greek letters do not fold") << "α"
                                               << "Α" << false << false << "α"
                                               << "";
    QTest::newRow("nothing but letters folds") << "a-b"
                                               << "A_B" << false << false << "a-b"
                                               << "";
    // The title is tried against a longer and a shorter text, so neither direction of prefix may
    // match.
    QTest::newRow("a prefix is not a match") << "Title,Tit"
                                             << "Titl" << true << false << "Title,Tit"
                                             << "";
    QTest::newRow("empty title matches an untitled node") << "A(,B)"
                                                          << "" << false << true << "A(B)"
                                                          << "";
    QTest::newRow("empty tree") << ""
                                << "A" << true << false << ""
                                << "";
}

void TestTreeOps::findAndMark()
{
    QFETCH(QString, tree);
    QFETCH(QString, title);
    QFETCH(bool, mark);
    QFETCH(bool, found);
    QFETCH(QString, expected);
    QFETCH(QString, selected);

    CheckTreeModel model;
    // Attached before the tree is built, so the insertions are checked as well as the operation
    // under test.
    QAbstractItemModelTester tester(&model);
    buildTree(model, tree);
    QCOMPARE(FindAndMarkNode(model, title, mark), found);
    QCOMPARE(dumpTree(model), expected);
    QCOMPARE(model.text(model.selectedNode()), selected);
}

void TestTreeOps::findAndMarkById()
{
    CheckTreeModel model;
    buildTree(model, QStringLiteral("A(B(C)),D"));
    model.setId(TreeText::findByText(model, "C"), 7);
    model.setId(TreeText::findByText(model, "D"), 8);
    QVERIFY(FindAndMarkNodeById(model, 7, true));
    QCOMPARE(dumpTree(model), QStringLiteral("A*(B*(C*)),D"));
    QVERIFY(FindAndMarkNodeById(model, 8, false));
    // The id went away with its node, so the same call now finds nothing.
    QVERIFY(!FindAndMarkNodeById(model, 8, false));
    QCOMPARE(dumpTree(model), QStringLiteral("A*(B*(C*))"));
}

// The indexed lookup must always take the node a backward scan over the pre-order takes, through
// any mix of finds, deletes, appends and suspended updates. The reference tree is searched by that
// scan; both trees get the same operations and must stay identical.
void TestTreeOps::findAndMarkMatchesBackwardScan_data()
{
    QTest::addColumn<bool>("suspended");
    QTest::newRow("signals on") << false;
    QTest::newRow("updates suspended") << true;
}

void TestTreeOps::findAndMarkMatchesBackwardScan()
{
    QFETCH(bool, suspended);
    // Under ASCII folding a/A, b/B and ab/Ab are the same title while é and É stay apart, so
    // lookups often meet several candidates.
    const QStringList titles{"a", "A", "b", "B", "é", "É", "ab", "Ab", ""};
    // The fixed seed repeats the same sequence of operations on every run.
    QRandomGenerator rng(4711);
    CheckTreeModel indexed, scanned;
    QAbstractItemModelTester tester(&indexed);
    if (suspended) {
        indexed.beginUpdate();
        scanned.beginUpdate();
    }
    auto backwardScan = [&](const QString& title) -> Node* {
        for (int i = scanned.count() - 1; i >= 0; --i)
            if (CheckTreeModel::titlesMatch(scanned.text(scanned.nodeAt(i)), title))
                return scanned.nodeAt(i);
        return nullptr;
    };
    for (int step = 0; step < 3000; ++step) {
        const QString title = titles[rng.bounded(int(titles.size()))];
        const int op = rng.bounded(10);
        // Values 0 to 5 add a node, 6 and 7 mark, 8 and 9 delete. Below five nodes every step
        // adds.
        if (op < 6 || indexed.count() < 5) {
            const int n = indexed.count();
            const int at = n ? rng.bounded(n + 1) : n; // n: a new top-level node
            if (at == n) {
                indexed.addRoot(title);
                scanned.addRoot(title);
            } else {
                indexed.addChild(indexed.nodeAt(at), title);
                scanned.addChild(scanned.nodeAt(at), title);
            }
        } else {
            const bool mark = op < 8;
            Node* expected = backwardScan(title);
            // Node pointers can't be compared across the two trees, so the match is remembered by
            // its pre-order position, taken before anything changes; -1 means no match.
            const int expectedIndex = [&] {
                for (int i = 0; i < scanned.count(); ++i)
                    if (scanned.nodeAt(i) == expected)
                        return i;
                return -1;
            }();
            // Read before the call below, which may delete this node. An untitled match and no
            // match both compare as empty here; the found result on the next check tells them
            // apart.
            Node* got = indexed.lastNodeWithTitle(title);
            QCOMPARE(got ? indexed.text(got) : QString(), expected ? scanned.text(expected) : QString());
            QCOMPARE(FindAndMarkNode(indexed, title, mark), expected != nullptr);
            // Replays on the reference tree, step by step, what the call did to the indexed one.
            if (expected) {
                scanned.setSelectedNode(expected);
                scanned.setTicked(expected, true);
                if (mark)
                    scanned.tickAncestors(expected);
                else
                    scanned.deleteNode(expected);
            }
            // Marking moves no nodes, so the remembered position still holds. After a delete it
            // would not, and the expected pointer must not be used.
            if (mark && expected)
                QCOMPARE(indexed.nodeAt(expectedIndex), indexed.selectedNode());
        }
        // Whole trees are compared every 50 steps, counts after every step. With updates
        // suspended, these reads happen before endUpdate().
        if (step % 50 == 0)
            QCOMPARE(dumpTree(indexed), dumpTree(scanned));
        QCOMPARE(indexed.count(), scanned.count());
    }
    if (suspended) {
        indexed.endUpdate();
        scanned.endUpdate();
    }
    QCOMPARE(dumpTree(indexed), dumpTree(scanned));
    // Fails if deletes kept the tree so small that the comparisons proved little.
    QVERIFY(indexed.count() > 100);
}

// A removal as the delete button runs it: every ticked title is marked in a fresh copy and deleted
// from the original; pruning the copy leaves the marked set.
QTEST_GUILESS_MAIN(TestTreeOps)
#include "TestTreeOps.moc"
