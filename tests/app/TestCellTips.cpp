// The whole text of a cut title or URL in a tooltip over the link grid's cell, and no tooltip
// where the text fits; a mark's tooltip, the outcome of its attempt, whether it fits or not.

#include "../support/SessionFromHtml.h"
#include "AppTestSupport.h"

#include "app/CellTipDelegate.h"
#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "views/LinkGridModel.h"

#include <QHelpEvent>
#include <QTableView>
#include <QToolTip>

// Qt Test runs each slot once for every row of its _data partner, and QFETCH finds a value by the
// column name given there, so a renamed column must change in both places. The first two tests
// send a tooltip event to the grid of a shown window. The third calls CellTipDelegate::tipText
// alone, the same function the other two use to form the text they expect.
class TestCellTips : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tooltipOnlyWhenCut_data();
    void tooltipOnlyWhenCut();
    void markTooltipsAlwaysShow_data();
    void markTooltipsAlwaysShow();
    void longTipsAreBrokenIntoLines_data();
    void longTipsAreBrokenIntoLines();
};

void TestCellTips::tooltipOnlyWhenCut_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tip"); // empty: no tooltip

    // The long title has 54 characters (12 + 40 + 2) and the long URL 80 (20 + 60): too wide for
    // their cells, yet under the 100 at which tipText starts a new line.
    const QString longTitle =
        QStringLiteral("一个很长很长的书签标题，") + QString(40, QChar(u'长')) + QStringLiteral("结尾");
    const QString longUrl = QStringLiteral("https://example.com/") + QString(60, QLatin1Char('a'));
    QTest::newRow("short title") << 3 << "首页"
                                 << "";
    QTest::newRow("cut title") << 3 << longTitle << longTitle;
    QTest::newRow("short URL") << 4 << "http://a/"
                               << "";
    QTest::newRow("cut URL") << 4 << longUrl << longUrl;
    QTest::newRow("empty cell") << 4 << ""
                                << "";
}

void TestCellTips::tooltipOnlyWhenCut()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, tip);

    AppFixture fx;
    TfrmMain window(fx.store.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    LinkGridModel& grid = window.linkGrid();
    // Grid rows count the header as row 0, so two rows leave room for one link. Its cell is grid
    // row 1 here but row 0 in the model index taken from the view below.
    grid.setGridRowCount(2);
    grid.setCell(column, 1, text);

    // The tooltip is shared by the whole application, so one still showing from the row before
    // would decide the checks below. The wait covers a tooltip that does not vanish at once.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    QTableView* view = window.AdvStringGrid1;
    const QRect cell = view->visualRect(view->model()->index(0, column));
    // A help event carries its position twice: in the viewport's coordinates, by which the view
    // finds the cell, and in the screen's. It goes to the viewport because an item view handles
    // tooltips there.
    QHelpEvent help(QEvent::ToolTip, cell.center(), view->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(view->viewport(), &help);
    if (tip.isEmpty()) {
        // QTRY_VERIFY would pass at once here, as nothing is visible yet. The fixed wait gives a
        // wrong tooltip time to appear.
        QTest::qWait(50);
        QVERIFY(!QToolTip::isVisible());
    } else {
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), CellTipDelegate::tipText(tip));
    }
    QToolTip::hideText();
}

void TestCellTips::markTooltipsAlwaysShow_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("note");      // what the run recorded, in Chinese
    QTest::addColumn<QString>("shownNote"); // translated; empty: note
    QTest::addColumn<QString>("tip");       // empty: no tooltip

    QTest::newRow("valid mark, first attempt") << 5 << "√"
                                               << "HTTP 200"
                                               << ""
                                               << "HTTP 200";
    QTest::newRow("invalid mark, second attempt") << 6 << "×"
                                                  << "域名无法解析"
                                                  << ""
                                                  << "域名无法解析";
    // With both texts set, the translated one wins; the rows with an empty shownNote fall back to
    // the recorded note.
    QTest::newRow("translated note is the one shown") << 7 << "×"
                                                      << "连接被拒绝"
                                                      << "connection refused"
                                                      << "connection refused";
    // 129 characters, 9 + 120, so tipText makes two lines of 100 and 29.
    const QString longNote = QStringLiteral("TLS 握手失败：") + QString(120, QLatin1Char('e'));
    QTest::newRow("long note broken into lines") << 5 << "×" << longNote << "" << longNote;
    QTest::newRow("mark without a note") << 5 << "√"
                                         << ""
                                         << ""
                                         << "";
}

void TestCellTips::markTooltipsAlwaysShow()
{
    QFETCH(int, column);
    QFETCH(QString, mark);
    QFETCH(QString, note);
    QFETCH(QString, shownNote);
    QFETCH(QString, tip);

    AppFixture fx;
    TfrmMain window(fx.store.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    LinkGridModel& grid = window.linkGrid();
    // A note belongs to a link of the session, not to a cell, so this test needs a listed link for
    // rowId(1) to name.
    loadSessionWithUrls(window.session(), {QStringLiteral("http://a/")});
    grid.listSession();
    grid.setCell(column, 1, mark);
    if (!note.isEmpty()) {
        AttemptNote attempt;
        attempt.text = note;
        attempt.shownText = shownNote;
        // Attempts count from 1: the first attempt's column gives 1, and column 6, the second
        // attempt's, gives 2.
        window.session().setAttemptNote(grid.rowId(1), column - LinkGridModel::Attempt1Column + 1, attempt);
    }

    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    QTableView* view = window.AdvStringGrid1;
    const QRect cell = view->visualRect(view->model()->index(0, column));
    QHelpEvent help(QEvent::ToolTip, cell.center(), view->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(view->viewport(), &help);
    if (tip.isEmpty()) {
        QTest::qWait(50);
        QVERIFY(!QToolTip::isVisible());
    } else {
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), CellTipDelegate::tipText(tip));
    }
    QToolTip::hideText();
}

void TestCellTips::longTipsAreBrokenIntoLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");

    const QString hundred(100, QLatin1Char('x'));
    QTest::newRow("up to 100 characters: one line") << hundred << QStringList{hundred};
    QTest::newRow("250 characters: three lines")
        << hundred + hundred + QString(50, QLatin1Char('y'))
        << QStringList{hundred, hundred, QString(50, QLatin1Char('y'))};
    // 99 characters and a surrogate pair: the pair moves to the next line whole.
    const QString pair = QString::fromUcs4(U"😀");
    // The text is 102 UTF-16 units, 99 + 2 + 1. A plain cut after 100 would leave half of the pair
    // on each line, so the first line ends at 99 and the second takes the remaining 3.
    QTest::newRow("surrogate pair on the boundary")
        << QString(99, QLatin1Char('x')) + pair + QStringLiteral("z")
        << QStringList{QString(99, QLatin1Char('x')), pair + QStringLiteral("z")};
}

void TestCellTips::longTipsAreBrokenIntoLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(CellTipDelegate::tipText(text), lines.join(QLatin1Char('\n')));
}

int main(int argc, char** argv)
{
    // Qt reads this attribute when the application object is constructed, so it has to be set
    // first.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QuorvaneApplication app(argc, argv);
    // Whether a text is cut depends on font and style, so both are in place before a window
    // measures its cells.
    QuorvaneApplication::installFontSubstitutes();
    app.applyStyle();
    TestCellTips test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestCellTips.moc"
