/*
 * Triggers the context menu of the main window's link grid, along with its mouse and keyboard
 * actions, and checks the grid, clipboard and preview pane afterwards. A fixture fills three rows
 * with texts that name their own cells, so a case can tell from a text where it came from, then
 * selects a range and passes a menu action to the window's handler. The cases use grid coordinates
 * in which row 0 is the header, whereas the view's model counts its rows without it. One case may
 * start this program again as a child process and judge it by exit code and output.
 */
#include "../support/SessionFromHtml.h"
#include "AppTestSupport.h"

#include "app/BrowserPane.h"
#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "views/LinkGridModel.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QTcpServer>
#include <QUrl>

namespace {

// Cell texts name their place: column 3 of row 2 holds r2c3, although cell and setCell take the
// column first.
struct MenuFixture : AppFixture
{
    // The base class is built first and destroyed last, so the store exists before the window
    // takes its pointer and is still there while the window is torn down.
    TfrmMain window{store.get()};

    MenuFixture()
    {
        LinkGridModel& grid = window.linkGrid();
        // The count includes the header, so 4 leaves rows 1 to 3 for data.
        grid.setGridRowCount(4);
        for (int r = 1; r <= 3; ++r) {
            grid.setCheckBox(r, false);
            for (int c = 2; c <= 4; ++c)
                grid.setCell(c, r, QStringLiteral("r%1c%2").arg(r).arg(c));
        }
    }
    // Looks the action up by object name, not by caption or position. A name that matches nothing
    // gives a null pointer, which choose would pass on to Popup.
    QAction* item(const char* name) { return window.pm1->findChild<QAction*>(QString::fromLatin1(name)); }
    // Takes inclusive grid coordinates. Grid row 2 is model row 1, hence the minus one on rows,
    // while columns are the same in both.
    void select(int left, int top, int right, int bottom)
    {
        QTableView* view = window.AdvStringGrid1;
        // The current cell is set first because that call changes the selection as well. The range
        // selected next replaces that selection and leaves the top-left cell current.
        view->setCurrentIndex(view->model()->index(top - 1, left));
        view->selectionModel()->select(
            QItemSelection(view->model()->index(top - 1, left), view->model()->index(bottom - 1, right)),
            QItemSelectionModel::ClearAndSelect);
    }
    // Hands the action straight to Popup, so the menu itself need not be open, and runs it inside
    // runHandler like the other handlers called in these tests.
    void choose(const char* name)
    {
        QuorvaneApplication::runHandler([&] { window.Popup(item(name)); });
    }
};

} // namespace

// Qt Test runs the private slots as cases, in the order declared, and uses a slot ending in _data
// to fill the table for the case of the same name. The URL receiver is a public slot, so it can be
// called by name through the meta-object system without being run as a case.
class TestGridMenu : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    // The desktop's browser, as far as the tests can see it.
    void openInDesktopBrowser(const QUrl& url) { m_opened << url; }

private Q_SLOTS:
    void doubleClickPreviewsAndCtrlEnterOpensInTheDesktopBrowser();
    void menuItems();
    void copyAndCut_data();
    void copyAndCut();
    void paste_data();
    void paste();
    void rightClickKeepsTheCurrentRow();
    void tickSuspectRows();
    void browseRowWithoutUrlDoesNothing_data();
    void browseRowWithoutUrlDoesNothing();
    void firstBrowseKeepsTheNativeWindow();

private:
    // One test object serves all the cases, so URLs would pile up here from case to case; a case
    // that reads the list clears it first.
    QList<QUrl> m_opened;
    void pageTitleReplacesTheBookmarkTitle();
    void unreachablePageShowsTheFallback();
    void missingModuleStopsStartUp();
};

void TestGridMenu::menuItems()
{
    MenuFixture fx;
    const QList<QAction*> actions = fx.window.pm1->actions();
    QCOMPARE(actions.size(), 9);
    // The names skip N4, and N5 at index 3 is the separator, hence its empty caption.
    // browseRowWithoutUrlDoesNothing picks its action by index 4, which is N6, so the order
    // checked here matters there too.
    const char* const names[] = {"N1", "N2", "N3", "N5", "N6", "N7", "N8", "N9", "N10"};
    const char* const captions[] = {"剪切",
                                    "复制",
                                    "粘贴",
                                    "",
                                    "浏览当前网址",
                                    "保存检测报告…",
                                    "勾选可疑链接",
                                    "只重新检测未定的链接",
                                    "更新已迁移的网址"};
    for (int i = 0; i < 9; ++i) {
        QCOMPARE(actions[i]->objectName(), QString::fromLatin1(names[i]));
        QCOMPARE(actions[i]->text(), QString::fromUtf8(captions[i]));
    }
    QVERIFY(actions[3]->isSeparator());
}

void TestGridMenu::tickSuspectRows()
{
    MenuFixture fx;
    LinkGridModel& grid = fx.window.linkGrid();
    BookmarkSession& session = fx.window.session();
    loadSessionWithUrls(session, {QStringLiteral("http://a/"), QStringLiteral("http://b/"),
                                  QStringLiteral("http://c/"), QStringLiteral("http://d/")});
    grid.listSession();
    // rowId turns a grid row into the session's id, which is what setVerdict takes. Rows 1 and 3
    // become suspect, row 2 undecided, and row 4 gets no verdict.
    session.setVerdict(grid.rowId(1), Verdict::Suspect);
    session.setVerdict(grid.rowId(2), Verdict::Undecided);
    session.setVerdict(grid.rowId(3), Verdict::Suspect);
    grid.setCheckBox(4, true); // ticked by hand, no verdict: stays as it is
    fx.choose("N8");
    QCOMPARE(grid.isChecked(1), true);
    QCOMPARE(grid.isChecked(2), false);
    QCOMPARE(grid.isChecked(3), true);
    QCOMPARE(grid.isChecked(4), true);
    // Rows 1, 3 and 4 are ticked by now, but the message counts the two suspect rows and leaves
    // out the one ticked by hand.
    QCOMPARE(fx.window.RzStatusPane1->text(), QStringLiteral("已勾选 2 个可疑链接"));
}

void TestGridMenu::copyAndCut_data()
{
    QTest::addColumn<QRect>("range"); // left, top, right, bottom in grid coordinates
    QTest::addColumn<QString>("clipboard");
    // A point is (column, row), and a QRect built from two points includes both, so equal points
    // make a range of one cell.
    QTest::newRow("one cell: its text alone") << QRect(QPoint(3, 2), QPoint(3, 2)) << "r2c3";
    QTest::newRow("one row: tabs, no line end") << QRect(QPoint(2, 1), QPoint(4, 1)) << "r1c2\tr1c3\tr1c4";
    // With two rows the last line gets its CR LF as well, whereas the single row above gets none.
    QTest::newRow("two rows of three: CR LF after each")
        << QRect(QPoint(2, 2), QPoint(4, 3)) << "r2c2\tr2c3\tr2c4\r\nr3c2\tr3c3\tr3c4\r\n";
}

void TestGridMenu::copyAndCut()
{
    QFETCH(QRect, range);
    QFETCH(QString, clipboard);
    MenuFixture fx;
    fx.select(range.left(), range.top(), range.right(), range.bottom());
    fx.choose("N2");
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    // Copying must leave the source alone; the top-left cell of the range is the sample checked.
    QCOMPARE(fx.window.linkGrid().cell(range.left(), range.top()),
             QStringLiteral("r%1c%2").arg(range.top()).arg(range.left()));

    // Without this, the text left by the copy would satisfy the comparison after the cut even if
    // the cut wrote nothing.
    QGuiApplication::clipboard()->clear();
    fx.choose("N1");
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    // The range is emptied; every other cell keeps its text.
    for (int r = 1; r <= 3; ++r)
        for (int c = 2; c <= 4; ++c)
            QCOMPARE(fx.window.linkGrid().cell(c, r).isEmpty(), range.contains(QPoint(c, r)));
}

void TestGridMenu::paste_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QPoint>("at");
    // The expected texts of columns 2 to 4, in rows 2 and 3, after the paste.
    QTest::addColumn<QStringList>("row2");
    QTest::addColumn<QStringList>("row3");
    QTest::newRow("one cell") << "x" << QPoint(3, 2) << QStringList({"r2c2", "x", "r2c4"})
                              << QStringList({"r3c2", "r3c3", "r3c4"});
    // Pasted at column 3 of row 2: a and b fill columns 3 and 4, and c and d go to the same
    // columns one row lower.
    QTest::newRow("two lines from the top-left")
        << "a\tb\r\nc\td\r\n"
        << QPoint(3, 2) << QStringList({"r2c2", "a", "b"}) << QStringList({"r3c2", "c", "d"});
    // The trailing tab counts as a third, empty field, so r2c4 is overwritten with nothing rather
    // than kept.
    QTest::newRow("a copied range whose last cell is empty")
        << "a\tb\t" << QPoint(2, 2) << QStringList({"a", "b", ""}) << QStringList({"r3c2", "r3c3", "r3c4"});
    // Only a has a place, in column 4 of row 3. b and c would need columns 5 and 6, and d, e and f
    // would need rows 4 to 6.
    QTest::newRow("past the last row and column is dropped")
        << "a\tb\tc\nd\ne\nf" << QPoint(4, 3) << QStringList({"r2c2", "r2c3", "r2c4"})
        << QStringList({"r3c2", "r3c3", "a"});
}

void TestGridMenu::paste()
{
    QFETCH(QString, clipboard);
    QFETCH(QPoint, at);
    QFETCH(QStringList, row2);
    QFETCH(QStringList, row3);
    MenuFixture fx;
    LinkGridModel& grid = fx.window.linkGrid();
    grid.setGridRowCount(4);
    QGuiApplication::clipboard()->setText(clipboard);
    fx.select(at.x(), at.y(), at.x(), at.y());
    fx.choose("N3");
    QCOMPARE(QStringList({grid.cell(2, 2), grid.cell(3, 2), grid.cell(4, 2)}), row2);
    QCOMPARE(QStringList({grid.cell(2, 3), grid.cell(3, 3), grid.cell(4, 3)}), row3);
    // Lines beyond the last row must not make the grid longer.
    QCOMPARE(grid.gridRowCount(), 4);

    // An empty clipboard writes nothing.
    QGuiApplication::clipboard()->clear();
    fx.choose("N3");
    QCOMPARE(QStringList({grid.cell(2, 2), grid.cell(3, 2), grid.cell(4, 2)}), row2);
}

void TestGridMenu::rightClickKeepsTheCurrentRow()
{
    MenuFixture fx;
    fx.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fx.window));
    QTableView* view = fx.window.AdvStringGrid1;
    fx.select(3, 1, 3, 1);
    // Model row 2 is grid row 3, so the click lands two rows below the selected cell.
    const QRect row3 = view->visualRect(view->model()->index(2, 3));
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, row3.center());
    // The menu may come up only once events are processed, so this polls for it instead of looking
    // once.
    QTRY_VERIFY(fx.window.pm1->isVisible());
    fx.window.pm1->hide();
    QCOMPARE(fx.window.currentGridRow(), 1);
    QCOMPARE(view->selectionModel()->selectedIndexes().size(), 1);
    // A left click on the same point does move the current row. That shows the right click fell on
    // a different row and that the unchanged 1 was no accident.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row3.center());
    QCOMPARE(fx.window.currentGridRow(), 3);
}

void TestGridMenu::doubleClickPreviewsAndCtrlEnterOpensInTheDesktopBrowser()
{
    MenuFixture fx;
    LinkGridModel& grid = fx.window.linkGrid();
    // The blanks around the URL are part of the test: the comparison at the end expects them to be
    // gone.
    grid.setCell(LinkGridModel::UrlColumn, 2, QStringLiteral(" http://127.0.0.1:9/page "));
    fx.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fx.window));
    QTableView* view = fx.window.AdvStringGrid1;

    // A double click on the box column only toggles the box; elsewhere it previews the page.
    const QModelIndex box = view->model()->index(1, LinkGridModel::SelectColumn);
    view->setCurrentIndex(box);
    // The signal is emitted directly, without mouse events that would move the current cell, so
    // that cell is set beforehand.
    Q_EMIT view->doubleClicked(box);
    QVERIFY(!fx.window.WkeWebbrowser1->isVisible());
    const QModelIndex title = view->model()->index(1, LinkGridModel::TitleColumn);
    view->setCurrentIndex(title);
    Q_EMIT view->doubleClicked(title);
    QTRY_VERIFY(fx.window.WkeWebbrowser1->isVisible());

    // From here on QDesktopServices hands http URLs to the named slot of this object instead of a
    // real browser.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openInDesktopBrowser");
    m_opened.clear();
    view->setFocus();
    // The current cell is still the title in grid row 2, so the key acts on the row whose URL was
    // set above.
    QTest::keyClick(view, Qt::Key_Return, Qt::ControlModifier);
    // Removed before the comparison, since a failing QCOMPARE returns at once and would leave the
    // handler in place for later cases.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QCOMPARE(m_opened, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:9/page"))});
}

void TestGridMenu::browseRowWithoutUrlDoesNothing_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("url");
    // An empty title tells the case to leave the new window's grid as it is, so no row is set up.
    QTest::newRow("before any import") << ""
                                       << "";
    QTest::newRow("a title without a URL") << "Separator"
                                           << "";
    QTest::newRow("a URL of blanks") << "Blank"
                                     << "   ";
}

// Instead of a blank page under an empty title, the pane stays as it was.
void TestGridMenu::browseRowWithoutUrlDoesNothing()
{
    QFETCH(QString, title);
    QFETCH(QString, url);
    // MenuFixture would not do here, because it puts a text in the URL column of its rows.
    AppFixture fx;
    TfrmMain window(fx.store.get());
    window.show();
    if (!title.isEmpty()) {
        window.linkGrid().setGridRowCount(2);
        window.linkGrid().setCell(LinkGridModel::TitleColumn, 1, title);
        window.linkGrid().setCell(LinkGridModel::UrlColumn, 1, url);
    }
    // A marker text: a browse that went ahead would replace it with the row's title.
    window.Panel1->setText(QStringLiteral("old"));
    QVERIFY(!window.WkeWebbrowser1->isVisible());
    QuorvaneApplication::runHandler([&] { window.Popup(window.pm1->actions().at(4)); });
    QVERIFY(!window.WkeWebbrowser1->isVisible());
    QCOMPARE(window.Panel1->text(), QStringLiteral("old"));
    QCOMPARE(fx.errorCount, 0);
}

void TestGridMenu::firstBrowseKeepsTheNativeWindow()
{
    // Only a platform with native windows and OpenGL makes them again; the offscreen one does
    // neither, so there this case runs itself once more on an X server of its own.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (xvfbRun.isEmpty())
            QSKIP("xvfb-run is not installed");
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child sees xcb as its platform, so it passes over this branch and cannot start a
        // further child.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        // The -a option lets xvfb-run choose a free display number, and the last argument makes Qt
        // Test run this one case.
        process.start(xvfbRun, {QStringLiteral("-a"), QCoreApplication::applicationFilePath(),
                                QStringLiteral("firstBrowseKeepsTheNativeWindow")});
        QVERIFY(process.waitForFinished(120000));
        const QByteArray output = process.readAll();
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                 output.right(3000).constData());
        // An exit code of 0 is not enough, because a skipped case also ends with 0. The PASS line
        // proves that the child ran the case through.
        QVERIFY2(output.contains("PASS   : TestGridMenu::firstBrowseKeepsTheNativeWindow()"),
                 output.right(3000).constData());
        return;
    }
    MenuFixture fx;
    fx.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fx.window));
    fx.window.activateWindow();
    fx.window.Edit2->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), fx.window.Edit2);
    // The id changes if the top-level window is destroyed and created again, so equal values
    // before and after show that it was kept.
    const WId before = fx.window.winId();
    fx.choose("N6");
    QTRY_VERIFY(fx.window.WkeWebbrowser1->isVisible());
    // The pane can be visible before it has finished setting itself up, so half a second is left
    // for a late change of window or focus.
    QTest::qWait(500);
    QCOMPARE(fx.window.winId(), before);
    QCOMPARE(QApplication::focusWidget(), fx.window.Edit2);
}

void TestGridMenu::pageTitleReplacesTheBookmarkTitle()
{
    MenuFixture fx;
    const QString page = fx.dir.filePath(QStringLiteral("page.html"));
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<html><head><title>Local page title</title></head><body>hi</body></html>");
    file.close();
    fx.window.linkGrid().setCell(3, 2, QStringLiteral("Bookmark title"));
    fx.window.linkGrid().setCell(4, 2, QUrl::fromLocalFile(page).toString());
    fx.window.show();
    fx.select(3, 2, 3, 2);
    fx.choose("N6");
    QCOMPARE(fx.window.Panel1->text(), QStringLiteral("Bookmark title"));
    QTRY_COMPARE_WITH_TIMEOUT(fx.window.Panel1->text(), QStringLiteral("Local page title"), 30000);
}

void TestGridMenu::unreachablePageShowsTheFallback()
{
    MenuFixture fx;
    // A port on this machine with nothing listening.
    quint16 port;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    fx.window.linkGrid().setCell(3, 1, QStringLiteral("Unreachable"));
    fx.window.linkGrid().setCell(4, 1, QStringLiteral("http://127.0.0.1:%1/").arg(port));
    fx.window.show();
    fx.select(3, 1, 3, 1);
    fx.choose("N6");
    QCOMPARE(fx.window.Panel1->text(), QStringLiteral("Unreachable"));
    QTRY_COMPARE_WITH_TIMEOUT(fx.window.Panel1->text(), QString::fromUtf8("页面无法打开"), 30000);
}

void TestGridMenu::missingModuleStopsStartUp()
{
    // A copy of the program's folder without the browser module.
    QTemporaryDir copy;
    const QString program = copy.filePath(QStringLiteral("quorvane"));
    QVERIFY(QFile::copy(QStringLiteral(QV_BUILD_DIR "/quorvane"), program));
    QVERIFY(QFile::copy(QStringLiteral(QV_BUILD_DIR "/favorites.db"),
                        copy.filePath(QStringLiteral("favorites.db"))));
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeUser);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUORVANE_ERRORS_TO_STDERR"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.start(program, {});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(process.readAllStandardError().contains("Load wke.dll Error,Please check the file!"),
             "no error shown");
}

int main(int argc, char** argv)
{
    // Qt reads this attribute while the application object is built, so it has to be set before
    // app.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QuorvaneApplication app(argc, argv);
    TestGridMenu test;
    // argv carries the case name that firstBrowseKeepsTheNativeWindow gives its child. The
    // returned value, 0 when nothing failed, becomes the exit code that the parent process looks
    // at.
    return QTest::qExec(&test, argc, argv);
}

#include "TestGridMenu.moc"
