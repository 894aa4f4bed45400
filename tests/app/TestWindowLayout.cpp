// The main window at other sizes than its default: the menu bar, the top band and the status bar
// keep their heights, the check and browse areas share the rest, the grid and the preview taking the extra
// room; at any scale factor the window opens within the screen. CTest runs this suite at scale
// factors 1 and 2 (QT_SCALE_FACTOR).

#include "AppTestSupport.h"

#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QTableView>
#include <QTreeView>

class TestWindowLayout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void opensWithinTheScreen();
    void areasFollowTheWindow_data();
    void areasFollowTheWindow();

private:
    // Every shown control lies whole within the window, and each shown group box within its
    // parent; a name in the failure message otherwise.
    static QString firstControlCut(const TfrmMain& window);
};

QString TestWindowLayout::firstControlCut(const TfrmMain& window)
{
    const QList<QWidget*> controls = window.findChildren<QWidget*>();
    for (const QWidget* control : controls) {
        if (control->isWindow() || !control->isVisibleTo(&window) || control->objectName().isEmpty())
            continue;
        const QRect inWindow(control->mapTo(&window, QPoint(0, 0)), control->size());
        if (!window.rect().contains(inWindow))
            return control->objectName();
    }
    return {};
}

void TestWindowLayout::opensWithinTheScreen()
{
    AppFixture fx;
    TfrmMain window(fx.store.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The screen the suite is given: 1920 x 1080 device pixels, whatever the scale factor.
    QCOMPARE(window.screen()->geometry().size() * window.screen()->devicePixelRatio(), QSize(1920, 1080));
    const QRect area = window.screen()->availableGeometry();
    QVERIFY2(area.contains(window.frameGeometry()),
             qPrintable(QStringLiteral("window %1,%2 %3x%4 on a screen of %5x%6")
                            .arg(window.x())
                            .arg(window.y())
                            .arg(window.width())
                            .arg(window.height())
                            .arg(area.width())
                            .arg(area.height())));
    // The default size (the areas' 1298 x 686 under the menu bar) when the screen holds it,
    // otherwise what the screen holds.
    const QSize frame = window.frameGeometry().size() - window.size();
    const QSize defaultSize(1298, 686 + window.menuBar()->height());
    QCOMPARE(window.size(), defaultSize.boundedTo(area.size() - frame).expandedTo(window.minimumSize()));
    QVERIFY2(firstControlCut(window).isEmpty(), qPrintable(firstControlCut(window)));
}

void TestWindowLayout::areasFollowTheWindow_data()
{
    QTest::addColumn<QSize>("size"); // below the menu bar; empty: maximised, null: the smallest

    QTest::newRow("default size") << QSize(1298, 686);
    QTest::newRow("wider and taller") << QSize(1700, 950);
    QTest::newRow("maximised") << QSize();
    QTest::newRow("smallest") << QSize(0, 0);
}

void TestWindowLayout::areasFollowTheWindow()
{
    QFETCH(QSize, size);
    AppFixture fx;
    TfrmMain window(fx.store.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect area = window.screen()->availableGeometry();
    const int menu = window.menuBar()->sizeHint().height();
    QVERIFY(menu > 0);
    if (size.isNull()) {
        window.resize(window.minimumSize());
        size = window.minimumSize();
    } else if (size.isEmpty()) {
        window.showMaximized();
        QTRY_VERIFY(window.isMaximized());
        size = area.size() - (window.frameGeometry().size() - window.geometry().size());
    } else {
        size.rheight() += menu;
        if (size.width() > area.width() || size.height() > area.height())
            QSKIP("the screen is smaller than this size at this scale factor");
        window.resize(size);
    }
    QTRY_COMPARE(window.size(), size);

    const int w = size.width();
    const int h = size.height();
    // The menu bar, under it the top band, and the status bar: full width, their own heights.
    QCOMPARE(window.menuBar()->geometry(), QRect(0, 0, w, menu));
    QCOMPARE(window.pnl1->geometry(), QRect(0, menu, w, 165));
    QCOMPARE(window.RzStatusBar1->geometry(), QRect(0, h - 19, w, 19));
    QCOMPARE(window.RzGroupBox2->geometry(), QRect(0, 8, 654, 151));
    QCOMPARE(window.RzGroupBox1->geometry(), QRect(660, 8, 279, 151));
    // The check and browse areas fill the rest, side by side, 16 pixels apart, shared as at
    // the default size (939 to 343).
    const QRect check = window.RzGroupBox3->geometry();
    const QRect browse = window.RzGroupBox4->geometry();
    QCOMPARE(check.topLeft(), QPoint(0, menu + 165));
    QCOMPARE(check.height(), h - menu - 165 - 19);
    QCOMPARE(browse.top(), menu + 165);
    QCOMPARE(browse.height(), check.height());
    QCOMPARE(browse.right(), w - 1);
    QCOMPARE(browse.left() - check.right() - 1, 16);
    QVERIFY(qAbs(check.width() * 343 - browse.width() * 939) <= 939 + 343);

    // The grid at the bottom of the check area, the tree above it, 5-pixel margins; the preview
    // under the caption strip.
    const QRect grid = window.AdvStringGrid1->geometry();
    const QRect tree = window.rCheckTreeView1->geometry();
    QCOMPARE(grid.left(), 5);
    QCOMPARE(grid.width(), check.width() - 10);
    QCOMPARE(grid.bottom(), check.height() - 1 - 5);
    QCOMPARE(tree.width(), grid.width());
    // Between them the filter bar, 22 high, 3 pixels above the grid.
    const QRect filterField = window.Edit6->geometry();
    const QRect verdictChoice = window.cbb2->geometry();
    QCOMPARE(tree.bottom() + 1 + 5, filterField.top());
    QCOMPARE(filterField.bottom() + 1 + 3, grid.top());
    QCOMPARE(filterField.left(), grid.left());
    QCOMPARE(verdictChoice.top(), filterField.top());
    QCOMPARE(verdictChoice.right(), grid.right());
    QVERIFY(verdictChoice.left() > filterField.right());
    QCOMPARE(window.Panel1->width(), browse.width() - 4);
    QCOMPARE(window.WkeWebbrowser1->width(), browse.width() - 4);
    QCOMPARE(window.WkeWebbrowser1->geometry().bottom(), browse.height() - 1 - 2);

    // Larger than the default: the grid and the preview have more room, the top band none.
    const QSize defaultSize(1298, 686 + menu);
    if (w > defaultSize.width()) {
        QVERIFY(grid.width() > 929);
        QVERIFY(window.WkeWebbrowser1->width() > 339);
        // The title and URL columns take the grid's extra width.
        QVERIFY(window.AdvStringGrid1->columnWidth(3) > 275);
        QVERIFY(window.AdvStringGrid1->columnWidth(4) > 235);
        QCOMPARE(window.AdvStringGrid1->columnWidth(5), 49);
    }
    if (h > defaultSize.height()) {
        QVERIFY(grid.height() > 282);
        QVERIFY(window.WkeWebbrowser1->height() > 502 - 18 - 27 - 2);
    }
    if (size == defaultSize) {
        // The areas of the default layout, as they are without a menu bar; the grid gives the
        // filter bar its height.
        QCOMPARE(check.size(), QSize(939, 502));
        QCOMPARE(grid, QRect(5, 240, 929, 257));
        QCOMPARE(browse, QRect(955, menu + 165, 343, 502));
    }
    QVERIFY2(firstControlCut(window).isEmpty(), qPrintable(firstControlCut(window)));
}

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QuorvaneApplication app(argc, argv);
    QuorvaneApplication::installFontSubstitutes();
    app.applyStyle();
    TestWindowLayout test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestWindowLayout.moc"
