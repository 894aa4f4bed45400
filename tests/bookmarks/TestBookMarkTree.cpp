/*
 * Checks the bookmark tree by building it through insertLastChild and insertAfter, from a handful
 * of items to very long and very deep trees, then reading it back through the navigation calls,
 * the count and a text dump. The tests hold plain item pointers and never delete them; the tree
 * does the cleaning up, in clear or in its destructor. Each test has its own tree, so their order
 * does not matter.
 */
#include "bookmarks/BookMarkTree.h"

#include "TreeDump.h"

#include <QTest>

class TestBookMarkTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void insertions();
    void nullArguments();
    void itemsStayValidWhileGrowing();
    void deepNestingClearsWithoutRecursion();
};

namespace {
TBookmark* named(TBookmark* item, const char* name)
{
    item->Name = QLatin1String(name);
    return item;
}
} // namespace

void TestBookMarkTree::insertions()
{
    BookMarkTree tree;
    TBookmark* a = named(tree.insertLastChild(nullptr), "a");
    TBookmark* c = named(tree.insertAfter(a), "c");
    named(tree.insertAfter(a), "b"); // between a and c
    named(tree.insertLastChild(a), "a1");
    TBookmark* a2 = named(tree.insertLastChild(a), "a2");
    named(tree.insertAfter(a2), "a3"); // after the last child: stays under a
    // A null sibling stands for the end of the top level, so d lands after c and not before a.
    named(tree.insertAfter(nullptr), "d");
    named(tree.insertLastChild(nullptr), "e");

    QCOMPARE(dumpTree(tree), QStringLiteral("? a\n  ? a1\n  ? a2\n  ? a3\n? b\n? c\n? d\n? e"));
    QCOMPARE(tree.count(), 8);
    QCOMPARE(tree.parent(a2), a);
    QCOMPARE(tree.parent(a), nullptr);
    QVERIFY(tree.hasChildren(a));
    QVERIFY(!tree.hasChildren(c));
    QCOMPARE(tree.level(a2), 1);
    QCOMPARE(tree.lastChild(a)->Name, QStringLiteral("a3"));
    QCOMPARE(tree.previousSibling(c)->Name, QStringLiteral("b"));

    // This ninth item is added only after the count and the dump were compared, because it would
    // change both.
    const TBookmark* fresh = tree.insertLastChild(c);
    QCOMPARE(fresh->BookMarkType, btUnknown);
    QVERIFY(!fresh->Folded);
    QVERIFY(fresh->Name.isEmpty() && fresh->URL.isEmpty() && fresh->AddDate().isEmpty() &&
            fresh->Attributes.isEmpty());

    tree.clear();
    QCOMPARE(tree.count(), 0);
    QCOMPARE(tree.firstItem(), nullptr);
    QCOMPARE(dumpTree(tree), QString());
    named(tree.insertAfter(nullptr), "again");
    QCOMPARE(dumpTree(tree), QStringLiteral("? again"));
}

void TestBookMarkTree::nullArguments()
{
    BookMarkTree tree;
    QCOMPARE(tree.parent(nullptr), nullptr);
    QCOMPARE(tree.nextSibling(nullptr), nullptr);
    QCOMPARE(tree.firstChild(nullptr), nullptr);
    QVERIFY(!tree.hasChildren(nullptr));
    QCOMPARE(tree.firstItem(), nullptr);
}

// Items live in chunks; handing out more items must never move the earlier ones.
void TestBookMarkTree::itemsStayValidWhileGrowing()
{
    BookMarkTree tree;
    std::vector<TBookmark*> items;
    TBookmark* last = nullptr;
    for (int i = 0; i < 20000; ++i) {
        // In the first round last is null, which starts the top level; each later item follows the
        // one before.
        last = tree.insertAfter(last);
        last->URL = QString::number(i);
        items.push_back(last);
    }
    QCOMPARE(tree.count(), 20000);
    for (int i = 0; i < 20000; i += 997)
        QCOMPARE(items[size_t(i)]->URL, QString::number(i));
    int walked = 0;
    for (const TBookmark* it = tree.firstItem(); it; it = tree.nextSibling(it))
        QCOMPARE(it, items[size_t(walked++)]);
    // The loop compares only the items it reaches, so a sibling chain that ended early would pass
    // without this.
    QCOMPARE(walked, 20000);
}

void TestBookMarkTree::deepNestingClearsWithoutRecursion()
{
    auto tree = std::make_unique<BookMarkTree>();
    // Round 0 takes the deep tree down through clear; round 1 fills the same tree again and leaves
    // its items for the destructor.
    for (int round = 0; round < 2; ++round) {
        TBookmark* item = nullptr;
        for (int i = 0; i < 100000; ++i) {
            item = tree->insertLastChild(item);
            item->Name = QStringLiteral("folder");
        }
        QCOMPARE(tree->count(), 100000);
        // Top-level items are at level 0, so the last of 100000 nested items is at 99999.
        QCOMPARE(tree->level(item), 99999);
        if (round == 0)
            tree->clear();
    }
    tree.reset(); // destruction of a deep tree
}

QTEST_APPLESS_MAIN(TestBookMarkTree)
#include "TestBookMarkTree.moc"
