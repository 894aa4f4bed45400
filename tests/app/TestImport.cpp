/*
 * Imports bookmark files into the main window and checks that the database rows, the folder tree
 * and the link grid agree afterwards. Helpers build bookmark HTML and read those three results
 * back as plain lists, while a fixture writes the HTML to a file and passes its path to the
 * window's file handler. Where repeated URLs bring up the review dialog, an answering object,
 * which has to exist before the import starts, replies to it and records what was offered. Further
 * cases cover repeated imports, unreadable, doubtful and very deep files, and a database without
 * its table.
 */
#include "AppTestSupport.h"

#include "app/MessageBox.h"
#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "app/Tfrmdup.h"
#include "views/CheckTreeModel.h"
#include "views/LinkGridModel.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTreeView>

namespace {

// One row of the store with its fields kept as text, so ids are compared as strings such as "10".
// The type field holds the folder path, with backslashes between the names.
struct StoredRow
{
    QString id, type, name, url;
    bool operator==(const StoredRow& o) const
    {
        return id == o.id && type == o.type && name == o.name && url == o.url;
    }
};

// Reads the query to its end in the order StmtSelectAll delivers. Nothing is sorted here, so
// comparing the list checks the order of the rows too.
QList<StoredRow> storedRows(TDataModule1& store)
{
    QList<StoredRow> rows;
    SqliteQuery& q = store.StmtSelectAll();
    for (; !q.eof(); q.next())
        rows.append({q.fieldByName(QStringLiteral("id")), q.fieldByName(QStringLiteral("type")),
                     q.fieldByName(QStringLiteral("name")), q.fieldByName(QStringLiteral("url"))});
    return rows;
}

// The folder tree as "level text" lines in tree order.
QStringList treeLines(CheckTreeModel& tree)
{
    QStringList lines;
    for (int i = 0; i < tree.count(); ++i) {
        CheckTreeModel::Node* node = tree.nodeAt(i);
        // The level and one blank come first, as in "2 In B". duplicateReview cuts this prefix off
        // again and counts on its being two characters long.
        lines << QString::number(tree.level(node)) + QLatin1Char(' ') + tree.text(node);
    }
    return lines;
}

QStringList gridColumn(LinkGridModel& grid, int col)
{
    QStringList cells;
    // Row 0 is the header, so the result has one entry fewer than gridRowCount.
    for (int r = 1; r < grid.gridRowCount(); ++r)
        cells << grid.cell(col, r);
    return cells;
}

// Wraps the body in the header and outer list of a browser export. The declared UTF-8 matches the
// encoding that ImportFixture::write uses.
QString bookmarkFile(const QString& body)
{
    return QStringLiteral("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                          "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
                          "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n") +
           body + QStringLiteral("</DL><p>\n");
}

// Gives every link a URL of its own, so these links do not bring up the duplicate review. A count
// of 2 with the prefix a makes the titles "a 0" and "a 1", and the URLs end in the same numbers.
QString links(int count, const QString& prefix)
{
    QString body;
    for (int i = 0; i < count; ++i)
        body += QStringLiteral("<DT><A HREF=\"http://%1.example/%2\">%1 %2</A>\n").arg(prefix).arg(i);
    return body;
}

// Answers the duplicate dialog: the rows it offered, then the answer.
struct DialogAnswer
{
    // Counts all dialogs answered, while caption and offered describe just the latest one.
    int shown = 0;
    QString caption;
    QList<DuplicateGridModel::Row> offered;
    std::function<int(Tfrmdup&)> decide;

    // Installs the answer for the dialog class as a whole, so a second object alive at the same
    // time would replace the first one's answer. The callback holds a pointer to this object,
    // which therefore must stay where it is while in use.
    explicit DialogAnswer(std::function<int(Tfrmdup&)> answer) : decide(std::move(answer))
    {
        Tfrmdup::setAutoAnswer([this](Tfrmdup& dialog) {
            ++shown;
            offered.clear();
            for (int r = 1; r < dialog.grid().gridRowCount(); ++r)
                offered << dialog.grid().row(r);
            caption = dialog.windowTitle();
            // The rows are recorded before decide runs, so offered shows the ticks as the dialog
            // set them and not as the test changed them.
            return decide(dialog);
        });
    }
    // Removes the callback, which would otherwise keep a pointer to a destroyed object.
    ~DialogAnswer() { Tfrmdup::setAutoAnswer({}); }
};

// Imports made through one fixture share its window and store, which lets a case see what a second
// file does to the results of the first.
struct ImportFixture : AppFixture
{
    TfrmMain window{store.get()};

    QString write(const QString& name, const QString& html)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        // QVERIFY is no choice here, because on failure it returns without a value and this
        // function must give back a path.
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the fixture");
        file.write(html.toUtf8());
        // The file is closed as it goes out of scope, so its content is complete on disk before
        // import opens it.
        return path;
    }
    void import(const QString& path)
    {
        QuorvaneApplication::runHandler([&] { window.TFfile({path}); });
    }
    // A second call overwrites the same in.html, so consecutive imports differ in content but not
    // in path.
    void importHtml(const QString& html) { import(write(QStringLiteral("in.html"), html)); }
};

} // namespace

class TestImport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void foldersBecomeRowsWithTheirPaths();
    void countsShowInStatusAndLabel();
    void duplicateReview_data();
    void duplicateReview();
    void reviewDeletesTheTickedLinkNotTheLastWithItsTitle();
    void noDialogWithoutRepeatedUrls();
    void secondImportNumbersOn();
    void unreadableFileThenGoodFile();
    void fileWithoutBookmarks();
    void doubtfulFileWarnsAfterTheImport_data();
    void doubtfulFileWarnsAfterTheImport();
    void smallerFileAfterLargerOne();
    void realExportsImport_data();
    void realExportsImport();
    void deepNestingImports();
    void missingTableStopsAtFirstStatement();
};

void TestImport::foldersBecomeRowsWithTheirPaths()
{
    ImportFixture fx;
    DialogAnswer dialog([](Tfrmdup&) { return int(QDialog::Rejected); });
    fx.importHtml(bookmarkFile(QStringLiteral(
        "<DT><A HREF=\"http://top/\">Top</A>\n"
        "<DT><H3>A</H3>\n<DL><p>\n"
        "  <DT><H3>B</H3>\n<DL><p>\n    <DT><A HREF=\"http://ab/\">In B</A>\n  </DL><p>\n"
        "  <DT><A HREF=\"http://slash/\">x\\y</A>\n"
        "  <DT><H3></H3>\n<DL><p>\n    <DT><A HREF=\"http://untitled-inner/\">U</A>\n  </DL><p>\n"
        "  <DT><H3>Empty</H3>\n<DL><p>\n</DL><p>\n"
        "  <HR>\n"
        "</DL><p>\n"
        "<DT><H3></H3>\n<DL><p>\n  <DT><A HREF=\"http://untitled-top/\">V</A>\n</DL><p>\n")));
    QCOMPARE(fx.errorCount, 0);
    const QList<StoredRow> expected = {
        {"0", "", "Top", "http://top/"},
        {"1", "A\\B", "In B", "http://ab/"},
        {"2", "A\\x", "y", "http://slash/"},
        {"3", "A\\", "U", "http://untitled-inner/"},
        {"4", "A", "Empty", ""},
        {"5", "A", "----- seperator -----", ""},
        {"6", "", "V", "http://untitled-top/"},
    };
    QCOMPARE(storedRows(*fx.store), expected);
    // The tree keeps titles whole, so x\y is one node here while the store and the grid show y. Of
    // the eleven nodes, the four folders with children have no row, which leaves the seven rows
    // above.
    QCOMPARE(treeLines(fx.window.folderTree()),
             QStringList({"0 Top", "0 A", "1 B", "2 In B", "1 x\\y", "1 ", "2 U", "1 Empty",
                          "1 ----- seperator -----", "0 ", "1 V"}));
    // Empty folder and separator share the empty URL, but rows without a URL are not duplicates.
    LinkGridModel& grid = fx.window.linkGrid();
    QCOMPARE(grid.gridRowCount(), 8);
    QCOMPARE(gridColumn(grid, 3),
             QStringList({"Top", "In B", "y", "U", "Empty", "----- seperator -----", "V"}));
    for (int r = 1; r < grid.gridRowCount(); ++r) {
        QVERIFY(grid.hasCheckBox(r));
        QVERIFY(!grid.isChecked(r));
        QCOMPARE(grid.rowId(r), qint64(r - 1));
    }
    // isVisibleTo asks whether the widget would show if the window did, so the window itself need
    // not be on screen.
    QVERIFY(fx.window.rCheckTreeView1->isVisibleTo(&fx.window));
    QVERIFY(!fx.window.pb1->isVisibleTo(&fx.window));
}

void TestImport::countsShowInStatusAndLabel()
{
    ImportFixture fx;
    fx.importHtml(bookmarkFile(links(3, QStringLiteral("a"))));
    QCOMPARE(fx.window.RzStatusPane1->text(), QString::fromUtf8(" 已解析 3 个书签"));
    QCOMPARE(fx.window.Label3->text(), QStringLiteral("3"));
}

void TestImport::duplicateReview_data()
{
    // Chooses what the test's callback does with the dialog. The value "ok" changes no tick and
    // accepts the dialog's own proposal.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("remainingTitles");
    // Titles: same URL for b1, b2, b3; two separators share the empty URL and stay.
    QTest::newRow("OK deletes all but the first of each URL")
        << "ok" << QStringList({"a", "b1", "----- seperator -----", "----- seperator -----"});
    QTest::newRow("do not delete") << "cancel"
                                   << QStringList({"a", "b3", "b1", "----- seperator -----", "b2",
                                                   "----- seperator -----"});
    QTest::newRow("untick all then OK")
        << "untick" << QStringList({"a", "b3", "b1", "----- seperator -----", "b2", "----- seperator -----"});
    // Ticking b1 as well removes the last link to that URL, so none of the three remains.
    QTest::newRow("tick the first of a group too")
        << "tickall" << QStringList({"a", "----- seperator -----", "----- seperator -----"});
}

void TestImport::duplicateReview()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, remainingTitles);
    ImportFixture fx;
    DialogAnswer dialog([&](Tfrmdup& d) {
        if (answer == QLatin1String("cancel"))
            return int(QDialog::Rejected);
        // For "ok" neither condition in the loop holds, so the proposed ticks are accepted as they
        // are.
        for (int r = 1; r < d.grid().gridRowCount(); ++r) {
            if (answer == QLatin1String("untick"))
                d.grid().setChecked(r, false);
            if (answer == QLatin1String("tickall"))
                d.grid().setChecked(r, true);
        }
        return int(QDialog::Accepted);
    });
    // The file lists b3, b1, b2, so its order differs from the title order. The dialog sorts them
    // to b1, b2, b3 and leaves b1 unticked; accepting that removes b3, although it came first in
    // the file.
    fx.importHtml(bookmarkFile(QStringLiteral("<DT><A HREF=\"http://a/\">a</A>\n"
                                              "<DT><A HREF=\"http://b/\">b3</A>\n"
                                              "<DT><A HREF=\"http://b/\">b1</A>\n<HR>\n"
                                              "<DT><A HREF=\"http://b/\">b2</A>\n<HR>\n")));
    QCOMPARE(dialog.shown, 1);
    QCOMPARE(dialog.caption, QString::fromUtf8("重复项列表"));
    // Rows by URL, then title, the first of each URL unticked; the separators are not offered.
    QStringList offered;
    for (const auto& row : dialog.offered)
        offered << row.name + (row.checked ? QStringLiteral("+") : QStringLiteral("-"));
    QCOMPARE(offered, QStringList({"b1-", "b2+", "b3+"}));
    QCOMPARE(gridColumn(fx.window.linkGrid(), 3), remainingTitles);
    QStringList storedTitles;
    for (const StoredRow& row : storedRows(*fx.store))
        storedTitles << row.name;
    QCOMPARE(storedTitles, remainingTitles);
    QStringList treeTitles;
    // All nodes are at level 0 here, so dropping two characters removes exactly the level and the
    // blank.
    for (const QString& line : treeLines(fx.window.folderTree()))
        treeTitles << line.mid(2);
    QCOMPARE(treeTitles, remainingTitles);
    // The label counts rows and not just links: after "ok" it shows 4, two of which are
    // separators.
    QCOMPARE(fx.window.Label3->text(), QString::number(remainingTitles.size()));
}

void TestImport::reviewDeletesTheTickedLinkNotTheLastWithItsTitle()
{
    // The duplicate "Home" comes first; a live "Home" with another URL and a folder called
    // "Home" come later in the tree. Only the duplicate may go.
    ImportFixture fx;
    // Accepts the ticks as proposed. Alpha sorts before Home among the two links with the same
    // URL, so Alpha is kept and that Home is the one to go.
    DialogAnswer dialog([](Tfrmdup&) { return int(QDialog::Accepted); });
    fx.importHtml(bookmarkFile(
        QStringLiteral("<DT><A HREF=\"http://same/\">Alpha</A>\n"
                       "<DT><A HREF=\"http://same/\">Home</A>\n"
                       "<DT><A HREF=\"http://live/\">home</A>\n"
                       "<DT><H3>Home</H3>\n<DL><p>\n<DT><A HREF=\"http://inner/\">Inner</A>\n</DL><p>\n")));
    QCOMPARE(dialog.shown, 1);
    QCOMPARE(treeLines(fx.window.folderTree()), QStringList({"0 Alpha", "0 home", "0 Home", "1 Inner"}));
    // The folder Home has a child and so no row of its own, which makes three grid rows for four
    // tree nodes.
    QCOMPARE(gridColumn(fx.window.linkGrid(), 3), QStringList({"Alpha", "home", "Inner"}));
}

void TestImport::noDialogWithoutRepeatedUrls()
{
    ImportFixture fx;
    DialogAnswer dialog([](Tfrmdup&) { return int(QDialog::Accepted); });
    fx.importHtml(bookmarkFile(links(5, QStringLiteral("u")) + QStringLiteral("<HR>\n")));
    QCOMPARE(dialog.shown, 0);
    // Five links, one separator and the header make 7. The second file below also gives 7, from
    // two links, two separators, two empty folders and the header, and not from rows left over.
    QCOMPARE(fx.window.linkGrid().gridRowCount(), 7);
    // Separators and empty folders share the empty URL, and still nothing is offered.
    fx.importHtml(bookmarkFile(links(2, QStringLiteral("v")) +
                               QStringLiteral("<HR>\n<DT><H3>E1</H3>\n<DL><p>\n</DL><p>\n<HR>\n"
                                              "<DT><H3>E2</H3>\n<DL><p>\n</DL><p>\n")));
    QCOMPARE(dialog.shown, 0);
    QCOMPARE(fx.window.linkGrid().gridRowCount(), 7);
}

void TestImport::secondImportNumbersOn()
{
    ImportFixture fx;
    fx.importHtml(bookmarkFile(links(10, QStringLiteral("a"))));
    QCOMPARE(storedRows(*fx.store).constLast().id, QStringLiteral("9"));
    fx.importHtml(bookmarkFile(links(10, QStringLiteral("b"))));
    const QList<StoredRow> rows = storedRows(*fx.store);
    QCOMPARE(rows.size(), 10);
    // The new rows replace the old ones, yet the numbering goes on: after ids 0 to 9, the next ten
    // links get 10 to 19. An id therefore cannot be worked out from a grid row; row 1 now holds id
    // 10.
    QCOMPARE(rows.constFirst().id, QStringLiteral("10"));
    QCOMPARE(rows.constLast().id, QStringLiteral("19"));
    QCOMPARE(fx.window.linkGrid().rowId(1), qint64(10));
}

void TestImport::unreadableFileThenGoodFile()
{
    ImportFixture fx;
    fx.importHtml(bookmarkFile(links(4, QStringLiteral("a"))));
    const QList<StoredRow> before = storedRows(*fx.store);
    const QString missing = fx.dir.filePath(QStringLiteral("missing.html"));
    fx.import(missing);
    QCOMPARE(fx.errorCount, 1);
    QVERIFY(fx.errorText.startsWith(QStringLiteral("无法打开文件“") + missing + QStringLiteral("”：")));
    // The session stays as it was (TestDataSafety covers every part of it).
    QVERIFY(storedRows(*fx.store) == before);
    QCOMPARE(fx.window.folderTree().count(), 4);
    QVERIFY(fx.window.rCheckTreeView1->isVisibleTo(&fx.window));
    QCOMPARE(fx.window.Label3->text(), QStringLiteral("4"));
    // The busy state must be over after a failure just as after a success.
    QVERIFY(!fx.window.isBusy());

    fx.importHtml(bookmarkFile(links(2, QStringLiteral("b"))));
    // The error count runs on through the whole case, so an unchanged 1 means that the second
    // import raised no error.
    QCOMPARE(fx.errorCount, 1);
    QCOMPARE(fx.window.folderTree().count(), 2);
    QVERIFY(fx.window.rCheckTreeView1->isVisibleTo(&fx.window));
    QCOMPARE(fx.window.linkGrid().gridRowCount(), 3);
}

void TestImport::fileWithoutBookmarks()
{
    ImportFixture fx;
    fx.importHtml(bookmarkFile(links(3, QStringLiteral("a"))));
    fx.importHtml(QStringLiteral("<html><body>not a bookmark file</body></html>"));
    QCOMPARE(fx.errorCount, 0);
    // A missing file leaves the session alone, but a readable file without bookmarks replaces it:
    // the three earlier links are gone and just the header row is left.
    QCOMPARE(fx.window.linkGrid().gridRowCount(), 1);
    QCOMPARE(fx.window.Label3->text(), QStringLiteral("0"));
    QCOMPARE(fx.window.RzStatusPane1->text(), QString::fromUtf8(" 已解析 0 个书签"));
    // It is said, not loaded as 0 links without a word.
    QCOMPARE(fx.infoCount, 1);
    QVERIFY2(fx.infoText.endsWith(
                 QStringLiteral("文件中没有任何书签（链接或文件夹），它可能不是浏览器导出的书签文件")),
             qPrintable(fx.infoText));
}

void TestImport::doubtfulFileWarnsAfterTheImport_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("links");       // listed when the warning shows
    QTest::addColumn<QString>("warning"); // empty: none
    const QByteArray head =
        "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><A HREF=\"http://a.example/\">A</A>\n";
    QTest::newRow("a whole file") << head + "</DL><p>\n" << 1 << QString();
    // The second link's tag never ends, so that link is not listed and the count stays at 1.
    QTest::newRow("cut off inside a tag")
        << head + "<DT><A HREF=\"http://b.example/\" ADD_DAT" << 1
        << "文件在第 4 行第 5 列开始的标记中结束，可能被截断了，最后的书签可能缺失";
    QTest::newRow("cut off inside an attribute value")
        << head + "<DT><A HREF=\"http://b.exa" << 1
        << "文件在第 4 行第 5 列开始的标记的属性值中结束，可能被截断了，最后的书签可能缺失";
    QTest::newRow("cut off inside a comment")
        << head + "<!-- <DT><A HREF=\"http://b.example/\">B</A>" << 1
        << "文件在第 4 行第 1 列开始的注释中结束，可能被截断了，后面的书签可能缺失";
    // Here the link's own tag is complete, so the link counts, which makes two, even though its
    // title breaks off.
    QTest::newRow("cut off inside a title")
        << head + "<DT><A HREF=\"http://b.example/\">Be" << 2
        << "文件在第 4 行第 5 列开始的书签的标题中结束，可能被截断了，这个标题可能不完整";
    // C3 starts a two-byte UTF-8 sequence, but 28 is a plain bracket and cannot continue it, so C3
    // is invalid and the bracket is not. FF never occurs in UTF-8. Those are the 2 bytes in the
    // message, which speaks of a declared charset because this row has a META line.
    QTest::newRow("invalid bytes in declared UTF-8")
        << "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n" + head +
               "<DT><A HREF=\"http://b.example/\">B\xC3\x28\xFF</A>\n</DL>\n"
        << 2 << "文件中有 2 个字节不符合它声明的字符集，已被替换为“\uFFFD”";
}

void TestImport::doubtfulFileWarnsAfterTheImport()
{
    QFETCH(QByteArray, content);
    QFETCH(int, links);
    QFETCH(QString, warning);
    ImportFixture fx;
    const QString path = fx.dir.filePath(QStringLiteral("doubtful.html"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QStringList shown;
    // Stays at -1 if no message appears, a value that no count of links can have.
    int listedWhenShown = -1;
    // The callback runs at the moment the message would show, so the grid size it notes is what is
    // listed by then, less the header row.
    MessageBox::setAutoAnswer([&](MessageBox::Kind kind, const QString& text) {
        shown << QStringLiteral("%1 %2").arg(int(kind)).arg(text);
        listedWhenShown = fx.window.linkGrid().gridRowCount() - 1;
    });
    fx.import(path);
    if (warning.isEmpty()) {
        QCOMPARE(shown, QStringList());
        return;
    }
    // Path and warning go in through one arg call, so a percent sign and digit inside the path are
    // not taken for a placeholder. The kind in front makes the comparison fail for a message of
    // another kind.
    QCOMPARE(shown, QStringList{QStringLiteral("%1 “%2”已导入，但有可疑之处：\n%3")
                                    .arg(int(MessageBox::Warning))
                                    .arg(QDir::toNativeSeparators(path), warning)});
    // After the import: its links are listed by then.
    QCOMPARE(listedWhenShown, links);
}

void TestImport::smallerFileAfterLargerOne()
{
    ImportFixture fx;
    fx.importHtml(bookmarkFile(links(120, QStringLiteral("a"))));
    QCOMPARE(fx.window.linkGrid().gridRowCount(), 121);
    fx.importHtml(bookmarkFile(links(30, QStringLiteral("b"))));
    QCOMPARE(fx.window.linkGrid().gridRowCount(), 31);
    // Titles count from 0, so row 30, the last one, holds "b 29".
    QCOMPARE(fx.window.linkGrid().cell(3, 30), QStringLiteral("b 29"));
}

void TestImport::realExportsImport_data()
{
    QTest::addColumn<QString>("file");
    // A value of -1 states no exact number; the case then checks just that tree, store and grid
    // agree with each other.
    QTest::addColumn<int>("leaves");
    // Nodes without children (links, separators, empty folders) of each export.
    QTest::newRow("chrome nested") << "chrome_small_nested.html" << -1;
    QTest::newRow("firefox nested with descriptions") << "firefox_nested_tags_dd.html" << -1;
    QTest::newRow("ie11 with byte order mark") << "ie11_nested_bom_folded.html" << -1;
    QTest::newRow("10,000 flat links") << "large_flat_10000_links.html" << 10000;
    QTest::newRow("not a bookmark file") << "mozilla_migration_invalid_not_bookmarks.html" << 0;
}

void TestImport::realExportsImport()
{
    QFETCH(QString, file);
    QFETCH(int, leaves);
    ImportFixture fx;
    // Rejecting the review keeps repeated links, so the counts below are those of the whole file.
    DialogAnswer dialog([](Tfrmdup&) { return int(QDialog::Rejected); });
    fx.import(QStringLiteral(QV_TEST_DATA_DIR "/bookmarks/") + file);
    QCOMPARE(fx.errorCount, 0);
    CheckTreeModel& tree = fx.window.folderTree();
    int withoutChildren = 0;
    for (int i = 0; i < tree.count(); ++i)
        withoutChildren += tree.childCount(tree.nodeAt(i)) == 0 ? 1 : 0;
    if (leaves >= 0)
        QCOMPARE(withoutChildren, leaves);
    // One store row and one grid row per node without children, in tree order.
    const QList<StoredRow> rows = storedRows(*fx.store);
    QCOMPARE(rows.size(), withoutChildren);
    QCOMPARE(fx.window.linkGrid().gridRowCount() - 1, withoutChildren);
    // Advances for childless nodes only, so it follows the store rows while i follows the tree.
    // The size check above keeps rows.at within range.
    int row = 0;
    for (int i = 0; i < tree.count(); ++i) {
        CheckTreeModel::Node* node = tree.nodeAt(i);
        if (tree.childCount(node) > 0)
            continue;
        QCOMPARE(tree.id(node), rows.at(row).id.toLongLong());
        ++row;
    }
}

void TestImport::deepNestingImports()
{
    // Deep enough that code calling itself once per folder would need 100000 nested calls, which
    // can exhaust the stack.
    constexpr int Depth = 100000;
    QString body;
    // A level takes 32 characters, 23 to open and 9 to close, so 40 leaves room for the rest and
    // spares the string from being reallocated as it grows.
    body.reserve(Depth * 40);
    for (int i = 0; i < Depth; ++i)
        body += QStringLiteral("<DT><H3>f</H3>\n<DL><p>\n");
    body += QStringLiteral("<DT><A HREF=\"http://deep/\">deep</A>\n");
    for (int i = 0; i < Depth; ++i)
        body += QStringLiteral("</DL><p>\n");
    ImportFixture fx;
    fx.importHtml(bookmarkFile(body));
    QCOMPARE(fx.errorCount, 0);
    // One node for each folder and one for the link at the bottom. Only that link has no children,
    // hence the single stored row below.
    QCOMPARE(fx.window.folderTree().count(), Depth + 1);
    const QList<StoredRow> rows = storedRows(*fx.store);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.constFirst().name, QStringLiteral("deep"));
    // The path has one letter per folder and a backslash between neighbours: 100000 + 99999 =
    // 199999 characters.
    QCOMPARE(rows.constFirst().type.size(), 2 * Depth - 1);
}

void TestImport::missingTableStopsAtFirstStatement()
{
    // With false the store has no favorites table, as the error text checked below shows.
    AppFixture fx(false);
    TfrmMain window(fx.store.get());
    QuorvaneApplication::runHandler(
        [&] { window.TFfile({QStringLiteral(QV_TEST_DATA_DIR "/bookmarks/chrome_small_nested.html")}); });
    // One error for the whole file: the import ends at the first failing statement and does not go
    // on to raise one per bookmark.
    QCOMPARE(fx.errorCount, 1);
    QVERIFY2(fx.errorText.contains(QStringLiteral("no such table: favorites")), qPrintable(fx.errorText));
    QVERIFY(fx.errorText.endsWith(QLatin1Char('.')));
    QCOMPARE(window.folderTree().count(), 0);
    QVERIFY(!window.isBusy());
}

int main(int argc, char** argv)
{
    // Has to come before app, since Qt reads the attribute while the application object is built.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QuorvaneApplication app(argc, argv);
    TestImport test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestImport.moc"
