/*
 * Checks the grid model without a filter: its starting state, cell roles, listing, sorting,
 * clipboard text, row storage and signals. The grid calls count the caption row as row 0, so data
 * starts at grid row 1, while the Qt model counts data rows from 0; grid row r is therefore model
 * row r - 1 throughout. Tests write through the grid calls and read back through both sides. Where
 * a QAbstractItemModelTester is attached, it also checks that the signals sent agree with what the
 * model then reports, so a wrong row count or a missing begin/end pair fails even without a
 * comparison of its own.
 */
#include "LinkGridFixtures.h"
#include "views/LinkGridModel.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

using LinkGridFixtures::fillClipboardFixture;

namespace {

// Every non-empty data cell as "col,row=text", in row order.
QString filledCells(const LinkGridModel& grid)
{
    // Text alone counts here: ticks, colours and ids do not appear in the result. The scan starts
    // at row 1, so captions are left out and a grid without data text gives an empty string.
    QStringList out;
    for (int row = 1; row < grid.gridRowCount(); ++row)
        for (int col = 0; col < LinkGridModel::ColumnCount; ++col)
            if (!grid.cell(col, row).isEmpty())
                out << QStringLiteral("%1,%2=%3").arg(col).arg(row).arg(grid.cell(col, row));
    return out.join(QLatin1Char(' '));
}

} // namespace

// QtTest runs the private slots, and feeds a slot from the one of the same name ending in _data,
// once per table row. Each test builds its own grid, so none depends on what another left behind.
class TestLinkGridModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initialGrid();
    void alignment_data();
    void alignment();
    void cellReadout_data();
    void cellReadout();
    void rolesAndClicks();
    void listingAndClearing();
    void sort_data();
    void sort();
    void noSortWithoutTwoDataRows_data();
    void noSortWithoutTwoDataRows();
    void headerClickReverses();
    void copy_data();
    void copy();
    void cut();
    void paste_data();
    void paste();
    void copyPasteRoundTrip();
    void removingRowsMatchesReference();
    void suspendedUpdates();
    void signalsWhenNotSuspended();
};

void TestLinkGridModel::initialGrid()
{
    LinkGridModel grid;
    QAbstractItemModelTester tester(&grid);
    // The grid count includes the caption row, hence 2500 there and 2499 for the Qt model.
    QCOMPARE(grid.gridRowCount(), 2500);
    QCOMPARE(grid.rowCount(), 2499);
    QCOMPARE(grid.columnCount(), 8);
    const QStringList headers{"", "选择", "文件夹", "名称", "网址", "检测1", "检测2", "检测3"};
    for (int col = 0; col < 8; ++col) {
        QCOMPARE(grid.headerData(col, Qt::Horizontal).toString(), headers[col]);
        QCOMPARE(grid.cell(col, 0), headers[col]);
    }
    // First, middle and last data row. A missing box is a state of its own, not an unticked one:
    // the check state role then gives an invalid value, and the cell cannot be ticked.
    for (const int row : {1, 1250, 2499}) {
        QVERIFY(!grid.hasCheckBox(row));
        QVERIFY(!grid.index(row - 1, 1).data(Qt::CheckStateRole).isValid());
        QVERIFY(!(grid.flags(grid.index(row - 1, 1)) & Qt::ItemIsUserCheckable));
    }
    QCOMPARE(filledCells(grid), QString());
}

void TestLinkGridModel::alignment_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("expected");
    const int left = int(Qt::AlignLeft | Qt::AlignVCenter);
    const int centre = int(Qt::AlignHCenter | Qt::AlignVCenter);
    // Column 7 is left-aligned although its neighbours 5 and 6 are centred, so the three attempt
    // columns cannot share one rule. The caption of a column must line up the same way as its
    // cells.
    const int expected[8] = {left, centre, left, left, left, centre, centre, left};
    for (int col = 0; col < 8; ++col)
        QTest::addRow("column %d", col) << col << expected[col];
}

void TestLinkGridModel::alignment()
{
    QFETCH(int, col);
    QFETCH(int, expected);
    LinkGridModel grid;
    QCOMPARE(grid.index(0, col).data(Qt::TextAlignmentRole).toInt(), expected);
    QCOMPARE(grid.headerData(col, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), expected);
}

void TestLinkGridModel::cellReadout_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");
    // The readout adds one to the column but prints the row as it is, since the caption row
    // already takes number 0: column 3, row 0 reads as row 0, column 4.
    QTest::newRow("header cell of the title column") << 3 << 0 << "行: 0   列:4";
    QTest::newRow("fixed column of the header") << 0 << 0 << "行: 0   列:1";
    QTest::newRow("selection box of data row 12") << 1 << 12 << "行: 12   列:2";
}

void TestLinkGridModel::cellReadout()
{
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(QString, expected);
    QCOMPARE(LinkGridModel::cellReadout(col, row), expected);
}

void TestLinkGridModel::rolesAndClicks()
{
    LinkGridModel grid;
    QAbstractItemModelTester tester(&grid);
    grid.setGridRowCount(3);
    // A plain index can be held through this part because no row is inserted, removed or moved
    // before its last use. Model row 0 is grid row 1.
    const QModelIndex box = grid.index(0, 1);

    QVERIFY(!grid.setData(box, Qt::Checked, Qt::CheckStateRole)); // no box yet
    QVERIFY(!grid.isChecked(1));
    // Setting a tick state, even to unticked, is what gives the row its box. Only then does a
    // click through setData succeed; the same call was refused two steps earlier.
    grid.setCheckBox(1, false);
    QVERIFY(grid.flags(box) & Qt::ItemIsUserCheckable);
    QVERIFY(!(grid.flags(box) & Qt::ItemIsEditable));
    QVERIFY(grid.setData(box, Qt::Checked, Qt::CheckStateRole));
    QVERIFY(grid.isChecked(1));
    QCOMPARE(box.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // The view may change nothing but boxes: the title column refuses a check state, and it
    // refuses edited text as well, so text gets in only through the grid calls.
    QVERIFY(!grid.setData(grid.index(0, 3), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(!grid.setData(grid.index(0, 3), QStringLiteral("typed"), Qt::EditRole));
    grid.removeCheckBox(1);
    QVERIFY(!grid.isChecked(1));

    // Colours hold red in the lowest byte and blue in the highest of three, the reverse of Qt's
    // usual order. 0x00ff00 + 0x40 is 0x00ff40: blue 0, green 0xff, red 0x40. Handing the number
    // to QColor unchanged would swap red and blue.
    grid.setFontColor(5, 1, 0x00ff00 + 0x40); // red 0x40, green 0xff
    QCOMPARE(grid.index(0, 5).data(Qt::ForegroundRole).value<QColor>(), QColor(0x40, 0xff, 0x00));
    grid.setFontColor(5, 1, 0xff0000); // blue
    QCOMPARE(grid.index(0, 5).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 0xff));
    QCOMPARE(grid.fontColor(5, 1), 0xff0000u);
    // Zero means no colour of its own rather than black, so the role gives nothing and the view
    // falls back to its normal text colour.
    grid.setFontColor(5, 1, 0);
    QVERIFY(!grid.index(0, 5).data(Qt::ForegroundRole).isValid());

    // -1 stands both for a row without an id and for an id that no row has.
    QCOMPARE(grid.rowId(2), qint64(-1));
    grid.setRowId(2, 42);
    QCOMPARE(grid.index(1, 4).data(LinkGridModel::RowIdRole).toLongLong(), 42LL);
    QCOMPARE(grid.rowOfId(42), 2);
    QCOMPARE(grid.rowOfId(43), -1);
}

void TestLinkGridModel::listingAndClearing()
{
    LinkGridModel grid;
    QAbstractItemModelTester tester(&grid);
    // Leaves only the caption row, because appended rows go after the existing ones; with the
    // default size the first would land behind 2499 empty rows.
    grid.setGridRowCount(1);
    for (int i = 0; i < 3; ++i)
        grid.appendListedRow(QStringLiteral("F\\G"), QStringLiteral("name%1").arg(i),
                             QStringLiteral("u%1").arg(i), 10 + i);
    QCOMPARE(grid.gridRowCount(), 4);
    QCOMPARE(filledCells(grid), QStringLiteral("2,1=F\\G 3,1=name0 4,1=u0 2,2=F\\G 3,2=name1 4,2=u1 "
                                               "2,3=F\\G 3,3=name2 4,3=u2"));
    QVERIFY(grid.hasCheckBox(3) && !grid.isChecked(3));
    QCOMPARE(grid.rowOfId(12), 3);
    // Removing the row of id 10 moves ids 11 and 12 up to rows 1 and 2, so the lookup by id must
    // follow. The row appended next repeats id 11 in row 3, and the lookup must still answer 1.
    grid.removeGridRow(1);
    QCOMPARE(grid.rowOfId(12), 2);
    grid.appendListedRow(QString(), QStringLiteral("dup"), QString(), 11);
    QCOMPARE(grid.rowOfId(11), 1); // the topmost row of a repeated id

    for (int row = 1; row < grid.gridRowCount(); ++row) {
        grid.setCell(5, row, QStringLiteral("√"));
        grid.setFontColor(5, row, 0x008000);
        grid.setCell(7, row, QStringLiteral("×"));
    }
    grid.setCheckBox(2, true);
    // Empties text and colour of the attempt columns only. Titles, ticks and the captions above
    // those columns have to survive.
    grid.clearAttemptColumns();
    QCOMPARE(grid.cell(5, 1) + grid.cell(7, 3), QString());
    QCOMPARE(grid.fontColor(5, 1), 0u);
    QCOMPARE(grid.cell(3, 1), QStringLiteral("name1"));
    QVERIFY(grid.isChecked(2));
    QCOMPARE(grid.cell(5, 0), QStringLiteral("检测1"));

    // Clearing keeps the number of rows but drops their text, boxes and ids, so an old id must no
    // longer be found. The captions stay.
    grid.clearDataCells();
    QCOMPARE(grid.gridRowCount(), 4);
    QCOMPARE(filledCells(grid), QString());
    QVERIFY(!grid.hasCheckBox(2));
    QCOMPARE(grid.rowId(1), qint64(-1));
    QCOMPARE(grid.rowOfId(11), -1);
    QCOMPARE(grid.cell(3, 0), QStringLiteral("名称"));
}

void TestLinkGridModel::sort_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QList<int>>("expected"); // original positions, top to bottom

    // The expected list names starting positions from top to bottom. Ascending gives -2.5, 9, 10,
    // 100, which stood at 3, 1, 0, 2; compared as text, 10 and 100 would come before 9.
    const QStringList numbers{"10", "9", "100", "-2.5"};
    QTest::newRow("numbers compare as numbers") << numbers << true << QList<int>{3, 1, 0, 2};
    QTest::newRow("numbers descending") << numbers << false << QList<int>{2, 0, 1, 3};
    const QStringList gaps{"b", "", "a", ""};
    QTest::newRow("empty cells last, ascending") << gaps << true << QList<int>{2, 0, 1, 3};
    // Descending is not the ascending result read backwards: the empty cells stay at the bottom,
    // and in their old order, 1 before 3.
    QTest::newRow("empty cells last, descending") << gaps << false << QList<int>{0, 2, 1, 3};
    const QStringList mixed{"b", "2", "a", "10", ""};
    QTest::newRow("numbers before text, ascending") << mixed << true << QList<int>{1, 3, 2, 0, 4};
    QTest::newRow("text before numbers, descending") << mixed << false << QList<int>{0, 2, 3, 1, 4};
    const QStringList cased{"b", "A", "a", "B"};
    QTest::newRow("text ignores case and keeps the order of equals")
        << cased << true << QList<int>{1, 2, 0, 3};
    // A stable descending sort gives b, B, A, a, or 0, 3, 1, 2. Sorting ascending and reversing
    // the outcome would give 3, 0, 2, 1 and turn equal titles around.
    QTest::newRow("equals keep their order descending too") << cased << false << QList<int>{0, 3, 1, 2};
    QTest::newRow("equal numbers keep their order")
        << QStringList{"1", "1.0", "01"} << false << QList<int>{0, 1, 2};
    QTest::newRow("numbers inside text by their value")
        << QStringList{"第10章", "item 10", "第2章", "Item 2", "item 1"} << true << QList<int>{2, 0, 4, 3, 1};
    // In Chinese order Chinese comes before Latin letters.
    QTest::newRow("Chinese by its reading, descending too")
        << QStringList{"中国", "北京", "阿里", "Zebra", "apple"} << false << QList<int>{3, 4, 0, 1, 2};
    // Only "2" counts as a number here, so it leads. The rest sort as text, where the digits
    // inside count by value: "0x10" starts with 0 and precedes "1,000", then come "inf" and "nan".
    QTest::newRow("only plain decimal numbers are numbers")
        << QStringList{"nan", "1,000", "2", "0x10", "inf"} << true << QList<int>{2, 3, 1, 4, 0};
}

void TestLinkGridModel::sort()
{
    QFETCH(QStringList, values);
    QFETCH(bool, ascending);
    QFETCH(QList<int>, expected);

    LinkGridModel grid;
    // Pins the text order to Chinese, so the expected positions do not depend on the locale of the
    // machine running the test.
    grid.setSortLocale(QLocale(QLocale::Chinese, QLocale::China));
    QAbstractItemModelTester tester(&grid);
    grid.setGridRowCount(int(values.size()) + 1);
    for (int i = 0; i < values.size(); ++i) {
        const int row = i + 1;
        grid.setCell(3, row, values[i]);
        // Box, colour and id are all derived from the starting position, so a sort that moved only
        // some parts of a row would show up as a mismatch below.
        grid.setCheckBox(row, i % 2 == 0);
        grid.setFontColor(6, row, uint(i + 1));
        grid.setRowId(row, i);
    }
    // Unlike a plain index, a persistent one must be moved along by the model when its row changes
    // place.
    QPersistentModelIndex firstRow = grid.index(0, 3);
    QVERIFY(grid.sortByColumn(3, ascending ? Qt::AscendingOrder : Qt::DescendingOrder));
    QList<int> order;
    for (int row = 1; row < grid.gridRowCount(); ++row) {
        const int i = int(grid.rowId(row));
        order << i;
        QCOMPARE(grid.cell(3, row), values[i]);
        QCOMPARE(grid.isChecked(row), i % 2 == 0);
        QCOMPARE(grid.fontColor(6, row), uint(i + 1));
        QCOMPARE(grid.rowOfId(i), row);
    }
    QCOMPARE(order, expected);
    QCOMPARE(firstRow.data().toString(), values[0]); // a view's selection follows its row
}

void TestLinkGridModel::noSortWithoutTwoDataRows_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("sorted");
    QTest::newRow("header only") << 1 << false;
    QTest::newRow("one data row") << 2 << false;
    QTest::newRow("two data rows") << 3 << true;
}

void TestLinkGridModel::noSortWithoutTwoDataRows()
{
    QFETCH(int, rows);
    QFETCH(bool, sorted);
    LinkGridModel grid;
    grid.setGridRowCount(rows);
    for (int row = 1; row < rows; ++row)
        grid.setCell(3, row, QString::number(10 - row));
    QCOMPARE(grid.headerClicked(3), sorted);
    // The cells start as 9, 8 and so on downwards. With two data rows the first click sorts
    // ascending and brings 8 to the top; with one, 9 stays; with none, reading row 1 gives an
    // empty string.
    QCOMPARE(grid.cell(3, 1), rows == 1 ? QString() : QString::number(rows == 3 ? 8 : 9));
    QCOMPARE(grid.cell(3, 0), QStringLiteral("名称"));
}

void TestLinkGridModel::headerClickReverses()
{
    LinkGridModel grid;
    grid.setGridRowCount(4);
    const QStringList titles{"b", "a", "c"}, urls{"2", "3", "1"};
    for (int i = 0; i < 3; ++i) {
        grid.setCell(3, i + 1, titles[i]);
        grid.setCell(4, i + 1, urls[i]);
    }
    auto column3 = [&] { return grid.cell(3, 1) + grid.cell(3, 2) + grid.cell(3, 3); };
    // The rows are b/2, a/3 and c/1. Ordering by URL ascending gives c, b, a, hence "cba" for the
    // first click on column 4. A repeated click reverses the order, while a change of column
    // starts ascending again: the fifth click gives "abc" although column 3 was last sorted
    // ascending too.
    const QList<QPair<int, QString>> clicks{{3, "abc"}, {3, "cba"}, {3, "abc"}, {4, "cba"},
                                            {3, "abc"}, {4, "cba"}, {4, "abc"}};
    for (const auto& [col, expected] : clicks) {
        QVERIFY(grid.headerClicked(col));
        QCOMPARE(column3(), expected);
    }
}

void TestLinkGridModel::copy_data()
{
    QTest::addColumn<QRect>("range"); // left, top, right, bottom as given by the caller
    QTest::addColumn<QString>("expected");
    // Built from two corner points, QRect hands back exactly those corners, even when they are
    // swapped as in the case with corners in either order. Built from a width and a height it
    // would not fit these numbers.
    auto range = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r, b)); };
    QTest::newRow("a single cell has no tab and no line end") << range(4, 1, 4, 1) << "r1c4";
    QTest::newRow("two rows of three cells: every row ends with CR LF")
        << range(2, 1, 4, 2) << "r1c2\tr1c3\tr1c4\r\nr2c2\t\"two\rlines\"\tr2c4\r\n";
    QTest::newRow("one row of several cells has no line end") << range(5, 3, 7, 3) << "r3c5\tr3c6\tr3c7";
    QTest::newRow("corners in either order")
        << range(4, 2, 2, 1) << "r1c2\tr1c3\tr1c4\r\nr2c2\t\"two\rlines\"\tr2c4\r\n";
    QTest::newRow("a cell holding a CR is quoted") << range(3, 2, 3, 2) << "\"two\rlines\"";
    QTest::newRow("the range is clipped to the grid") << range(6, 3, 9, 9) << "r3c6\tr3c7\r\nr4c6\tr4c7\r\n";
    QTest::newRow("header cells copy their captions") << range(3, 0, 4, 0) << "名称\t网址";
    QTest::newRow("a range outside the grid is empty") << range(8, 1, 9, 2) << "";
}

void TestLinkGridModel::copy()
{
    QFETCH(QRect, range);
    QFETCH(QString, expected);
    LinkGridModel grid;
    fillClipboardFixture(grid);
    QCOMPARE(grid.copyRange(range.left(), range.top(), range.right(), range.bottom()), expected);
}

void TestLinkGridModel::cut()
{
    LinkGridModel grid;
    QAbstractItemModelTester tester(&grid);
    fillClipboardFixture(grid);
    QSignalSpy changed(&grid, &QAbstractItemModel::dataChanged);
    // The corners are given bottom right first and still mean columns 2 to 3 of rows 1 to 2. The
    // four cells are reported by one signal, and only their text goes: tick and colour stay.
    grid.cutRange(3, 2, 2, 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(grid.copyRange(1, 1, 4, 2), QStringLiteral("r1c1\t\t\tr1c4\r\nr2c1\t\t\tr2c4\r\n"));
    QVERIFY(grid.isChecked(2));
    QCOMPARE(grid.fontColor(3, 2), 0x0000ffu);
    grid.cutRange(0, 0, 1, 1); // header and fixed column are never written
    QCOMPARE(grid.cell(1, 0), QStringLiteral("选择"));
    QCOMPARE(grid.cell(1, 1), QString());
}

void TestLinkGridModel::paste_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<QString>("expected"); // the grid starts with "keep" in cell 2,2

    QTest::newRow("a single piece") << "x" << 2 << 1 << "2,1=x 2,2=keep";
    QTest::newRow("lines and tabs from the top-left")
        << "a\tb\r\nc\td" << 3 << 2 << "2,2=keep 3,2=a 4,2=b 3,3=c 4,3=d";
    QTest::newRow("a final line end starts no row") << "a\r\n" << 2 << 1 << "2,1=a 2,2=keep";
    // The empty middle line falls on row 2 and wipes "keep", so an empty piece is written, not
    // skipped.
    QTest::newRow("an empty line empties its cell") << "a\r\n\r\nb" << 2 << 1 << "2,1=a 2,3=b";
    QTest::newRow("LF and CR alone end lines too") << "a\nb\rc\n" << 5 << 1 << "5,1=a 2,2=keep 5,2=b 5,3=c";
    QTest::newRow("pieces past the last column are dropped") << "a\tb\tc" << 6 << 1 << "6,1=a 7,1=b 2,2=keep";
    QTest::newRow("lines past the last row are dropped") << "a\nb\nc" << 4 << 2 << "2,2=keep 4,2=a 4,3=b";
    QTest::newRow("column 1 takes text like any column") << "t" << 1 << 1 << "1,1=t 2,2=keep";
    // Quotes are taken off only when the cell they enclose holds a line end, which mirrors how
    // copying adds them. The next two cases show quotes that remain part of the text.
    QTest::newRow("a quoted cell with a line end is one cell")
        << "\"two\r\nlines\"\tz\r\nnext" << 3 << 1 << "3,1=two\r\nlines 4,1=z 2,2=keep 3,2=next";
    QTest::newRow("quotes around a cell without line end stay")
        << "\"q\"\tz" << 3 << 1 << "3,1=\"q\" 4,1=z 2,2=keep";
    QTest::newRow("an unclosed quote is plain text")
        << "\"open\r\nx" << 3 << 1 << "3,1=\"open 2,2=keep 3,2=x";
    QTest::newRow("empty text writes nothing") << "" << 2 << 1 << "2,2=keep";
    QTest::newRow("tabs alone make empty pieces") << "\t\tx" << 1 << 2 << "3,2=x";
    // Pieces that may not be written still take up their place. From 0,0 the first line falls on
    // the captions and d0 on column 0, which leaves d1 for cell 1,1.
    QTest::newRow("header row and column 0 are never written")
        << "h0\th1\r\nd0\td1" << 0 << 0 << "1,1=d1 2,2=keep";
}

void TestLinkGridModel::paste()
{
    QFETCH(QString, text);
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(QString, expected);

    LinkGridModel grid;
    QAbstractItemModelTester tester(&grid);
    // Three data rows: a paste that starts in row 2 has room for two lines, and the grid never
    // grows to take a third.
    grid.setGridRowCount(4);
    grid.setCell(2, 2, QStringLiteral("keep"));
    grid.setCheckBox(1, true);
    grid.pasteText(left, top, text);
    QCOMPARE(filledCells(grid), expected);
    QCOMPARE(grid.gridRowCount(), 4);
    QVERIFY(grid.isChecked(1));
    QCOMPARE(grid.cell(0, 0) + grid.cell(1, 0), QStringLiteral("选择"));
}

void TestLinkGridModel::copyPasteRoundTrip()
{
    LinkGridModel grid;
    fillClipboardFixture(grid);
    // The copied text ends with a line end and holds a quoted cell with a CR inside. The paste
    // must neither start a row for the first nor split at the second.
    const QString copied = grid.copyRange(2, 1, 5, 2);
    grid.pasteText(2, 3, copied);
    QCOMPARE(grid.copyRange(2, 3, 5, 4), copied);
    QCOMPARE(grid.cell(3, 4), QStringLiteral("two\rlines"));
}

// Rows are kept in a gap buffer; any mix of removals, appends, resizes and writes must read back
// like a plain list of rows.
void TestLinkGridModel::removingRowsMatchesReference()
{
    LinkGridModel grid;
    QAbstractItemModelTester tester(&grid);
    QStringList reference; // column 3 of each data row; the id is the row's serial number
    QList<qint64> ids;
    qint64 serial = 0;
    grid.setGridRowCount(1);
    // One serial number serves as both name and id, and it is raised only in the last step, after
    // the grid and both lists have used it.
    auto append = [&] {
        const QString name = QStringLiteral("n%1").arg(serial);
        grid.appendListedRow(QString(), name, QString(), serial);
        reference << name;
        ids << serial++;
    };
    for (int i = 0; i < 300; ++i)
        append();

    // The fixed seed repeats the same steps on each run, so a failure can be reproduced.
    QRandomGenerator rng(99);
    int cursor = 150;
    for (int step = 0; step < 4000; ++step) {
        const int n = int(reference.size());
        const int op = rng.bounded(100);
        // With no rows left, the choices that need one fall through to an append or a resize, so
        // the run cannot get stuck on an empty grid.
        if (op < 55 && n > 0) {
            // Mostly walks up or down the grid, as a removal pass does, with jumps in between.
            cursor =
                op < 5 ? rng.bounded(n) : std::clamp(cursor + (op % 2 ? 1 : -1) * rng.bounded(4), 0, n - 1);
            grid.removeGridRow(cursor + 1);
            reference.removeAt(cursor);
            ids.removeAt(cursor);
        } else if (op < 80) {
            append();
        } else if (op < 95 && n > 0) {
            const int i = rng.bounded(n);
            reference[i] += QLatin1Char('x');
            grid.setCell(3, i + 1, reference[i]);
        } else {
            // Gives 0 to n + 2 data rows, so a resize may empty the grid or add up to two rows.
            // Added rows must read back with empty text and id -1, whatever a removed row held
            // before.
            const int newCount = rng.bounded(n + 3);
            grid.setGridRowCount(newCount + 1);
            while (reference.size() > newCount) {
                reference.removeLast();
                ids.removeLast();
            }
            while (reference.size() < newCount) {
                reference << QString();
                ids << -1;
            }
        }
        QCOMPARE(grid.gridRowCount(), int(reference.size()) + 1);
        // The row count is compared after each step, the contents every twentieth step and
        // whenever at most two data rows remain, where the edge cases lie.
        if (step % 20 == 0 || grid.gridRowCount() < 4) {
            for (int i = 0; i < reference.size(); ++i) {
                QCOMPARE(grid.cell(3, i + 1), reference[i]);
                QCOMPARE(grid.rowId(i + 1), ids[i]);
            }
            if (!ids.isEmpty()) {
                const int probe = rng.bounded(int(ids.size()));
                // Rows without an id all carry -1, and looking that up must find none of them. The
                // other ids are serial numbers and occur once.
                QCOMPARE(grid.rowOfId(ids[probe]), ids[probe] < 0 ? -1 : probe + 1);
            }
        }
    }
}

void TestLinkGridModel::suspendedUpdates()
{
    LinkGridModel grid;
    QAbstractItemModelTester tester(&grid);
    grid.setGridRowCount(3);
    // The spies are attached after the resize above, so its signals are not counted.
    QSignalSpy resets(&grid, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&grid, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&grid, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&grid, &QAbstractItemModel::dataChanged);
    QSignalSpy layout(&grid, &QAbstractItemModel::layoutChanged);

    grid.beginUpdate();
    grid.endUpdate();
    QCOMPARE(resets.count(), 0); // nothing changed, nothing to report

    grid.beginUpdate();
    // Updates nest: the first endUpdate below must stay silent, and only the one matching the
    // outermost beginUpdate may report.
    grid.beginUpdate();
    grid.clearDataCells();
    grid.setGridRowCount(1);
    for (int i = 0; i < 1000; ++i)
        grid.appendListedRow(QString(), QString::number(i), QString(), i);
    grid.removeGridRow(1);
    grid.setCheckBox(1, true);
    grid.setCell(5, 2, QStringLiteral("√"));
    grid.sortByColumn(3, Qt::DescendingOrder);
    grid.endUpdate();
    QCOMPARE(resets.count(), 0);
    grid.endUpdate();

    // A single reset stands in for all the changes. Row signals sent as well would describe steps
    // the view was never told had begun.
    QCOMPARE(resets.count(), 1);
    QCOMPARE(inserted.count() + removed.count() + changed.count() + layout.count(), 0);
    QCOMPARE(grid.rowCount(), 999);
    QCOMPARE(grid.index(0, 3).data().toString(), QStringLiteral("999"));
    // Removing the row of "0" leaves 1 to 999, with "2" in grid row 2 when the mark is written.
    // Sorted descending, value v sits at model row 999 - v, so "2" ends at 997.
    QCOMPARE(grid.index(997, 5).data().toString(), QStringLiteral("√")); // the row of "2"
}

void TestLinkGridModel::signalsWhenNotSuspended()
{
    LinkGridModel grid;
    QAbstractItemModelTester tester(&grid);
    grid.setGridRowCount(3);
    QSignalSpy changed(&grid, &QAbstractItemModel::dataChanged);
    QSignalSpy header(&grid, &QAbstractItemModel::headerDataChanged);
    QSignalSpy inserted(&grid, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&grid, &QAbstractItemModel::rowsRemoved);

    grid.setCell(6, 2, QStringLiteral("×"));
    grid.setFontColor(6, 2, 0x0000ff);
    grid.setCheckBox(2, true);
    // Text, colour and box each send one signal covering exactly one cell, at model row 1 for grid
    // row 2.
    QCOMPARE(changed.count(), 3);
    for (const QList<QVariant>& args : changed) {
        const QModelIndex topLeft = args.at(0).value<QModelIndex>();
        QCOMPARE(topLeft.row(), 1);
        QCOMPARE(args.at(1).value<QModelIndex>(), topLeft);
    }
    // Row 0 is no row of the Qt model, so a new caption has to be announced as a header change.
    grid.setCell(3, 0, QStringLiteral("标题"));
    QCOMPARE(header.count(), 1);
    QCOMPARE(grid.headerData(3, Qt::Horizontal).toString(), QStringLiteral("标题"));

    grid.appendListedRow(QString(), QStringLiteral("n"), QString(), 1);
    grid.removeGridRow(1);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(removed.count(), 1);
    // The second argument of the signal is the first removed row, counted as the model counts:
    // grid row 1 is 0. The marked row then moves up to take its place.
    QCOMPARE(removed.at(0).at(1).toInt(), 0);
    QCOMPARE(grid.index(0, 6).data().toString(), QStringLiteral("×"));
}

QTEST_GUILESS_MAIN(TestLinkGridModel)
#include "TestLinkGridModel.moc"
