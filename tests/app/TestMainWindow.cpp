/*
 * Drives the main window through its handlers, controls and events, and checks what the user would
 * then see. Most tests build a fresh AppFixture and a TfrmMain on the fixture's store, so nothing
 * carries over from one test to the next. Message boxes do not stop a run: the fixture counts them
 * and keeps their last text, which is how the tests observe errors. Tests that measure the layout
 * or send input show the window first and wait until it is exposed. They depend on the application
 * object, font substitutes and style that main sets up beforehand.
 */
#include "AppTestSupport.h"

#include "app/FileDialog.h"
#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "checker/CheckRun.h"
#include "views/CheckTreeModel.h"
#include "views/LinkGridModel.h"

#include <QComboBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTableView>
#include <QTreeView>
#include <QUrl>

// QtTest runs a slot once for each row that the slot of the same name ending in _data adds. The
// _data slots have no fixture, so paths in the temporary folder have to be made in the test
// itself.
class TestMainWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void windowFrame();
    void controlsSitInsideTheirAreas();
    void captionsAndHints_data();
    void captionsAndHints();
    void stateAtStart();
    void gridColumns();
    void scrollBarArrowsBesideTheHandle_data();
    void scrollBarArrowsBesideTheHandle();
    void cellReadout_data();
    void cellReadout();
    void errorBoxFullStop_data();
    void errorBoxFullStop();
    void escapedErrorEndsOnlyItsHandler();
    void droppingFilesImportsOnlyTheFirst();
    void openDialogCancelChangesNothing();
    void enterInThePathImportsIt_data();
    void enterInThePathImportsIt();
    void droppedFileUrlIsImported_data();
    void droppedFileUrlIsImported();
    void checkWithNothingToCheck_data();
    void checkWithNothingToCheck();
    void windowIconIsTheApplications();
    void headerClickSortsBothWaysWithIndicator();
    void statusTextThatDoesNotFitIsInTheTooltip();

private:
    // A bookmark file of three links in a folder, in dir.
    static QString writeThreeLinks(const QTemporaryDir& dir, const QString& name);
};

// Gives an empty path if the file cannot be opened, and the import the caller expects then fails
// its checks. On success the file is closed on return, so its text is on the disk before the path
// is used.
QString TestMainWindow::writeThreeLinks(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
               "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
               "<DL><p>\n<DT><H3>Folder</H3>\n<DL><p>\n"
               "<DT><A HREF=\"http://a.example/\">A</A>\n"
               "<DT><A HREF=\"http://b.example/\">B</A>\n"
               "<DT><A HREF=\"http://c.example/\">C</A>\n"
               "</DL><p>\n</DL><p>\n");
    return path;
}

void TestMainWindow::windowFrame()
{
    AppFixture fx;
    TfrmMain w(fx.store.get());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), QStringLiteral("Quorvane V2.2"));
    // The areas' 1298 x 686 under the menu bar.
    const int menu = w.menuBar()->height();
    QVERIFY(menu > 0);
    QCOMPARE(w.size(), QSize(1298, 686 + menu));
    // Resizable and maximisable, down to a size at which the top band still shows whole.
    QVERIFY(w.minimumSize().width() < 1298 && w.minimumSize().height() < 686 + menu);
    // QWIDGETSIZE_MAX is Qt's value for a widget without an upper limit.
    QCOMPARE(w.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    QVERIFY(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(w.objectName(), QStringLiteral("frmMain"));
}

void TestMainWindow::controlsSitInsideTheirAreas()
{
    AppFixture fx;
    TfrmMain w(fx.store.get());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Every control the user works with shows whole inside its area, and none lies over another.
    const QStringList names = {"MainMenu",      "pnl1",         "RzGroupBox2",    "RzGroupBox1",
                               "RzGroupBox3",   "RzGroupBox4",  "RzStatusBar1",   "Edit1",
                               "btn1",          "btn2",         "btn3",           "btn4",
                               "pb1",           "cbb1",         "Edit2",          "Edit3",
                               "Edit5",         "Edit4",        "AdvStringGrid1", "rCheckTreeView1",
                               "RzStatusPane1", "RzStatusPane2"};
    QList<const QWidget*> controls;
    for (const QString& name : names) {
        // Looked up by object name, so renaming a control in the window breaks this list.
        const auto* control = w.findChild<QWidget*>(name);
        QVERIFY2(control, qPrintable(name));
        QVERIFY2(control->isVisibleTo(&w), qPrintable(name));
        QVERIFY2(!control->geometry().isEmpty(), qPrintable(name));
        // geometry() is in the parent's coordinates, so it is held against the parent's own
        // rectangle and not the window's.
        QVERIFY2(control->parentWidget()->rect().contains(control->geometry()), qPrintable(name));
        controls << control;
    }
    for (const QWidget* a : std::as_const(controls)) {
        for (const QWidget* b : std::as_const(controls)) {
            // Only controls of one parent are compared. Geometries under different parents have
            // different origins, and a control naturally lies over the area that contains it. The
            // limit below is on the width of the overlap: side by side, two shared pixels pass,
            // but controls one above the other that share a single row of pixels over 100 pixels
            // fail. Rectangles that do not meet give width 0.
            if (a == b || a->parentWidget() != b->parentWidget())
                continue;
            // Edges may touch, as the open button meets the path field.
            QVERIFY2(a->geometry().intersected(b->geometry()).width() <= 2,
                     qPrintable(a->objectName() + QStringLiteral(" lies over ") + b->objectName()));
        }
    }
    // The areas: the menu bar and under it the top band over the full width, the status bar along
    // the bottom, and between them the check area beside the browse area.
    const QRect menu = w.menuBar()->geometry();
    const QRect band = w.pnl1->geometry();
    const QRect status = w.RzStatusBar1->geometry();
    const QRect check = w.RzGroupBox3->geometry();
    const QRect browse = w.RzGroupBox4->geometry();
    QCOMPARE(menu.topLeft(), QPoint(0, 0));
    QCOMPARE(menu.width(), w.width());
    QVERIFY(w.menuBar()->isVisible());
    // QRect::bottom() is the last row inside the rectangle, top + height - 1. A menu bar 22 high
    // has bottom 21, so the band starts at 22. The same + 1 and - 1 recur in the checks below.
    QCOMPARE(band.topLeft(), QPoint(0, menu.bottom() + 1));
    QCOMPARE(band.width(), w.width());
    QCOMPARE(status.bottom(), w.height() - 1);
    QCOMPARE(status.width(), w.width());
    QCOMPARE(check.top(), band.bottom() + 1);
    QCOMPARE(check.bottom(), status.top() - 1);
    QCOMPARE(browse.top(), check.top());
    // Unlike the vertical joins, this one allows a gap between the two areas.
    QVERIFY(browse.left() > check.right());
    QCOMPARE(browse.right(), w.width() - 1);
}

// An empty caption stands for a control that has none of its own, such as an edit field. An empty
// hint is a real expectation: the control must have no tooltip.
void TestMainWindow::captionsAndHints_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::newRow("file area") << "RzGroupBox2" << QString::fromUtf8("文件操作区") << QString();
    QTest::newRow("proxy area") << "RzGroupBox1" << QString::fromUtf8("代理服务器") << QString();
    QTest::newRow("check area") << "RzGroupBox3" << QString::fromUtf8("检测区") << QString();
    QTest::newRow("browse area") << "RzGroupBox4" << QString::fromUtf8("浏览区") << QString();
    QTest::newRow("check") << "btn2" << QString::fromUtf8("检测有效性") << QString();
    QTest::newRow("remove") << "btn3" << QString::fromUtf8("删除失效链") << QString();
    QTest::newRow("save as") << "btn4" << QString::fromUtf8("另存为") << QString();
    QTest::newRow("path") << "Edit1" << QString()
                          << QString::fromUtf8("可以点击右边按钮打开或拖动书签文件到界面以加载书签");
    QTest::newRow("proxy host") << "Edit2" << QString() << QString::fromUtf8("不使用代理请留空");
    QTest::newRow("proxy user") << "Edit5" << QString() << QString::fromUtf8("没有请留空");
}

void TestMainWindow::captionsAndHints()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    AppFixture fx;
    TfrmMain w(fx.store.get());
    QWidget* control = w.findChild<QWidget*>(name);
    QVERIFY(control);
    // Group boxes keep their caption in title() and buttons in text(). An edit field passes both
    // casts by, and just its tooltip is compared.
    if (auto* box = qobject_cast<QGroupBox*>(control))
        QCOMPARE(box->title(), caption);
    if (auto* btn = qobject_cast<QPushButton*>(control))
        QCOMPARE(btn->text(), caption);
    QCOMPARE(control->toolTip(), hint);

    // Every caption label of both group boxes is there with its text.
    const QStringList labels = {"书签文件", "总记录数:", "有效数:", "失效数:", "代理类型",
                                "IP地址",   "端 口",     "用 户",   "口 令"};
    // The labels are found by text, wherever they lie in the window, so moving one to another area
    // does not fail this test.
    QStringList seen;
    for (QLabel* label : w.findChildren<QLabel*>())
        seen << label->text();
    for (const QString& text : labels)
        QVERIFY2(seen.contains(text), qPrintable(text));
}

void TestMainWindow::stateAtStart()
{
    AppFixture fx;
    TfrmMain w(fx.store.get());
    w.show();
    // The focus check at the end depends on the window being active. Where the platform does not
    // activate it, an exposed window is accepted.
    QVERIFY(QTest::qWaitForWindowActive(&w) || QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.cbb1->currentIndex(), 0);
    QCOMPARE(w.cbb1->itemText(0), QString::fromUtf8("HTTP 代理"));
    QCOMPARE(w.cbb1->itemText(1), QString::fromUtf8("Socks5 代理"));
    QVERIFY(w.cbb1->isEditable());
    QCOMPARE(w.Edit4->echoMode(), QLineEdit::Password);
    for (QLineEdit* e : {w.Edit1, w.Edit2, w.Edit3, w.Edit4, w.Edit5})
        QVERIFY(e->text().isEmpty());
    for (QLabel* l : {w.Label3, w.Label5, w.Label7, w.RzStatusPane1, w.RzStatusPane2, w.Panel1})
        QVERIFY(l->text().isEmpty());
    QVERIFY(!w.RzStatusPane3->text().isEmpty());
    QVERIFY(w.pb1->isVisible());
    // A new QProgressBar stands one below its minimum, so the window must have set the value
    // itself.
    QCOMPARE(w.pb1->value(), w.pb1->minimum());
    QVERIFY(w.rCheckTreeView1->isVisible());
    QVERIFY(!w.rCheckTreeView2->isVisible());
    QVERIFY(!w.WkeWebbrowser1->isVisible());
    // The count includes the header row, so the last row is 2499. The rows sampled next are the
    // first two, one in the middle and the last.
    QCOMPARE(w.linkGrid().gridRowCount(), 2500);
    for (int row : {1, 2, 1250, 2499})
        QVERIFY(!w.linkGrid().hasCheckBox(row));
    // The focus starts on a group box, so typing at the start goes into none of the edit fields.
    // The cast gives both sides of the comparison one pointer type.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.RzGroupBox1));
}

void TestMainWindow::gridColumns()
{
    AppFixture fx;
    TfrmMain w(fx.store.get());
    // Both arrays are indexed by grid column and must stay as long as the loop below. Column 3 is
    // the title and column 4 the address, which other tests read through the model's column names.
    const int widths[] = {15, 37, 183, 275, 235, 49, 41, 43};
    const char* const headers[] = {"", "选择", "文件夹", "名称", "网址", "检测1", "检测2", "检测3"};
    for (int c = 0; c < 8; ++c) {
        QCOMPARE(w.AdvStringGrid1->columnWidth(c), widths[c]);
        QCOMPARE(w.linkGrid().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QString::fromUtf8(headers[c]));
    }
    QCOMPARE(w.AdvStringGrid1->horizontalHeader()->height(), 22);
    // Cells cannot be edited in place, and a selection is one unbroken block.
    QCOMPARE(w.AdvStringGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(w.AdvStringGrid1->selectionMode(), QAbstractItemView::ContiguousSelection);
}

void TestMainWindow::scrollBarArrowsBesideTheHandle_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::newRow("grid, vertical") << "AdvStringGrid1" << Qt::Vertical;
    QTest::newRow("grid, horizontal") << "AdvStringGrid1" << Qt::Horizontal;
    QTest::newRow("tree, vertical") << "rCheckTreeView1" << Qt::Vertical;
    QTest::newRow("tree, horizontal") << "rCheckTreeView1" << Qt::Horizontal;
}

void TestMainWindow::scrollBarArrowsBesideTheHandle()
{
    QFETCH(QString, view);
    QFETCH(Qt::Orientation, orientation);
    AppFixture fx;
    TfrmMain w(fx.store.get());
    // Enough rows and nodes for both scroll bars, and wide columns.
    const QString name(20, QLatin1Char('x'));
    // Each node is added under the one before it, giving a chain 60 levels deep. Expanded, that
    // makes 60 rows for the vertical bar.
    CheckTreeModel::Node* node = nullptr;
    for (int i = 0; i < 60; ++i)
        node = node ? w.folderTree().addChild(node, name) : w.folderTree().addRoot(name);
    w.AdvStringGrid1->setColumnWidth(LinkGridModel::UrlColumn, 2000);
    // A stretched last section takes the width of the view, and the 2000 pixels set next would not
    // hold.
    w.rCheckTreeView1->header()->setStretchLastSection(false);
    w.rCheckTreeView1->setColumnWidth(0, 2000);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Collapsed, the tree would show its single root and need no vertical scroll bar.
    w.rCheckTreeView1->expandAll();
    auto* area = w.findChild<QAbstractScrollArea*>(view);
    QVERIFY(area);
    QScrollBar* bar = orientation == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
    // The bar appears once the view has processed its layout events, so this has to wait.
    QTRY_VERIFY(bar->isVisible());

    // Asks the style where a part of the bar lies. QScrollBar::initStyleOption is protected, so
    // the option is filled by hand, and anew on each call, because the handle moves with the
    // value.
    const auto rect = [&](QStyle::SubControl control) {
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = orientation;
        // initFrom copies the general widget state and does not set this flag, which styles read
        // to tell a horizontal bar.
        if (orientation == Qt::Horizontal)
            option.state |= QStyle::State_Horizontal;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.pageStep = bar->pageStep();
        option.singleStep = bar->singleStep();
        option.subControls = QStyle::SC_All;
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, control, bar);
    };
    // At either end the handle meets a button, and lies beside it, not over it.
    for (const int value : {bar->minimum(), bar->maximum(), bar->maximum() / 2}) {
        bar->setValue(value);
        const QRect handle = rect(QStyle::SC_ScrollBarSlider);
        const QRect up = rect(QStyle::SC_ScrollBarSubLine);
        const QRect down = rect(QStyle::SC_ScrollBarAddLine);
        // An empty rectangle intersects nothing, so a part missing from the style would otherwise
        // pass the overlap checks.
        QVERIFY(!handle.isEmpty());
        QVERIFY(!up.isEmpty());
        QVERIFY(!down.isEmpty());
        QVERIFY2(!handle.intersects(up) && !handle.intersects(down),
                 qPrintable(QStringLiteral("an arrow button lies under the handle at %1").arg(value)));
        QVERIFY(!up.intersects(down));
    }

    // Both buttons answer a click: each moves the bar one step.
    const int before = bar->value();
    // The button's place is asked for again, just before the click. The second click undoes the
    // first, so the bar has to be back where it started.
    QTest::mouseClick(bar, Qt::LeftButton, {}, rect(QStyle::SC_ScrollBarAddLine).center());
    QCOMPARE(bar->value(), before + bar->singleStep());
    QTest::mouseClick(bar, Qt::LeftButton, {}, rect(QStyle::SC_ScrollBarSubLine).center());
    QCOMPARE(bar->value(), before);
}

// The readout gives the row as the grid counts it, with the header as 0, but the column counted
// from 1: column 3 in row 0 reads "行: 0   列:4".
void TestMainWindow::cellReadout_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::newRow("header of the title column") << 3 << 0 << QString::fromUtf8("行: 0   列:4");
    QTest::newRow("fixed column of row 1") << 0 << 1 << QString::fromUtf8("行: 1   列:1");
    QTest::newRow("selection box of row 12") << 1 << 12 << QString::fromUtf8("行: 12   列:2");
}

void TestMainWindow::cellReadout()
{
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(QString, text);
    AppFixture fx;
    TfrmMain w(fx.store.get());
    w.AdvStringGrid1MouseMove(col, row);
    QCOMPARE(w.RzStatusPane2->text(), text);
    // Outside the cells the pane keeps its text.
    w.AdvStringGrid1MouseMove(-1, row);
    w.AdvStringGrid1MouseMove(col, -1);
    QCOMPARE(w.RzStatusPane2->text(), text);
}

// The rows follow one rule: a full stop is added when the last character's code is above that of
// the full stop, 0x2E. The slash, 0x2F, is the closest case above it; digits, letters and Chinese
// characters lie higher. "!" is 0x21 and ")" is 0x29, so those endings stay as they are. An empty
// text has no last character and stays empty.
void TestMainWindow::errorBoxFullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "no such table: favorites"
                            << "no such table: favorites.";
    QTest::newRow("digit") << "code 42"
                           << "code 42.";
    QTest::newRow("full stop kept") << "Done."
                                    << "Done.";
    QTest::newRow("exclamation kept") << "Please check the file!"
                                      << "Please check the file!";
    QTest::newRow("parenthesis kept") << "failed (disk)"
                                      << "failed (disk)";
    QTest::newRow("slash is above full stop") << "path a/"
                                              << "path a/.";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("chinese") << QString::fromUtf8("无法打开") << QString::fromUtf8("无法打开.");
}

void TestMainWindow::errorBoxFullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // errorText is static and builds just the text, so neither a window nor a fixture is needed.
    QCOMPARE(MessageBox::errorText(message), shown);
}

namespace {
// Lets an exception out of an event handler, as a failing handler of the program might.
class Thrower : public QObject
{
public:
    int handled = 0;
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) {
            // Counted before the throw, so handled gives the number of events that arrived,
            // although event() does not return for them.
            ++handled;
            throw std::runtime_error("boom");
        }
        return QObject::event(e);
    }
};
} // namespace

void TestMainWindow::escapedErrorEndsOnlyItsHandler()
{
    AppFixture fx;
    Thrower thrower;
    // Two events, because the second one shows that the loop went on after the first exception.
    // The event queue owns and deletes them.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QTRY_COMPARE(thrower.handled, 2);
    QCOMPARE(fx.errorCount, 2);
    // The exception said "boom"; the full stop was added by the rule errorBoxFullStop tests.
    QCOMPARE(fx.errorText, QStringLiteral("boom."));
}

void TestMainWindow::droppingFilesImportsOnlyTheFirst()
{
    // None of the three files exists. An import of the second or third would therefore raise an
    // error of its own, and errorCount would pass 1.
    AppFixture fx;
    TfrmMain w(fx.store.get());
    const QString first = fx.dir.filePath(QStringLiteral("missing-first.html"));
    QuorvaneApplication::runHandler([&] {
        w.TFfile({first, fx.dir.filePath(QStringLiteral("second.html")),
                  fx.dir.filePath(QStringLiteral("third.html"))});
    });
    QCOMPARE(w.Edit1->text(), first);
    // The import ran on the first path, which does not exist.
    QCOMPARE(fx.errorCount, 1);
    // What follows the colon is the reason for the failure and is left out of the comparison.
    QVERIFY2(fx.errorText.startsWith(QStringLiteral("无法打开文件“") + first + QStringLiteral("”：")),
             qPrintable(fx.errorText));

    // A folder is taken as it is and the import reports it.
    QuorvaneApplication::runHandler([&] { w.TFfile({fx.dir.path()}); });
    QCOMPARE(w.Edit1->text(), fx.dir.path());
    // The count runs on from the first import: 1 before, 2 with the folder.
    QCOMPARE(fx.errorCount, 2);

    // A path longer than 1024 characters is cut to 1024.
    QuorvaneApplication::runHandler([&] { w.TFfile({QString(2000, QLatin1Char('x'))}); });
    QCOMPARE(w.Edit1->text().size(), 1024);
}

void TestMainWindow::openDialogCancelChangesNothing()
{
    AppFixture fx;
    TfrmMain w(fx.store.get());
    w.Edit1->setText(QStringLiteral("kept"));
    // An empty file name stands for a dialog that the user cancelled.
    FileDialog::setNextFileName(QString());
    QuorvaneApplication::runHandler([&] { w.btn1Click(); });
    // The field was given a text that names no bookmark file, so an import started by mistake
    // would change the error count below.
    QCOMPARE(w.Edit1->text(), QStringLiteral("kept"));
    QCOMPARE(fx.errorCount, 0);
}

// 2500 is the row count of a window that has imported nothing, as in stateAtStart. Three links and
// the header make 4.
void TestMainWindow::enterInThePathImportsIt_data()
{
    QTest::addColumn<QString>("typed"); // "@file": the three-link file
    QTest::addColumn<int>("rows");      // grid rows afterwards, header included
    QTest::addColumn<int>("errors");

    QTest::newRow("a bookmark file: imported") << "@file" << 4 << 0;
    QTest::newRow("a missing file: the import's error") << "/nonexistent/bookmarks.html" << 2500 << 1;
    QTest::newRow("an empty field: nothing") << "" << 2500 << 0;
    QTest::newRow("only spaces: nothing") << "   " << 2500 << 0;
}

void TestMainWindow::enterInThePathImportsIt()
{
    QFETCH(QString, typed);
    QFETCH(int, rows);
    QFETCH(int, errors);
    AppFixture fx;
    TfrmMain w(fx.store.get());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The placeholder is replaced here because the fixture's folder does not exist yet when the
    // data rows are made.
    if (typed == QLatin1String("@file"))
        typed = writeThreeLinks(fx.dir, QStringLiteral("three-links.html"));
    w.Edit1->setFocus();
    QTest::keyClicks(w.Edit1, typed);
    QTest::keyClick(w.Edit1, Qt::Key_Return);
    QCOMPARE(fx.errorCount, errors);
    QCOMPARE(w.linkGrid().gridRowCount(), rows);
    // The text stays as typed, after a failed import and for spaces alone as well.
    QCOMPARE(w.Edit1->text(), typed);
    if (errors == 1)
        QVERIFY2(fx.errorText.startsWith(QStringLiteral("无法打开文件“") + typed), qPrintable(fx.errorText));
    if (rows == 4) {
        QCOMPARE(w.Label3->text(), QStringLiteral("3"));
        // Row 0 is the header, so row 2 holds the second link of the file.
        QCOMPARE(w.linkGrid().cell(LinkGridModel::UrlColumn, 2), QStringLiteral("http://b.example/"));
    }
}

void TestMainWindow::droppedFileUrlIsImported_data()
{
    QTest::addColumn<bool>("localFile");
    QTest::addColumn<int>("rows");

    QTest::newRow("a local file's URL: imported") << true << 4;
    // Refused silently: the test below expects no error box, an empty path field and the grid as
    // it was at the start.
    QTest::newRow("a web address: refused, nothing imported") << false << 2500;
}

void TestMainWindow::droppedFileUrlIsImported()
{
    QFETCH(bool, localFile);
    QFETCH(int, rows);
    AppFixture fx;
    TfrmMain w(fx.store.get());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The Chinese name checks that a path outside ASCII survives the way into a URL and back,
    // since the field must show it unchanged.
    const QString path = writeThreeLinks(fx.dir, QStringLiteral("三个书签.html"));
    QMimeData data;
    data.setUrls(
        {localFile ? QUrl::fromLocalFile(path) : QUrl(QStringLiteral("https://example.com/b.html"))});
    // As the desktop delivers a drag from a file manager: entering, moving over the grid, dropping.
    const QPoint at = w.AdvStringGrid1->mapTo(&w, w.AdvStringGrid1->rect().center());
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    // Entering is accepted in both rows; a web address is turned down at the drop.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    // A new drop event starts out as not accepted, so true here means that the window took it.
    QCOMPARE(drop.isAccepted(), localFile);
    QCOMPARE(fx.errorCount, 0);
    QCOMPARE(w.linkGrid().gridRowCount(), rows);
    QCOMPARE(w.Edit1->text(), localFile ? path : QString());
    if (localFile) {
        QCOMPARE(w.Label3->text(), QStringLiteral("3"));
        QCOMPARE(w.linkGrid().cell(LinkGridModel::UrlColumn, 1), QStringLiteral("http://a.example/"));
    }
}

// Both rows must end in the same message. The second one makes sure that a folder does not count
// as something to check.
void TestMainWindow::checkWithNothingToCheck_data()
{
    QTest::addColumn<QString>("content"); // empty: no import at all

    QTest::newRow("nothing imported") << "";
    QTest::newRow("a file with a folder and no link")
        << "<DL><p>\n<DT><H3>空文件夹</H3>\n<DL><p>\n</DL><p>\n</DL><p>\n";
}

void TestMainWindow::checkWithNothingToCheck()
{
    QFETCH(QString, content);
    AppFixture fx;
    TfrmMain w(fx.store.get());
    if (!content.isEmpty()) {
        const QString path = fx.dir.filePath(QStringLiteral("folders.html"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content.toUtf8());
        // The QFile is still in scope during the import, so it must be closed for its buffered
        // text to reach the disk first.
        file.close();
        QuorvaneApplication::runHandler([&] { w.TFfile({path}); });
        // The import may have shown boxes of its own, and the checks below are to count those of
        // the button click alone.
        fx.infoCount = 0;
        fx.errorCount = 0;
    }
    // Taken after the import, which may have written a status text, so that a change can come only
    // from the click.
    const QString statusBefore = w.RzStatusPane1->text();
    QuorvaneApplication::runHandler([&] { w.btn2Click(); });
    QCOMPARE(fx.infoCount, 1);
    QCOMPARE(fx.infoText, QStringLiteral("没有可检测的链接"));
    QCOMPARE(fx.errorCount, 0);
    // No run started: the button keeps its caption, no completion text.
    QVERIFY(!w.checkRun().isRunning());
    QCOMPARE(w.btn2->text(), QStringLiteral("检测有效性"));
    QCOMPARE(w.RzStatusPane1->text(), statusBefore);
    QVERIFY(!w.RzStatusPane1->text().contains(QStringLiteral("检测完成")));
}

void TestMainWindow::windowIconIsTheApplications()
{
    AppFixture fx;
    TfrmMain w(fx.store.get());
    const QIcon own(QStringLiteral(":/quorvane/org.quorvane.Quorvane.svg"));
    // The icons are compared as drawn images of the same size, because QIcon has no comparison of
    // its own.
    const QImage expected = own.pixmap(64).toImage();
    // Without this check two empty images would be equal, and the test would pass with no icon at
    // all.
    QVERIFY2(!expected.isNull(), "the icon cannot be drawn: is Qt's SVG icon engine installed?");
    QCOMPARE(w.windowIcon().pixmap(64).toImage(), expected);
    // The desktop matches a window to its desktop entry by this name, so it has to equal the
    // entry's file name without ".desktop".
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("org.quorvane.Quorvane"));
}

void TestMainWindow::headerClickSortsBothWaysWithIndicator()
{
    AppFixture fx;
    TfrmMain w(fx.store.get());
    LinkGridModel& grid = w.linkGrid();
    // Leaves just the header, so the appended rows become 1 to 3 instead of following the 2499
    // blank ones.
    grid.setGridRowCount(1);
    const QStringList titles{"第10章", "第2章", "附录"};
    for (int i = 0; i < titles.size(); ++i)
        grid.appendListedRow(QString(), titles[i], QStringLiteral("http://x/%1").arg(i), i);
    // Fixed here so that the expected order does not depend on the language of the machine.
    grid.setSortLocale(QLocale(QLocale::Chinese, QLocale::China));
    QHeaderView* header = w.AdvStringGrid1->horizontalHeader();
    // Reads the titles from the model in grid order, leaving out the header in row 0.
    const auto column = [&] {
        QStringList shown;
        for (int row = 1; row < grid.gridRowCount(); ++row)
            shown << grid.cell(LinkGridModel::TitleColumn, row);
        return shown;
    };

    // The signal is sent directly, so the window need not be shown nor the header's position
    // worked out. In the result 2 comes before 10: digits are compared as numbers, where character
    // by character "第10章" would come first.
    Q_EMIT header->sectionClicked(LinkGridModel::TitleColumn);
    QCOMPARE(column(), (QStringList{"第2章", "第10章", "附录"}));
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), int(LinkGridModel::TitleColumn));
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);

    // A second click on the same column turns the order round, and the indicator must turn with
    // it.
    Q_EMIT header->sectionClicked(LinkGridModel::TitleColumn);
    QCOMPARE(column(), (QStringList{"附录", "第10章", "第2章"}));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

void TestMainWindow::statusTextThatDoesNotFitIsInTheTooltip()
{
    AppFixture fx;
    TfrmMain w(fx.store.get());
    // This text fits the pane, so a tooltip would merely repeat it.
    w.setStatusText(QStringLiteral("检测完成 总耗时 0:00:01"));
    QVERIFY(w.RzStatusPane1->toolTip().isEmpty());
    const QString longText = QStringLiteral("检测完成 总耗时 0:00:01，3 个可疑链接，12 个非网页链接未检测");
    w.setStatusText(longText);
    // The label must still hold the full text; the tooltip is an addition and not a replacement.
    QCOMPARE(w.RzStatusPane1->text(), longText);
    QCOMPARE(w.RzStatusPane1->toolTip(), longText);
}

int main(int argc, char** argv)
{
    // Qt WebEngine needs this attribute, and it has to be set before the application object is
    // made.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // A plain QApplication would not do: escapedErrorEndsOnlyItsHandler relies on this class to
    // catch what a handler throws.
    QuorvaneApplication app(argc, argv);
    QuorvaneApplication::installFontSubstitutes();
    // Fonts and style decide the sizes the layout and scroll bar tests measure, so both are in
    // place before the first window.
    app.applyStyle();
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestMainWindow.moc"
