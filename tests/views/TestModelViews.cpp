#include "TreeText.h"
#include "views/LinkGridModel.h"
#include "views/TreeOps.h"

#include <QAbstractItemModelTester>
#include <QTableView>
#include <QTreeView>
#include <QtTest>

using Node = CheckTreeModel::Node;

// The models under the views the window uses. While updates are suspended the window keeps
// processing events, so the views repaint and must never reach a row or node that is gone.
class TestModelViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void treeViewWhileNodesComeAndGo();
    void treeViewFetchesOnExpand();
    void tableViewWhileRowsComeAndGo();
    void longTextsReachTheViewsCut_data();
    void longTextsReachTheViewsCut();
};

void TestModelViews::treeViewWhileNodesComeAndGo()
{
    CheckTreeModel tree;
    QAbstractItemModelTester tester(&tree);
    TreeText::buildTree(tree, QStringLiteral("A(B(C,D),E),F(G),H"));
    QTreeView view;
    view.setModel(&tree);
    connect(&tree, &CheckTreeModel::selectedNodeChanged, &view,
            [&](const QModelIndex& index) { view.setCurrentIndex(index); });
    view.expandAll();
    tree.setSelectedNode(TreeText::findByText(tree, "D"));
    QCOMPARE(view.currentIndex().data().toString(), QStringLiteral("D"));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    tree.beginUpdate();
    view.grab();
    QVERIFY(FindAndMarkNode(tree, QStringLiteral("b"), false)); // the selected node goes with B
    QVERIFY(FindAndMarkNode(tree, QStringLiteral("g"), true));
    for (int i = 0; i < 50; ++i)
        tree.addChild(TreeText::findByText(tree, "E"), QString::number(i));
    view.grab();
    QCoreApplication::processEvents();
    tree.endUpdate();

    QCOMPARE(view.currentIndex().data().toString(), QStringLiteral("G"));
    view.expandAll();
    view.grab();
    QCOMPARE(tree.rowCount(), 3);
    QCOMPARE(tree.rowCount(tree.indexOf(TreeText::findByText(tree, "E"))), 50);
    QCOMPARE(tree.indexOf(TreeText::findByText(tree, "F")).data(Qt::CheckStateRole).toInt(),
             int(Qt::Checked));

    // A click on a box through the view's model interface ticks the subtree.
    const QModelIndex a = tree.index(0, 0);
    QVERIFY(view.model()->setData(a, Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(TreeText::dumpTree(tree).left(9), QStringLiteral("A*(E*(0*,"));
    QCOMPARE(view.currentIndex(), a);
}

void TestModelViews::treeViewFetchesOnExpand()
{
    CheckTreeModel tree; // no model tester here: it would fetch by itself
    tree.setExpandingHandler([&](Node* node) {
        for (const QString& name : {QStringLiteral("x"), QStringLiteral("y")})
            tree.setHasChildren(tree.addChild(node, name), name == QLatin1String("y"));
    });
    tree.setHasChildren(tree.addRoot(QStringLiteral("Folder")), true);
    QTreeView view;
    view.setModel(&tree);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(tree.count(), 1);
    view.expand(tree.index(0, 0));
    view.grab();
    QCOMPARE(tree.count(), 3);
    QCOMPARE(TreeText::dumpTree(tree), QStringLiteral("Folder(x,y+)"));
}

void TestModelViews::tableViewWhileRowsComeAndGo()
{
    LinkGridModel grid;
    QAbstractItemModelTester tester(&grid);
    QTableView view;
    view.setModel(&grid);
    view.resize(600, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.scrollToBottom();
    view.setCurrentIndex(grid.index(2498, 3));

    grid.beginUpdate();
    grid.clearDataCells();
    grid.setGridRowCount(1);
    for (int i = 0; i < 30; ++i) {
        grid.appendListedRow(QStringLiteral("dir"), QStringLiteral("t%1").arg(i), QStringLiteral("u"), i);
        view.grab(); // the view still believes in 2,499 rows
    }
    for (int row = grid.gridRowCount() - 1; row >= 1; row -= 3)
        grid.removeGridRow(row);
    view.grab();
    QCoreApplication::processEvents();
    grid.endUpdate();

    view.grab();
    QCOMPARE(view.model()->rowCount(), 20);
    QCOMPARE(grid.index(19, 3).data().toString(), QStringLiteral("t28"));
    view.scrollToBottom();
    view.grab();

    // The check run writes marks cell by cell while the view shows them.
    grid.setCell(5, 1, QStringLiteral("√"));
    grid.setFontColor(5, 1, 0x008000);
    grid.setCheckBox(1, true);
    view.grab();
    QVERIFY(grid.headerClicked(3));
    QCOMPARE(grid.cell(3, 1), QStringLiteral("t0"));
    QVERIFY(grid.headerClicked(3));
    QCOMPARE(grid.cell(3, 1), QStringLiteral("t9")); // text order: t9 after t28
    view.grab();
}

void TestModelViews::longTextsReachTheViewsCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    const QString emoji = QStringLiteral("\U0001F600"); // a surrogate pair
    QTest::newRow("short") << QStringLiteral("标题") << QStringLiteral("标题");
    QTest::newRow("exactly at the limit") << QString(2000, 'a') << QString(2000, 'a');
    QTest::newRow("one over the limit") << QString(2001, 'b') << QString(1999, 'b') + QChar(0x2026);
    QTest::newRow("five megabytes") << QString(5 * 1000 * 1000, 'c') << QString(1999, 'c') + QChar(0x2026);
    QTest::newRow("pair across the cut")
        << QString(1998, 'd') + emoji + QString(10, 'e') << QString(1998, 'd') + QChar(0x2026);
}

void TestModelViews::longTextsReachTheViewsCut()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);

    LinkGridModel grid;
    grid.setGridRowCount(1);
    grid.appendListedRow(text, text, text, 0);
    CheckTreeModel tree;
    Node* node = tree.addRoot(text);
    for (int col = 2; col <= 4; ++col)
        QCOMPARE(grid.index(0, col).data().toString(), shown);
    QCOMPARE(tree.indexOf(node).data().toString(), shown);

    // The views draw and size their columns from the cut text, while the data stays whole:
    // what is stored, written, copied and matched by title.
    QTableView table;
    table.setModel(&grid);
    table.resizeColumnsToContents();
    table.grab();
    QTreeView view;
    view.setModel(&tree);
    view.resizeColumnToContents(0);
    view.grab();
    QCOMPARE(grid.cell(3, 1), text);
    QCOMPARE(grid.copyRange(3, 1, 3, 1), text);
    QCOMPARE(tree.text(node), text);
}

QTEST_MAIN(TestModelViews)
#include "TestModelViews.moc"
