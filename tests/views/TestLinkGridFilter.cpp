#include "../support/SessionFromHtml.h"
#include "LinkGridFixtures.h"
#include "views/LinkGridModel.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

using LinkGridFixtures::fillClipboardFixture;

namespace {

using VerdictFilter = LinkGridModel::VerdictFilter;

// The grid rows the Qt model shows, in its order, as "1 3 4".
QString shownRows(const LinkGridModel& grid)
{
    QStringList rows;
    for (int i = 0; i < grid.rowCount(); ++i)
        rows << QString::number(grid.gridRowOf(i));
    return rows.join(QLatin1Char(' '));
}

// Six links in two folders with every verdict, listed, and a seventh row typed into the grid.
struct FilterFixture
{
    BookmarkSession session;
    LinkGridModel grid;

    FilterFixture()
    {
        loadSessionFromHtml(session, "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
                                     "<DT><H3>News</H3>\n<DL><p>\n"
                                     "<DT><A HREF=\"https://example.com/a\">Alpha Page</A>\n"
                                     "<DT><A HREF=\"https://EXAMPLE.org/b\">Beta</A>\n"
                                     "</DL><p>\n"
                                     "<DT><H3>Tools</H3>\n<DL><p>\n"
                                     "<DT><A HREF=\"http://c.test/\">Gamma news</A>\n"
                                     "<DT><A HREF=\"ftp://d.test/\">Delta</A>\n"
                                     "<DT><A HREF=\"http://e.test/\">Epsilon</A>\n"
                                     "<DT><A HREF=\"http://f.test/\">新闻 Zeta</A>\n"
                                     "</DL><p>\n</DL><p>\n");
        grid.setSession(&session);
        grid.listSession();
        const Verdict verdicts[] = {Verdict::Valid,      Verdict::Dead,      Verdict::Suspect,
                                    Verdict::NotChecked, Verdict::Undecided, Verdict::None};
        for (int row = 1; row <= 6; ++row) {
            if (verdicts[row - 1] != Verdict::None)
                session.setVerdict(grid.rowId(row), verdicts[row - 1]);
        }
        session.flushChanges();
        grid.setGridRowCount(8);
        grid.setCell(LinkGridModel::TitleColumn, 7, QStringLiteral("typed NEWS"));
    }
};

} // namespace

// The grid under a text and verdict filter: which rows show, and everything the grid does while
// some rows are hidden.
class TestLinkGridFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void filterMatching_data();
    void filterMatching();
    void filterFoldsCaseAsQtDoes();
    void filteredGridKeepsAddressingEveryRow();
    void verdictChangesBringRowsInAndOut();
    void sortingWhileFiltered();
    void removalWhileFiltered();
    void clipboardWorksOnShownRows();
    void filteredRowsFollowEveryChange();
};

void TestLinkGridFilter::filterMatching_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<VerdictFilter>("verdict");
    QTest::addColumn<QString>("shown");

    const VerdictFilter all = VerdictFilter::All;
    QTest::newRow("no filter") << QString() << all << "1 2 3 4 5 6 7";
    QTest::newRow("only spaces") << QStringLiteral("   ") << all << "1 2 3 4 5 6 7";
    QTest::newRow("title, other case") << QStringLiteral("aLPHA") << all << "1";
    QTest::newRow("URL, other case") << QStringLiteral("example") << all << "1 2";
    QTest::newRow("URL scheme") << QStringLiteral("ftp://") << all << "4";
    QTest::newRow("folder") << QStringLiteral("tools") << all << "3 4 5 6";
    QTest::newRow("folder, title or typed cell") << QStringLiteral("news") << all << "1 2 3 7";
    QTest::newRow("Chinese") << QString::fromUtf8("新闻") << all << "6";
    QTest::newRow("spaces around") << QStringLiteral("  beta ") << all << "2";
    QTest::newRow("inner space counts") << QStringLiteral("alpha page") << all << "1";
    QTest::newRow("nothing matches") << QStringLiteral("nowhere") << all << "";
    QTest::newRow("valid") << QString() << VerdictFilter::Valid << "1";
    QTest::newRow("dead") << QString() << VerdictFilter::Dead << "2";
    QTest::newRow("suspect") << QString() << VerdictFilter::Suspect << "3";
    QTest::newRow("undecided") << QString() << VerdictFilter::Undecided << "5";
    QTest::newRow("not checked: no verdict, not a web link, no link")
        << QString() << VerdictFilter::NotChecked << "4 6 7";
    QTest::newRow("text and verdict") << QStringLiteral("tools") << VerdictFilter::NotChecked << "4 6";
    QTest::newRow("text and verdict, none left") << QStringLiteral("beta") << VerdictFilter::Valid << "";
}

void TestLinkGridFilter::filterMatching()
{
    QFETCH(QString, text);
    QFETCH(VerdictFilter, verdict);
    QFETCH(QString, shown);
    FilterFixture fx;
    LinkGridModel& grid = fx.grid;
    QAbstractItemModelTester tester(&grid);
    grid.setFilter(text, verdict);
    QCOMPARE(shownRows(grid), shown);
    QCOMPARE(grid.isFiltered(), !text.trimmed().isEmpty() || verdict != VerdictFilter::All);
    QCOMPARE(grid.gridRowCount(), 8);
    for (int row = 1; row <= 7; ++row) {
        const int modelRow = grid.modelRowOf(row);
        QCOMPARE(grid.isShown(row), modelRow >= 0);
        QCOMPARE(grid.matchesFilter(row), modelRow >= 0);
        if (modelRow >= 0) {
            QCOMPARE(grid.gridRowOf(modelRow), row);
            QCOMPARE(grid.index(modelRow, LinkGridModel::TitleColumn).data().toString(),
                     grid.cell(LinkGridModel::TitleColumn, row));
        }
    }
    QCOMPARE(grid.gridRowOf(grid.rowCount()), -1);
    QVERIFY(!grid.index(grid.rowCount(), 3).data().isValid());

    // Back to no filter: every row, in grid order.
    grid.setFilter(QString(), VerdictFilter::All);
    QVERIFY(!grid.isFiltered());
    QCOMPARE(shownRows(grid), QStringLiteral("1 2 3 4 5 6 7"));
}

// The filter's own search must find what QString::contains(..., Qt::CaseInsensitive) finds, also
// for letters whose foldings lie far apart or outside the first plane.
void TestLinkGridFilter::filterFoldsCaseAsQtDoes()
{
    const QStringList letters = {QStringLiteral("k"),
                                 QStringLiteral("K"),
                                 QString(QChar(0x212A)), // Kelvin sign
                                 QStringLiteral("s"),
                                 QString(QChar(0x017F)), // long s
                                 QString(QChar(0x03C3)),
                                 QString(QChar(0x03C2)),
                                 QString(QChar(0x03A3)), // sigmas
                                 QString(QChar(0x00DF)),
                                 QString(QChar(0x1E9E)), // sharp s
                                 QString(QChar(0x0130)),
                                 QStringLiteral("i"),
                                 QString(QChar(0x0131)), // dotted, dotless i
                                 QString(QChar(0x01C4)),
                                 QString(QChar(0x01C5)),
                                 QString(QChar(0x01C6)), // DŽ Dž dž
                                 QString::fromUtf8("\xF0\x90\x90\x80"),
                                 QString::fromUtf8("\xF0\x90\x90\xA8"), // Deseret Long I
                                 QString::fromUtf8("\xF0\x9F\x98\x80"), // an emoji
                                 QStringLiteral("a"),
                                 QStringLiteral("-"),
                                 QString::fromUtf8("中")};
    QRandomGenerator rng(7);
    auto randomText = [&](int maxLetters) {
        QString text;
        for (int i = rng.bounded(maxLetters + 1); i > 0; --i)
            text += letters[rng.bounded(int(letters.size()))];
        return text;
    };
    LinkGridModel grid;
    grid.setGridRowCount(1 + 300);
    QStringList cells;
    for (int row = 1; row <= 300; ++row) {
        cells << randomText(6);
        grid.setCell(LinkGridModel::UrlColumn, row, cells.last());
    }
    for (int k = 0; k < 300; ++k) {
        QString needle = randomText(3);
        if (needle.trimmed().isEmpty())
            needle = letters[k % letters.size()];
        grid.setFilter(needle, VerdictFilter::All);
        for (int row = 1; row <= 300; ++row)
            QVERIFY2(grid.isShown(row) == cells[row - 1].contains(needle, Qt::CaseInsensitive),
                     qPrintable(QStringLiteral("\"%1\" in \"%2\"").arg(needle, cells[row - 1])));
    }
}

// The grid API goes on addressing every row; the Qt model and its signals only the shown ones.
void TestLinkGridFilter::filteredGridKeepsAddressingEveryRow()
{
    FilterFixture fx;
    LinkGridModel& grid = fx.grid;
    QAbstractItemModelTester tester(&grid);
    grid.setFilter(QStringLiteral("tools"), VerdictFilter::All); // rows 3 4 5 6
    QCOMPARE(grid.cell(LinkGridModel::TitleColumn, 1), QStringLiteral("Alpha Page"));
    QCOMPARE(grid.checkNotes(2)->verdict, Verdict::Dead);

    QSignalSpy changed(&grid, &QAbstractItemModel::dataChanged);
    grid.setCheckBox(1, true); // hidden
    QVERIFY(grid.isChecked(1));
    QVERIFY(fx.session.isTicked(grid.rowId(1)));
    fx.session.flushChanges();
    QCOMPARE(changed.count(), 0);
    grid.setCheckBox(4, true); // shown as model row 1
    fx.session.flushChanges();
    QVERIFY(changed.count() >= 1);
    for (const QList<QVariant>& args : changed)
        QCOMPARE(args.at(0).value<QModelIndex>().row(), 1);
    QCOMPARE(grid.index(1, LinkGridModel::SelectColumn).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

    // A click on a shown row's box ticks that row, not the one at the same place in the grid.
    QVERIFY(grid.setData(grid.index(0, LinkGridModel::SelectColumn), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(grid.isChecked(3));
    QVERIFY(!grid.isChecked(2));

    // A cell written into a hidden row changes nothing the view sees, and does not show the row.
    changed.clear();
    grid.setCell(LinkGridModel::TitleColumn, 2, QStringLiteral("tools too"));
    QCOMPARE(changed.count(), 0);
    QVERIFY(!grid.isShown(2));
    QVERIFY(grid.matchesFilter(2));
}

// With a verdict chosen, rows come and go as the run decides; the view's cells stay on their rows.
void TestLinkGridFilter::verdictChangesBringRowsInAndOut()
{
    FilterFixture fx;
    LinkGridModel& grid = fx.grid;
    QAbstractItemModelTester tester(&grid);
    grid.setFilter(QString(), VerdictFilter::Dead);
    QCOMPARE(shownRows(grid), QStringLiteral("2"));
    const QPersistentModelIndex kept = grid.index(0, LinkGridModel::UrlColumn);
    const QString betaUrl = grid.cell(LinkGridModel::UrlColumn, 2);

    fx.session.setVerdict(grid.rowId(1), Verdict::Dead);
    fx.session.setVerdict(grid.rowId(5), Verdict::Dead);
    fx.session.flushChanges();
    QCOMPARE(shownRows(grid), QStringLiteral("1 2 5"));
    QVERIFY(kept.isValid());
    QCOMPARE(kept.row(), 1);
    QCOMPARE(kept.data().toString(), betaUrl);

    fx.session.setVerdict(grid.rowId(2), Verdict::Valid);
    fx.session.flushChanges();
    QCOMPARE(shownRows(grid), QStringLiteral("1 5"));
    QVERIFY(!kept.isValid());

    // A new run forgets every verdict.
    fx.session.clearCheckNotes();
    fx.session.flushChanges();
    QCOMPARE(shownRows(grid), QString());
    grid.setFilter(QString(), VerdictFilter::NotChecked);
    QCOMPARE(shownRows(grid), QStringLiteral("1 2 3 4 5 6 7"));

    // Without a verdict chosen a change of verdict moves no row.
    grid.setFilter(QStringLiteral("tools"), VerdictFilter::All);
    QSignalSpy layout(&grid, &QAbstractItemModel::layoutChanged);
    fx.session.setVerdict(grid.rowId(3), Verdict::Dead);
    fx.session.flushChanges();
    QCOMPARE(layout.count(), 0);
    QCOMPARE(shownRows(grid), QStringLiteral("3 4 5 6"));
}

void TestLinkGridFilter::sortingWhileFiltered()
{
    FilterFixture fx;
    LinkGridModel& grid = fx.grid;
    QAbstractItemModelTester tester(&grid);
    grid.setFilter(QStringLiteral("news"), VerdictFilter::All); // Alpha Page, Beta, Gamma news, typed NEWS
    const QPersistentModelIndex beta = grid.index(1, LinkGridModel::TitleColumn);
    QCOMPARE(beta.data().toString(), QStringLiteral("Beta"));

    QVERIFY(grid.sortByColumn(LinkGridModel::TitleColumn, Qt::DescendingOrder));
    QStringList titles;
    for (int i = 0; i < grid.rowCount(); ++i)
        titles << grid.index(i, LinkGridModel::TitleColumn).data().toString();
    QCOMPARE(titles, QStringList({"typed NEWS", "Gamma news", "Beta", "Alpha Page"}));
    QCOMPARE(beta.data().toString(), QStringLiteral("Beta"));
    QCOMPARE(beta.row(), 2);
    // Every row is sorted, the hidden ones too.
    QStringList all;
    for (int row = 1; row < grid.gridRowCount(); ++row)
        all << grid.cell(LinkGridModel::TitleColumn, row);
    all.removeOne(QString::fromUtf8("新闻 Zeta")); // where it goes depends on the sort locale
    QCOMPARE(all, QStringList({"typed NEWS", "Gamma news", "Epsilon", "Delta", "Beta", "Alpha Page"}));
    for (int i = 0; i < grid.rowCount(); ++i)
        QVERIFY(grid.matchesFilter(grid.gridRowOf(i)));
    QCOMPARE(grid.rowCount(), 4);
}

void TestLinkGridFilter::removalWhileFiltered()
{
    FilterFixture fx;
    LinkGridModel& grid = fx.grid;
    QAbstractItemModelTester tester(&grid);
    grid.setFilter(QStringLiteral("a"), VerdictFilter::All); // not Epsilon, not the typed row
    QCOMPARE(shownRows(grid), QStringLiteral("1 2 3 4 6"));
    const qint64 delta = grid.rowId(4);

    // The session removes a shown and a hidden link: the rows below move up and stay shown.
    fx.session.remove({grid.rowId(2), grid.rowId(5)});
    QCOMPARE(grid.gridRowCount(), 6);
    QCOMPARE(shownRows(grid), QStringLiteral("1 2 3 4"));
    QCOMPARE(grid.rowOfId(delta), 3);
    QCOMPARE(grid.index(2, LinkGridModel::TitleColumn).data().toString(), QStringLiteral("Delta"));

    // A grid row removed, hidden and shown.
    QSignalSpy removed(&grid, &QAbstractItemModel::rowsRemoved);
    grid.setFilter(QStringLiteral("news"), VerdictFilter::All);
    QCOMPARE(shownRows(grid), QStringLiteral("1 2 5"));
    grid.removeGridRow(3); // hidden
    QCOMPARE(removed.count(), 0);
    QCOMPARE(shownRows(grid), QStringLiteral("1 2 4"));
    grid.removeGridRow(2);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 1);
    QCOMPARE(shownRows(grid), QStringLiteral("1 3"));
    QStringList titles;
    for (int i = 0; i < grid.rowCount(); ++i)
        titles << grid.index(i, LinkGridModel::TitleColumn).data().toString();
    QCOMPARE(titles, QStringList({"Alpha Page", "typed NEWS"}));

    // Fewer rows, then more: new empty rows show only when an empty row passes the filter.
    grid.setGridRowCount(3);
    QCOMPARE(shownRows(grid), QStringLiteral("1"));
    grid.setGridRowCount(6);
    QCOMPARE(shownRows(grid), QStringLiteral("1"));
    grid.setFilter(QString(), VerdictFilter::NotChecked); // Alpha Page is valid
    QCOMPARE(shownRows(grid), QStringLiteral("2 3 4 5"));
    grid.setGridRowCount(8);
    QCOMPARE(shownRows(grid), QStringLiteral("2 3 4 5 6 7"));
}

void TestLinkGridFilter::clipboardWorksOnShownRows()
{
    LinkGridModel grid;
    QAbstractItemModelTester tester(&grid);
    fillClipboardFixture(grid); // rows r1..r4
    grid.setCell(4, 2, QStringLiteral("hidden"));
    grid.setFilter(QStringLiteral("c4"), VerdictFilter::All);
    QCOMPARE(shownRows(grid), QStringLiteral("1 3 4"));
    // Grid rows 1 to 3 as the view shows them: 1 and 3.
    QCOMPARE(grid.copyRange(3, 1, 4, 3), QStringLiteral("r1c3\tr1c4\r\nr3c3\tr3c4\r\n"));
    // One shown row in the range: no line end, as for a single row.
    QCOMPARE(grid.copyRange(3, 2, 3, 3), QStringLiteral("r3c3"));
    QCOMPARE(grid.copyRange(2, 0, 2, 1), QString::fromUtf8("文件夹\r\nr1c2\r\n"));

    grid.pasteText(5, 1, QStringLiteral("a\r\nb\r\nc\r\nd"));
    QCOMPARE(grid.cell(5, 1), QStringLiteral("a"));
    QCOMPARE(grid.cell(5, 2), QStringLiteral("r2c5"));
    QCOMPARE(grid.cell(5, 3), QStringLiteral("b"));
    QCOMPARE(grid.cell(5, 4), QStringLiteral("c")); // "d" falls past the last shown row

    grid.cutRange(6, 1, 6, 4);
    QCOMPARE(grid.cell(6, 1) + grid.cell(6, 3) + grid.cell(6, 4), QString());
    QCOMPARE(grid.cell(6, 2), QStringLiteral("r2c6"));
}

// Any mix of changes to the rows, the verdicts and the filter keeps the rows shown exactly the
// rows that pass the filter, in grid order, with every signal the view needs (the tester checks
// them against the counts).
void TestLinkGridFilter::filteredRowsFollowEveryChange()
{
    BookmarkSession session;
    QStringList urls;
    for (int i = 0; i < 60; ++i)
        urls << QStringLiteral("http://host%1.test/%2").arg(i % 7).arg(i);
    loadSessionWithUrls(session, urls);
    LinkGridModel grid;
    QAbstractItemModelTester tester(&grid);
    grid.setSession(&session);
    grid.listSession();

    const QStringList texts = {QString(), QStringLiteral("host3"), QStringLiteral("link 1"),
                               QStringLiteral("/4"), QStringLiteral("typed")};
    const Verdict verdicts[] = {Verdict::None,    Verdict::Valid,     Verdict::Dead,
                                Verdict::Suspect, Verdict::Undecided, Verdict::NotChecked};
    QRandomGenerator rng(20);
    for (int step = 0; step < 1500; ++step) {
        const int n = grid.gridRowCount() - 1;
        const int op = rng.bounded(100);
        const bool suspended = rng.bounded(10) == 0;
        if (suspended)
            grid.beginUpdate();
        if (op < 15) {
            grid.setFilter(texts[rng.bounded(int(texts.size()))], VerdictFilter(rng.bounded(6)));
        } else if (op < 45) {
            const LinkId id = session.firstLinkId() + rng.bounded(60);
            session.setVerdict(id, verdicts[rng.bounded(6)]);
            if (rng.bounded(3) == 0)
                session.flushChanges();
        } else if (op < 55 && n > 0) {
            grid.removeGridRow(1 + rng.bounded(n));
        } else if (op < 62) {
            session.remove({session.firstLinkId() + rng.bounded(60)});
        } else if (op < 70) {
            grid.appendListedRow(QString(), QStringLiteral("typed %1").arg(step), QString(), -1);
        } else if (op < 77) {
            grid.setGridRowCount(std::max(1, n + 1 + rng.bounded(5) - 2));
        } else if (op < 85) {
            grid.sortByColumn(2 + rng.bounded(3), rng.bounded(2) ? Qt::AscendingOrder : Qt::DescendingOrder);
        } else if (op < 88) {
            session.clearCheckNotes();
        } else if (op < 90) {
            grid.listSession();
        } else if (n > 0) {
            const int row = 1 + rng.bounded(n);
            grid.setCheckBox(row, !grid.isChecked(row));
        }
        if (suspended)
            grid.endUpdate();
        session.flushChanges();

        std::vector<int> expected;
        if (grid.isFiltered()) {
            for (int row = 1; row < grid.gridRowCount(); ++row) {
                if (grid.matchesFilter(row))
                    expected.push_back(row);
            }
        } else {
            for (int row = 1; row < grid.gridRowCount(); ++row)
                expected.push_back(row);
        }
        QCOMPARE(grid.rowCount(), int(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            QCOMPARE(grid.gridRowOf(int(i)), expected[i]);
            QCOMPARE(grid.modelRowOf(expected[i]), int(i));
        }
    }
}

QTEST_GUILESS_MAIN(TestLinkGridFilter)
#include "TestLinkGridFilter.moc"
