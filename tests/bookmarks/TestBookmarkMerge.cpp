/*
 * Checks how several bookmark files combine into one tree. Each data row gives the files as HTML
 * fragments, which are parsed separately, merged from left to right into the first parser's tree
 * and compared, as an indented text dump, with the expected outcome. The first tree is the one
 * that grows, so the order of the files decides which folder's name and attributes survive and
 * where new items land. A separate test builds its trees directly, without the parser, to reach an
 * extreme depth.
 */
#include "bookmarks/BookmarkMerge.h"
#include "bookmarks/TBookMarkParser.h"

#include "TreeDump.h"

#include <QBuffer>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// Adds the document header and the outer list around the fragment, so that a row spells out only
// its items. The parser itself is returned because the callers reach the tree through it and need
// it alive for as long as they use that tree.
std::unique_ptr<TBookMarkParser> parsed(const QString& items)
{
    auto parser = std::make_unique<TBookMarkParser>();
    QBuffer buffer;
    buffer.setData("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n" + items.toUtf8() + "</DL><p>\n");
    buffer.open(QIODevice::ReadOnly);
    parser->ParseBookMarkDevice(buffer);
    return parser;
}

// The files' items merged in order into the first one's tree.
QString merged(const QStringList& files, bool withAttributes)
{
    // Every file is parsed before the first merge, and all parsers live until the dump is made,
    // since both the target and the source trees are reached through them.
    std::vector<std::unique_ptr<TBookMarkParser>> parsers;
    for (const QString& file : files)
        parsers.push_back(parsed(file));
    // Starts at 1 because file 0 is the target. With a single file the loop does not run and the
    // dump shows the plain parse. The list must not be empty, as front() needs an element; each
    // row names at least one file.
    for (size_t i = 1; i < parsers.size(); ++i)
        BookmarkMerge::mergeInto(parsers.front()->mutableTree(), parsers[i]->tree());
    return dumpTree(parsers.front()->tree(), withAttributes);
}

} // namespace

class TestBookmarkMerge : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void mergesInOrder_data();
    void mergesInOrder();
    void deepNestingMergesWithoutRecursion();
};

void TestBookmarkMerge::mergesInOrder_data()
{
    QTest::addColumn<QStringList>("files");
    // Off for the rows that are about structure, which keeps their expected text short; on only
    // where the attributes themselves are compared.
    QTest::addColumn<bool>("withAttributes");
    QTest::addColumn<QString>("expected");

    // Folders match by their whole path, not by name alone. The third file's top-level B finds no
    // B at the top, so it becomes a new folder holding z, while its A/B matches the nested one and
    // b3 joins b1 and b2 there. New items go to the end of the folder they belong to: a2, the
    // separator and C follow the B that A already had. The third file's empty A/C matches the
    // existing C and adds nothing.
    QTest::newRow("same paths merged, order kept")
        << QStringList{"<DT><H3>A</H3><DL><p><DT><A HREF=\"http://a1/\">a1</A>"
                       "<DT><H3>B</H3><DL><p><DT><A HREF=\"http://b1/\">b1</A></DL><p></DL><p>"
                       "<DT><A HREF=\"http://x/\">x</A>",
                       "<DT><H3>A</H3><DL><p><DT><A HREF=\"http://a2/\">a2</A><HR>"
                       "<DT><H3>B</H3><DL><p><DT><A HREF=\"http://b2/\">b2</A></DL><p>"
                       "<DT><H3>C</H3><DL><p><DT><A HREF=\"http://c2/\">c2</A></DL><p></DL><p>"
                       "<DT><A HREF=\"http://y/\">y</A>",
                       "<DT><H3>B</H3><DL><p><DT><A HREF=\"http://z/\">z</A></DL><p>"
                       "<DT><H3>A</H3><DL><p><DT><H3>B</H3><DL><p><DT><A HREF=\"http://b3/\">b3</A></DL><p>"
                       "<DT><H3>C</H3><DL><p></DL><p></DL><p>"}
        << false
        << "F A\n  U a1 <http://a1/>\n  F B\n    U b1 <http://b1/>\n    U b2 <http://b2/>\n"
           "    U b3 <http://b3/>\n  U a2 <http://a2/>\n  S ----- seperator -----\n  F C\n"
           "    U c2 <http://c2/>\nU x <http://x/>\nU y <http://y/>\nF B\n  U z <http://z/>";
    // Firefox keeps its menu at the top with the toolbar and the other bookmarks after it;
    // Chromium starts with its bar and lists the other bookmarks at the top.
    QTest::newRow("roots merged whatever their names")
        << QStringList{"<DT><A HREF=\"http://m1/\">m1</A>"
                       "<DT><H3 PERSONAL_TOOLBAR_FOLDER=\"true\">Bookmarks Toolbar</H3><DL><p>"
                       "<DT><A HREF=\"http://t1/\">t1</A></DL><p>"
                       "<DT><H3 UNFILED_BOOKMARKS_FOLDER=\"true\">Other Bookmarks</H3><DL><p>"
                       "<DT><A HREF=\"http://o1/\">o1</A></DL><p>",
                       "<DT><H3 PERSONAL_TOOLBAR_FOLDER=\"true\">Bookmarks bar</H3><DL><p>"
                       "<DT><A HREF=\"http://t2/\">t2</A></DL><p>"
                       "<DT><A HREF=\"http://m2/\">m2</A>",
                       "<DT><H3 PERSONAL_TOOLBAR_FOLDER=\"TRUE\">书签栏</H3><DL><p>"
                       "<DT><A HREF=\"http://t3/\">t3</A></DL><p>"
                       "<DT><H3 UNFILED_BOOKMARKS_FOLDER=\"true\">其他书签</H3><DL><p>"
                       "<DT><A HREF=\"http://o3/\">o3</A></DL><p>"}
        << false
        << "U m1 <http://m1/>\nU m2 <http://m2/>\nF Bookmarks Toolbar\n  U t1 <http://t1/>\n"
           "  U t2 <http://t2/>\n  U t3 <http://t3/>\nF Other Bookmarks\n  U o1 <http://o1/>\n"
           "  U o3 <http://o3/>";
    // In the second file Bar stands before y, yet y comes out ahead of it: the toolbar folder is
    // new to the first tree and is placed after the ordinary items. The third file's toolbar
    // folder then matches by its mark, so u joins t and the name stays Bar, not Toolbar.
    QTest::newRow("a root the first lacks comes last")
        << QStringList{"<DT><A HREF=\"http://x/\">x</A>",
                       "<DT><H3 PERSONAL_TOOLBAR_FOLDER=\"true\">Bar</H3><DL><p>"
                       "<DT><A HREF=\"http://t/\">t</A></DL><p>"
                       "<DT><A HREF=\"http://y/\">y</A>",
                       "<DT><H3 PERSONAL_TOOLBAR_FOLDER=\"true\">Toolbar</H3><DL><p>"
                       "<DT><A HREF=\"http://u/\">u</A></DL><p>"}
        << false << "U x <http://x/>\nU y <http://y/>\nF Bar\n  U t <http://t/>\n  U u <http://u/>";
    // Only a marked folder is the mobile root; one merely called so is a folder of the menu, and
    // a folder named like a root is not that root.
    QTest::newRow("mobile only when marked")
        << QStringList{"<DT><H3 MOBILE_BOOKMARKS_FOLDER=\"true\">Mobile</H3><DL><p>"
                       "<DT><A HREF=\"http://a/\">a</A></DL><p>"
                       "<DT><H3>Bar</H3><DL><p></DL><p>",
                       "<DT><H3>Mobile</H3><DL><p><DT><A HREF=\"http://c/\">c</A></DL><p>"
                       "<DT><H3 MOBILE_BOOKMARKS_FOLDER=\"true\">Mobile bookmarks</H3><DL><p>"
                       "<DT><A HREF=\"http://b/\">b</A></DL><p>"
                       "<DT><H3 PERSONAL_TOOLBAR_FOLDER=\"true\">Bar</H3><DL><p></DL><p>"}
        << false
        << "F Mobile\n  U a <http://a/>\n  U b <http://b/>\nF Bar\nF Mobile\n  U c <http://c/>\nF Bar";
    // The first file's tree is never changed within itself: its two folders of one name stay
    // two, and the next file's go into the first of them.
    QTest::newRow("first file's folders stay apart")
        << QStringList{"<DT><H3>A</H3><DL><p><DT><A HREF=\"http://a/\">a</A></DL><p>"
                       "<DT><H3>A</H3><DL><p><DT><A HREF=\"http://b/\">b</A></DL><p>",
                       "<DT><H3>A</H3><DL><p><DT><A HREF=\"http://c/\">c</A></DL><p>"
                       "<DT><H3>a</H3><DL><p><DT><A HREF=\"http://d/\">d</A></DL><p>"}
        << false
        << "F A\n  U a <http://a/>\n  U c <http://c/>\nF A\n  U b <http://b/>\nF a\n  U d <http://d/>";
    // The first file's folder keeps its own attributes; whatever comes from the others keeps
    // every attribute and description it had.
    QTest::newRow("attributes kept")
        << QStringList{"<DT><H3 ADD_DATE=\"1\" FOLDED>A</H3><DL><p></DL><p>",
                       "<DT><H3 ADD_DATE=\"2\" LAST_MODIFIED=\"3\">A</H3><DL><p>"
                       "<DT><A HREF=\"http://a/\" ADD_DATE=\"4\" ICON=\"data:x\" SHORTCUTURL=\"k\">a</A>"
                       "<DD>about a</DL><p>"
                       "<DT><H3 FOLDED ADD_DATE=\"5\" Custom=\"c\">B</H3><DL><p></DL><p>"}
        << true
        << "F A +folded [ADD_DATE=\"1\" FOLDED]\n"
           "  U a <http://a/> {about a} [HREF=\"http://a/\" ADD_DATE=\"4\" ICON=\"data:x\" "
           "SHORTCUTURL=\"k\"]\n"
           "F B +folded [FOLDED ADD_DATE=\"5\" Custom=\"c\"]";
    // With nothing to merge, even two folders of the same name in one file must both stay, the
    // empty one included.
    QTest::newRow("one file unchanged")
        << QStringList{"<DT><H3>A</H3><DL><p><DT><A HREF=\"http://a/\">a</A></DL><p>"
                       "<DT><H3>A</H3><DL><p></DL><p>"}
        << false << "F A\n  U a <http://a/>\nF A";
}

void TestBookmarkMerge::mergesInOrder()
{
    QFETCH(QStringList, files);
    QFETCH(bool, withAttributes);
    QFETCH(QString, expected);
    // The dump is compared as a whole, so a wrong order or nesting fails the row just as a lost or
    // doubled item does.
    QCOMPARE(merged(files, withAttributes), expected);
}

void TestBookmarkMerge::deepNestingMergesWithoutRecursion()
{
    // Two chains of the same folders, far deeper than a stack of calls per level would survive.
    constexpr int Depth = 200000;
    BookMarkTree trees[2];
    for (BookMarkTree& tree : trees) {
        TBookmark* parent = nullptr;
        for (int level = 0; level < Depth; ++level) {
            // A null parent puts the first folder at the top level; each later one goes inside the
            // folder before it, so the folders take levels 0 to Depth - 1.
            parent = tree.insertLastChild(parent);
            parent->BookMarkType = btFolder;
            parent->Name = QStringLiteral("f");
        }
        // The link sits under the deepest folder, at level Depth, so the merge has to match all
        // 200000 folders before it can place the second tree's link.
        tree.insertLastChild(parent)->BookMarkType = btUrl;
    }
    // Each tree holds 200001 items. The second tree's folders all match those of the first, so
    // only its link is added, which gives 200002. The two links are alike, with no name or address
    // set, and both must still be kept.
    BookmarkMerge::mergeInto(trees[0], trees[1]);
    // One chain of folders with both links at its end.
    QCOMPARE(trees[0].count(), Depth + 2);
    int atTheEnd = 0;
    // The condition counts as 1 or 0, so the sum is the number of links at level Depth. The item
    // count alone would not show a link that was attached at the wrong level.
    trees[0].forEachItem(
        [&](const TBookmark* item, int level) { atTheEnd += level == Depth && item->BookMarkType == btUrl; });
    QCOMPARE(atTheEnd, 2);
}

QTEST_GUILESS_MAIN(TestBookmarkMerge)
#include "TestBookmarkMerge.moc"
