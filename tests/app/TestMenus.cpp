// The window's menu bar: its menus and shortcuts, the commands on the selection boxes of every
// row, the files opened last (their order, their number, kept between runs, one that is gone)
// and the about box.

#include "AppTestSupport.h"

#include "app/FileDialog.h"
#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "checker/LibraryVersions.h"
#include "desktop/UserSettings.h"
#include "views/LinkGridModel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QTableView>
#include <QTimer>
#include <QTranslator>

#include <curl/curl.h>
#include <sqlite3.h>

namespace {

// A window over a store in a temporary folder, shown and active so that its shortcuts work.
struct WindowFixture : AppFixture
{
    // AppFixture is a base, so its store exists before this member is built from it, and the
    // window is destroyed before the store goes. Keep the store in the base: a store declared
    // after the window would not exist yet here.
    TfrmMain window{store.get()};

    // Callers put the result in QVERIFY, because focus and shortcuts depend on an active window.
    // False means that the window did not become active within Qt's default waiting time.
    bool showActive()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
    // Looks the action up by object name, at any depth below the menu bar, and gives null if there
    // is none. A renamed object therefore shows up as a null pointer; menuItems checks for it,
    // most other tests use the result directly.
    QAction* action(const QString& name) const { return window.menuBar()->findChild<QAction*>(name); }
    QMenu* menu(const QString& name) const { return window.menuBar()->findChild<QMenu*>(name); }
    // A bookmark file of `links` links in one folder, named after tag so that files differ.
    QString writeBookmarks(const QString& name, int links = 3, const QString& tag = QStringLiteral("x")) const
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        // An empty path tells the caller that nothing was written; the tests hand it on to open()
        // without checking, so the failure appears there or in the row counts.
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                   "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
                   "<DL><p>\n<DT><H3>Folder</H3>\n<DL><p>\n");
        for (int i = 0; i < links; ++i)
            file.write(
                QStringLiteral("<DT><A HREF=\"http://%1-%2.example/\">%1 %2</A>\n").arg(tag).arg(i).toUtf8());
        file.write("</DL><p>\n</DL><p>\n");
        return path;
    }
    // Gives back nothing: a file that cannot be opened is seen in errorCount, as
    // recentFilesOrderAndLimit checks with a missing one. Tests that need the load to have worked
    // compare gridRowCount or errorCount afterwards.
    void open(const QString& path)
    {
        QuorvaneApplication::runHandler([&] { window.TFfile({path}); });
    }
    // Starts at row 1, since the links begin there, so element i of the list belongs to grid row i
    // + 1. Three links give three values.
    QList<bool> ticks()
    {
        QList<bool> ticked;
        for (int row = 1; row < window.linkGrid().gridRowCount(); ++row)
            ticked << window.linkGrid().isChecked(row);
        return ticked;
    }
};

} // namespace

// QTest::qExec runs each slot as a test, once for every row of its _data slot if it has one, with
// init() before each run. The tests that need a window build their own WindowFixture, so rows,
// ticks and counters start afresh. The answers of MessageBox and FileDialog are static and outlast
// a test, which is why a test sets those it depends on.
class TestMenus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void menuItems_data();
    void menuItems();
    void englishMenus();
    void shortcutsRunTheirCommands_data();
    void shortcutsRunTheirCommands();
    void deleteInATextFieldStaysThere();
    void commandsKeptOutDuringAJob();
    void selectionBoxesOfAllRows();
    void selectionLeavesRowsWithoutABoxAlone();
    void recentFilesOrderAndLimit();
    void recentFilesKeptBetweenRuns();
    void recentFileChosenOpensIt();
    void recentFileThatIsGone();
    void recentFileSpellings_data();
    void recentFileSpellings();
    void aboutNamesVersionLicenceAndLibraries();
    void tlsBackendFromCurl_data();
    void tlsBackendFromCurl();
};

// Several tests end with the removal refused or the save question cancelled. Setting both answers
// back here keeps the order of the tests from mattering, and lets a modified window close without
// being held up by Cancel.
void TestMenus::init()
{
    MessageBox::setRemovalAnswer(true);
    MessageBox::setSaveAnswer(MessageBox::Discard);
}

// The values of a row must follow the order of the columns, and menuItems fetches them by these
// column names. Plain literals become QString on the way in, read as UTF-8. An empty QKeySequence
// says that the item must have no shortcut, not that the shortcut is left unchecked.
void TestMenus::menuItems_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("menuTitle");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QKeySequence>("keys");

    const QString file = QStringLiteral("文件(&F)");
    const QString edit = QStringLiteral("编辑(&E)");
    const QString check = QStringLiteral("检测(&C)");
    const QString help = QStringLiteral("帮助(&H)");
    QTest::newRow("open") << "FileMenu" << file << "actOpen"
                          << "打开…" << QKeySequence(QStringLiteral("Ctrl+O"));
    QTest::newRow("save as") << "FileMenu" << file << "actSaveAs"
                             << "另存为…" << QKeySequence(QStringLiteral("Ctrl+Shift+S"));
    QTest::newRow("check report") << "FileMenu" << file << "actSaveReport"
                                  << "保存检测报告…" << QKeySequence();
    QTest::newRow("quit") << "FileMenu" << file << "actQuit"
                          << "退出" << QKeySequence(QStringLiteral("Ctrl+Q"));
    QTest::newRow("select all") << "EditMenu" << edit << "actSelectAll"
                                << "全选" << QKeySequence();
    QTest::newRow("select none") << "EditMenu" << edit << "actSelectNone"
                                 << "全不选" << QKeySequence();
    QTest::newRow("invert") << "EditMenu" << edit << "actInvertSelection"
                            << "反选" << QKeySequence();
    QTest::newRow("find") << "EditMenu" << edit << "actFind"
                          << "查找" << QKeySequence(QStringLiteral("Ctrl+F"));
    QTest::newRow("start or stop") << "CheckMenu" << check << "actCheck"
                                   << "开始/停止" << QKeySequence(QStringLiteral("F5"));
    QTest::newRow("remove dead links") << "CheckMenu" << check << "actRemoveDead"
                                       << "删除失效链接" << QKeySequence(QStringLiteral("Delete"));
    QTest::newRow("tick suspects") << "CheckMenu" << check << "actTickSuspect"
                                   << "勾选可疑链接" << QKeySequence();
    QTest::newRow("check undecided again") << "CheckMenu" << check << "actRecheckUndecided"
                                           << "只重新检测未定的链接" << QKeySequence();
    QTest::newRow("undo") << "CheckMenu" << check << "actUndo"
                          << "撤销删除" << QKeySequence(QStringLiteral("Ctrl+Z"));
    QTest::newRow("about") << "HelpMenu" << help << "actAbout"
                           << "关于 Quorvane" << QKeySequence();
}

void TestMenus::menuItems()
{
    QFETCH(QString, menu);
    QFETCH(QString, menuTitle);
    QFETCH(QString, action);
    QFETCH(QString, caption);
    QFETCH(QKeySequence, keys);
    WindowFixture fx;
    // The menus in the order of the bar.
    QStringList titles;
    // The titles keep their ampersand mnemonics, so a changed access key fails here as well as a
    // changed order.
    for (const QAction* entry : fx.window.menuBar()->actions())
        titles << entry->text();
    QCOMPARE(titles, QStringList({QStringLiteral("文件(&F)"), QStringLiteral("编辑(&E)"),
                                  QStringLiteral("检测(&C)"), QStringLiteral("帮助(&H)")}));
    QMenu* inMenu = fx.menu(menu);
    QVERIFY(inMenu);
    QCOMPARE(inMenu->title(), menuTitle);
    QAction* item = fx.action(action);
    QVERIFY(item);
    // fx.action() finds an action anywhere below the bar; this check ties it to the menu named in
    // the row.
    QVERIFY(inMenu->actions().contains(item));
    QCOMPARE(item->text(), caption);
    QCOMPARE(item->shortcut(), keys);
    // No file has been opened in this window, so the commands must be enabled even with nothing to
    // work on. What they do then is their own matter, such as the message that F5 gives in
    // shortcutsRunTheirCommands.
    QVERIFY(item->isEnabled());
    // The files opened last sit between open and save as.
    if (action == QLatin1String("actOpen")) {
        // A submenu stands in its parent's list as its menuAction(), so that is what is searched
        // for. If open is at index 0, the recent files must be at index 1.
        const QList<QAction*> items = inMenu->actions();
        QCOMPARE(items.indexOf(item) + 1, items.indexOf(fx.menu(QStringLiteral("RecentMenu"))->menuAction()));
        QCOMPARE(fx.menu(QStringLiteral("RecentMenu"))->title(), QStringLiteral("最近打开的文件"));
    }
}

// The cast holds because main() creates a QuorvaneApplication. The translators go in before the
// window is built, so that its captions are looked up in English.
void TestMenus::englishMenus()
{
    auto* app = static_cast<QuorvaneApplication*>(qApp);
    QVERIFY(app->installTranslations(QLocale(QLocale::English, QLocale::UnitedStates)));
    QStringList captions;
    {
        // The block ends the window's life before the translators are taken away, so no window
        // sees the language change under it.
        WindowFixture fx;
        for (QAction* entry : fx.window.menuBar()->actions()) {
            captions << entry->text();
            // Goes one level deep: the recent files submenu adds its own title, not its entries.
            // Every entry of the bar must have a menu, as menu() is used without a check.
            for (const QAction* item : entry->menu()->actions()) {
                if (!item->isSeparator())
                    captions << item->text();
            }
        }
    }
    // The clean-up comes before the comparison because a failing QCOMPARE returns from the
    // function at once; with the order reversed, a wrong caption would leave the English
    // translators installed for the tests that follow. findChildren returns a separate list, so
    // deleting inside the loop does not disturb it.
    for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    QCOMPARE(captions,
             QStringList({"&File", "Open…", "Recent Files", "Save As…", "Save Check Report…", "Quit", "&Edit",
                          "Select All", "Select None", "Invert Selection", "Find", "&Check",
                          "Start/Stop Check", "Remove Dead Links", "Tick Suspect Links",
                          "Check Undecided Links Again", "Undo Removal", "&Help", "About Quorvane"}));
}

// The text in "seen" chooses both the preparation and the check in shortcutsRunTheirCommands, by
// exact comparison. A new row needs a branch there with the same text; without one, only the error
// count would be tested.
void TestMenus::shortcutsRunTheirCommands_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<bool>("loaded"); // the three-link file opened first, its second row ticked
    QTest::addColumn<QString>("seen");

    QTest::newRow("Ctrl+O opens the file chosen")
        << QKeySequence(QStringLiteral("Ctrl+O")) << false << "opened";
    QTest::newRow("Ctrl+Shift+S saves as") << QKeySequence(QStringLiteral("Ctrl+Shift+S")) << true << "saved";
    QTest::newRow("F5 starts a check") << QKeySequence(QStringLiteral("F5")) << false << "nothing to check";
    QTest::newRow("Delete removes the ticked links")
        << QKeySequence(QStringLiteral("Delete")) << true << "removal asked";
    QTest::newRow("Ctrl+F goes to the grid's filter")
        << QKeySequence(QStringLiteral("Ctrl+F")) << false << "filter focused";
    QTest::newRow("Ctrl+Q closes the window") << QKeySequence(QStringLiteral("Ctrl+Q")) << false << "closed";
    QTest::newRow("Ctrl+Z takes back a removal")
        << QKeySequence(QStringLiteral("Ctrl+Z")) << true << "undone";
}

void TestMenus::shortcutsRunTheirCommands()
{
    QFETCH(QKeySequence, keys);
    QFETCH(bool, loaded);
    QFETCH(QString, seen);
    WindowFixture fx;
    const QString bookmarks = fx.writeBookmarks(QStringLiteral("three.html"));
    const QString saved = fx.dir.filePath(QStringLiteral("saved.html"));
    if (loaded) {
        fx.open(bookmarks);
        // Three links make four rows. The tick on row 2 gives Delete something to ask about and
        // the removal before Ctrl+Z something to take.
        QCOMPARE(fx.window.linkGrid().gridRowCount(), 4);
        fx.window.linkGrid().setCheckBox(2, true);
    }
    QVERIFY(fx.showActive());
    // The keys go where the user's focus is: the proxy area at start.
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus);
    // The dialog's answer has to be in place before the keys are sent, since the command asks for
    // the file name while it handles them.
    if (seen == QLatin1String("opened"))
        FileDialog::setNextFileName(bookmarks);
    if (seen == QLatin1String("saved"))
        FileDialog::setNextFileName(saved);
    // Ctrl+Z needs a removal to take back, so the ticked link is really removed first: the count
    // goes from 4 to 3, and must be 4 again after the shortcut.
    if (seen == QLatin1String("undone")) {
        MessageBox::setRemovalAnswer(true);
        QuorvaneApplication::runHandler([&] { fx.window.btn3Click(); });
        QCOMPARE(fx.window.linkGrid().gridRowCount(), 3);
    }
    // The removal is asked and refused: no dead-link file is written.
    MessageBox::setRemovalAnswer(false);
    // The keys are sent to the focused widget rather than to the action, so the test also covers
    // how the shortcut is reached from there.
    QuorvaneApplication::runHandler([&] { QTest::keySequence(focus, keys); });

    if (seen == QLatin1String("opened")) {
        QCOMPARE(fx.window.linkGrid().gridRowCount(), 4);
        QCOMPARE(fx.window.Edit1->text(), QDir::toNativeSeparators(bookmarks));
    } else if (seen == QLatin1String("saved")) {
        QVERIFY(QFileInfo::exists(saved));
    } else if (seen == QLatin1String("nothing to check")) {
        QCOMPARE(fx.infoText, QStringLiteral("没有可检测的链接"));
    } else if (seen == QLatin1String("removal asked")) {
        QCOMPARE(fx.removalQuestion, QStringLiteral("删除 1 个勾选的链接？"));
        QCOMPARE(fx.window.linkGrid().gridRowCount(), 4);
    } else if (seen == QLatin1String("filter focused")) {
        // Focus may change only once events have been processed, so this check retries instead of
        // looking once.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(fx.window.Edit6));
    } else if (seen == QLatin1String("undone")) {
        QCOMPARE(fx.window.linkGrid().gridRowCount(), 4);
        // The link comes back in its old row with its tick, so the same removal could be asked for
        // again.
        QVERIFY(fx.window.linkGrid().isChecked(2));
    } else if (seen == QLatin1String("closed")) {
        QTRY_VERIFY(!fx.window.isVisible());
    }
    QCOMPARE(fx.errorCount, 0);
}

// Runs the same key with the same ticked link twice, in a text field and then in the grid, so that
// focus alone decides the outcome.
void TestMenus::deleteInATextFieldStaysThere()
{
    WindowFixture fx;
    fx.open(fx.writeBookmarks(QStringLiteral("three.html")));
    // Without a ticked link, an empty removalQuestion further down could simply mean that there
    // was nothing to remove.
    fx.window.linkGrid().setCheckBox(1, true);
    QVERIFY(fx.showActive());
    // Delete in a text field deletes a character; it does not remove the ticked links.
    fx.window.Edit2->setText(QStringLiteral("127.0.0.1"));
    fx.window.Edit2->setFocus();
    fx.window.Edit2->setCursorPosition(0);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(fx.window.Edit2));
    QTest::keyClick(fx.window.Edit2, Qt::Key_Delete);
    QCOMPARE(fx.window.Edit2->text(), QStringLiteral("27.0.0.1"));
    QVERIFY(fx.removalQuestion.isEmpty());
    // In the grid it does.
    MessageBox::setRemovalAnswer(false);
    fx.window.AdvStringGrid1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(fx.window.AdvStringGrid1));
    QTest::keyClick(fx.window.AdvStringGrid1, Qt::Key_Delete);
    QCOMPARE(fx.removalQuestion, QStringLiteral("删除 1 个勾选的链接？"));
}

void TestMenus::commandsKeptOutDuringAJob()
{
    // While the window asks whether to save before it closes, no other job may start: the open
    // menus show the commands that would start one greyed out, and their shortcuts do nothing.
    WindowFixture fx;
    fx.open(fx.writeBookmarks(QStringLiteral("three.html")));
    // The modified mark is what makes close() ask; it is set directly, so no link has to be
    // changed first.
    fx.window.session().setModified(true);
    QVERIFY(fx.showActive());
    QStringList enabledWhileAsked;
    QList<bool> ticksWhileAsked;
    // Cancel keeps the window open, so close() returns false and the commands can be looked at
    // again after the question.
    MessageBox::setSaveAnswer(MessageBox::Cancel);
    // This runs while the question is still pending, which is the state under test, so everything
    // is tried and recorded inside it. It holds references to the locals above and is replaced by
    // an empty function after close().
    MessageBox::setAutoAnswer([&](MessageBox::Kind kind, const QString&) {
        // Leaves message boxes of other kinds alone, so that one shown by a triggered command
        // would not start the whole round again.
        if (kind != MessageBox::SaveQuestion)
            return;
        for (const char* name : {"FileMenu", "EditMenu", "CheckMenu"}) {
            QMenu* menu = fx.menu(QString::fromLatin1(name));
            // The menus are not really popped up, so the signal is sent by hand to let the window
            // bring the enabled states up to date before they are read.
            Q_EMIT menu->aboutToShow();
            for (QAction* action : menu->actions()) {
                // Separators are actions too and count as enabled, so they have to be left out of
                // the list.
                if (action->isEnabled() && !action->isSeparator())
                    enabledWhileAsked << action->objectName();
            }
            // Ends the pretended showing before the triggers below, which then arrive as a
            // shortcut would, with no menu open.
            Q_EMIT menu->aboutToHide();
        }
        // Gives the open command a file it could load. If the command did start, it would use up
        // this name, and the call to openFileName after the question would no longer find it.
        FileDialog::setNextFileName(fx.dir.filePath(QStringLiteral("three.html")));
        fx.action(QStringLiteral("actOpen"))->trigger();
        fx.action(QStringLiteral("actSelectAll"))->trigger();
        fx.action(QStringLiteral("actRemoveDead"))->trigger();
        // Taken before the question is answered; had actSelectAll worked, the list would be three
        // times true.
        ticksWhileAsked = fx.ticks();
    });
    QVERIFY(!fx.window.close());
    MessageBox::setAutoAnswer({});
    // The names follow the order of the loop: quit from the file menu, find from the edit menu,
    // and none from the check menu.
    QCOMPARE(enabledWhileAsked, QStringList({QStringLiteral("actQuit"), QStringLiteral("actFind")}));
    QCOMPARE(ticksWhileAsked, QList<bool>({false, false, false}));
    // The open dialog was not shown: its answer is still waiting.
    QCOMPARE(FileDialog::openFileName(nullptr), fx.dir.filePath(QStringLiteral("three.html")));
    QCOMPARE(fx.removalQuestion, QString());
    // Afterwards the commands work again, by shortcut as from the menu.
    for (const char* name : {"actOpen", "actSelectAll", "actRemoveDead", "actCheck"})
        QVERIFY2(fx.action(QString::fromLatin1(name))->isEnabled(), name);
}

void TestMenus::selectionBoxesOfAllRows()
{
    WindowFixture fx;
    fx.open(fx.writeBookmarks(QStringLiteral("five.html"), 5));
    LinkGridModel& grid = fx.window.linkGrid();
    QCOMPARE(grid.gridRowCount(), 6);
    // Rows 2 and 5 of five are ticked, which reads as false, true, false, false, true. Inverting
    // gives true, false, true, true, false, hence the 3 in the status text. The uneven split tells
    // an inversion from selecting all or none.
    grid.setCheckBox(2, true);
    grid.setCheckBox(5, true);
    QVERIFY(fx.showActive());
    // The user's place in the grid survives the one repaint of all rows.
    QTableView* view = fx.window.AdvStringGrid1;
    // Row 3 is neither the first nor the last and lies in a column other than that of the boxes,
    // so a current cell that was reset or moved would be noticed.
    view->setCurrentIndex(view->model()->index(3, LinkGridModel::TitleColumn));
    const auto trigger = [&](const char* name) {
        QuorvaneApplication::runHandler([&] { fx.action(QString::fromLatin1(name))->trigger(); });
    };

    trigger("actInvertSelection");
    QCOMPARE(fx.ticks(), QList<bool>({true, false, true, true, false}));
    QCOMPARE(fx.window.RzStatusPane1->text(), QStringLiteral("已勾选 3 个链接"));
    QCOMPARE(view->currentIndex().row(), 3);
    // The enumerator is cast because QCOMPARE wants both sides to be of the same type.
    QCOMPARE(view->currentIndex().column(), int(LinkGridModel::TitleColumn));
    // The session's ticks go with the grid's: a removal takes what the grid shows ticked.
    QVERIFY(fx.window.session().isTicked(grid.rowId(1)));
    QVERIFY(!fx.window.session().isTicked(grid.rowId(2)));

    trigger("actSelectAll");
    QCOMPARE(fx.ticks(), QList<bool>(5, true));
    QCOMPARE(fx.window.RzStatusPane1->text(), QStringLiteral("已勾选 5 个链接"));
    // Row 2 was the one just checked as unticked in the session, so this shows that the session
    // followed the second command too.
    QVERIFY(fx.window.session().isTicked(grid.rowId(2)));

    trigger("actSelectNone");
    QCOMPARE(fx.ticks(), QList<bool>(5, false));
    QCOMPARE(fx.window.RzStatusPane1->text(), QStringLiteral("已勾选 0 个链接"));
    QVERIFY(!fx.window.session().isTicked(grid.rowId(1)));

    // Starting from no ticks, the inversion must tick all five. The removal below has to name the
    // same number, which ties the boxes to what btn3Click counts.
    trigger("actInvertSelection");
    QCOMPARE(fx.ticks(), QList<bool>(5, true));
    // What the boxes now say is what the removal takes.
    MessageBox::setRemovalAnswer(false);
    QuorvaneApplication::runHandler([&] { fx.window.btn3Click(); });
    QCOMPARE(fx.removalQuestion, QStringLiteral("删除 5 个勾选的链接？"));
    QCOMPARE(view->currentIndex().row(), 3);
}

void TestMenus::selectionLeavesRowsWithoutABoxAlone()
{
    // The empty grid at start has rows but no boxes: 全选 gives it none.
    WindowFixture fx;
    LinkGridModel& grid = fx.window.linkGrid();
    fx.action(QStringLiteral("actSelectAll"))->trigger();
    fx.action(QStringLiteral("actInvertSelection"))->trigger();
    // The first two rows and the last one stand for the empty grid; each must have no box and must
    // not read as ticked either.
    for (int row : {1, 2, grid.gridRowCount() - 1}) {
        QVERIFY(!grid.hasCheckBox(row));
        QVERIFY(!grid.isChecked(row));
    }
    QCOMPARE(fx.window.RzStatusPane1->text(), QStringLiteral("已勾选 0 个链接"));
}

void TestMenus::recentFilesOrderAndLimit()
{
    WindowFixture fx;
    QMenu* recent = fx.menu(QStringLiteral("RecentMenu"));
    // With no file opened yet the submenu is disabled; it is checked again as enabled once there
    // are entries.
    QVERIFY(!recent->isEnabled());
    QStringList opened;
    for (int i = 0; i < 12; ++i) {
        // Prepending keeps the expected list in the order of the menu, newest first. After twelve
        // files it runs from file11 down to file0, so the first ten end with file2, while file1
        // and file0 have dropped out.
        opened.prepend(fx.writeBookmarks(QStringLiteral("file%1.html").arg(i), 2, QString::number(i)));
        fx.open(opened.constFirst());
    }
    QCOMPARE(fx.errorCount, 0);
    // The last ten, the most recent first.
    QCOMPARE(fx.window.recentFiles(), opened.mid(0, 10));
    // Opened again, a file moves to the front, once.
    fx.open(opened.at(5));
    QStringList expected = opened.mid(0, 10);
    expected.move(5, 0);
    QCOMPARE(fx.window.recentFiles(), expected);
    // A file that could not be opened is not one of them.
    fx.open(fx.dir.filePath(QStringLiteral("missing.html")));
    QCOMPARE(fx.errorCount, 1);
    QCOMPARE(fx.window.recentFiles(), expected);

    // The menu: numbered 1 to 9 and 0, each entry naming its file.
    Q_EMIT fx.menu(QStringLiteral("FileMenu"))->aboutToShow();
    QVERIFY(recent->isEnabled());
    const QList<QAction*> entries = recent->actions();
    QCOMPARE(entries.size(), 10);
    for (int i = 0; i < entries.size(); ++i) {
        // The full path is in the action's data, while the text is a label with a number and the
        // file's name; opening must go by the data.
        QCOMPARE(entries.at(i)->data().toString(), expected.at(i));
        // Index 0 gives "&1 " and index 8 gives "&9 ". The tenth is written "1&0 ", so it reads 10
        // and has 0 as its key.
        QVERIFY2(entries.at(i)->text().startsWith(i < 9 ? QStringLiteral("&%1 ").arg(i + 1)
                                                        : QStringLiteral("1&0 ")),
                 qPrintable(entries.at(i)->text()));
    }
    QVERIFY(entries.constFirst()->text().endsWith(QFileInfo(expected.constFirst()).fileName()));
}

void TestMenus::recentFilesKeptBetweenRuns()
{
    // Declared outside the block of the first run, so the settings file is still there for the
    // second window.
    QTemporaryDir settingsDir;
    const QString settingsFile = settingsDir.filePath(QStringLiteral("quorvane.conf"));
    QStringList opened;
    {
        WindowFixture run;
        UserSettings settings(settingsFile);
        run.window.useSettings(settings);
        for (const char* name : {"a&b.html", "c.html"}) {
            opened.prepend(run.writeBookmarks(QString::fromLatin1(name)));
            run.open(opened.constFirst());
        }
        QCOMPARE(run.errorCount, 0);
        // Written at once: a run that ends without closing its window keeps them as well.
        QCOMPARE(UserSettings(settingsFile).recentFiles(), opened);
    }
    WindowFixture next;
    UserSettings settings(settingsFile);
    next.window.useSettings(settings);
    QCOMPARE(next.window.recentFiles(), opened);
    const QList<QAction*> entries = next.menu(QStringLiteral("RecentMenu"))->actions();
    QCOMPARE(entries.size(), 2);
    // An ampersand in a name is shown, not taken for a mnemonic.
    QVERIFY2(entries.at(1)->text().endsWith(QStringLiteral("a&&b.html")), qPrintable(entries.at(1)->text()));

    // A settings file edited by hand: doubles and empty entries go, at most ten are shown.
    QStringList kept;
    // The remainder makes the last two entries repeat f0 and f1, and the empty one goes in at
    // index 3, which makes 15. Dropping it and the doubles leaves f0 to f11, cut to f0 to f9.
    // Cutting to ten before dropping the empty entry would leave nine, so the order of these steps
    // matters.
    for (int i = 0; i < 14; ++i)
        kept << QStringLiteral("/data/f%1.html").arg(i % 12);
    kept.insert(3, QString());
    const QString edited = settingsDir.filePath(QStringLiteral("edited.conf"));
    // The temporary QSettings is destroyed at the end of the statement and writes its file then,
    // so UserSettings can read it below.
    QSettings(edited, QSettings::IniFormat).setValue(QStringLiteral("files/recent"), kept);
    QStringList expected;
    for (int i = 0; i < 10; ++i)
        expected << QStringLiteral("/data/f%1.html").arg(i);
    QCOMPARE(UserSettings(edited).recentFiles(), expected);
}

void TestMenus::recentFileChosenOpensIt()
{
    WindowFixture fx;
    const QString first = fx.writeBookmarks(QStringLiteral("first.html"), 2, QStringLiteral("f"));
    const QString second = fx.writeBookmarks(QStringLiteral("second.html"), 4, QStringLiteral("s"));
    fx.open(first);
    fx.open(second);
    Q_EMIT fx.menu(QStringLiteral("FileMenu"))->aboutToShow();
    // The file opened last is at index 0, so index 1 is the first one. The two files have 2 and 4
    // links, so a count of 3 rows proves that the right one was loaded.
    QAction* entry = fx.menu(QStringLiteral("RecentMenu"))->actions().at(1);
    QCOMPARE(entry->data().toString(), first);
    QuorvaneApplication::runHandler([&] { entry->trigger(); });
    QCOMPARE(fx.errorCount, 0);
    QCOMPARE(fx.window.linkGrid().gridRowCount(), 3);
    QCOMPARE(fx.window.Edit1->text(), QDir::toNativeSeparators(first));
    // Opening from the menu counts as opening: the chosen file moves to the front and the other
    // goes down one place.
    QCOMPARE(fx.window.recentFiles(), QStringList({first, second}));
}

void TestMenus::recentFileThatIsGone()
{
    WindowFixture fx;
    const QString settingsFile = fx.dir.filePath(QStringLiteral("quorvane.conf"));
    UserSettings settings(settingsFile);
    fx.window.useSettings(settings);
    const QString kept = fx.writeBookmarks(QStringLiteral("kept.html"));
    const QString gone = fx.writeBookmarks(QStringLiteral("gone.html"));
    fx.open(kept);
    fx.open(gone);
    // The file is removed after it was loaded, so the window still shows its links while the list
    // names a path that no longer exists.
    QVERIFY(QFile::remove(gone));
    Q_EMIT fx.menu(QStringLiteral("FileMenu"))->aboutToShow();
    QAction* entry = fx.menu(QStringLiteral("RecentMenu"))->actions().constFirst();
    QuorvaneApplication::runHandler([&] { entry->trigger(); });
    // Said so, taken off the list and out of the settings; the window keeps what it shows.
    QCOMPARE(fx.infoCount, 1);
    QCOMPARE(
        fx.infoText,
        QStringLiteral("文件“%1”已不存在，已从最近打开的文件中移除。").arg(QDir::toNativeSeparators(gone)));
    QCOMPARE(fx.errorCount, 0);
    QCOMPARE(fx.window.recentFiles(), QStringList{kept});
    QCOMPARE(UserSettings(settingsFile).recentFiles(), QStringList{kept});
    QCOMPARE(fx.menu(QStringLiteral("RecentMenu"))->actions().size(), 1);
    QCOMPARE(fx.window.Edit1->text(), gone);
    // Still the three links of the removed file: the failed choice must neither empty the grid nor
    // load the other file.
    QCOMPARE(fx.window.linkGrid().gridRowCount(), 4);
}

// Rows are built from path text alone; these files are not created, so the list must treat two
// spellings as one file without looking at the disk. The second row, for instance, reduces
// /a/./b/..//x.html to /a/x.html and ends with one entry.
void TestMenus::recentFileSpellings_data()
{
    QTest::addColumn<QStringList>("opened"); // in this order; "~" stands for the working folder
    QTest::addColumn<QStringList>("listed");

    QTest::newRow("the same path twice")
        << QStringList{"/b/x.html", "/a/x.html", "/b/x.html"} << QStringList{"/b/x.html", "/a/x.html"};
    QTest::newRow("dots and doubled slashes")
        << QStringList{"/a/x.html", "/a/./b/..//x.html"} << QStringList{"/a/x.html"};
    QTest::newRow("relative to the working folder")
        << QStringList{"~/x.html", "x.html"} << QStringList{"~/x.html"};
}

void TestMenus::recentFileSpellings()
{
    QFETCH(QStringList, opened);
    QFETCH(QStringList, listed);
    const QString here = QDir::currentPath();
    QStringList files;
    // Each result is fed into the next call, as if the files were opened one after another. The
    // copy is needed because replace() changes the string it is called on.
    for (const QString& file : std::as_const(opened))
        files = UserSettings::withRecentFile(files, QString(file).replace(QLatin1Char('~'), here));
    // replaceInStrings changes the list in place and returns it, so the expected paths get the
    // same working folder as the opened ones.
    QCOMPARE(files, listed.replaceInStrings(QStringLiteral("~"), here));
}

// The versions are asked of the libraries at run time, not taken from their headers, so the about
// text must name what the program is actually running with.
void TestMenus::aboutNamesVersionLicenceAndLibraries()
{
    WindowFixture fx;
    const QString text = fx.window.aboutText();
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    QVERIFY(curl && curl->ssl_version);
    // Keeps the part before the first space: "OpenSSL/3.0.13 (GnuTLS/3.7.9)" becomes
    // "OpenSSL/3.0.13". The about text is then searched for it with a space in place of the slash.
    const QString tls = QString::fromLatin1(curl->ssl_version).section(QLatin1Char(' '), 0, 0);
    for (const QString& part : {QStringLiteral("Quorvane 2.2"), QStringLiteral("GPL-3.0-or-later"),
                                QStringLiteral("Qt ") + QString::fromLatin1(qVersion()),
                                QStringLiteral("SQLite ") + QString::fromLatin1(sqlite3_libversion()),
                                QStringLiteral("libcurl ") + QString::fromLatin1(curl->version),
                                QString(tls).replace(QLatin1Char('/'), QLatin1Char(' '))})
        QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" not in ") + text));
    // This depends on the libcurl in use: the test fails where another TLS library comes first in
    // its version string.
    QVERIFY2(tls.startsWith(QLatin1String("OpenSSL/")), qPrintable(tls));

    // The menu item shows it in the about box.
    QString shownTitle;
    QString shownText;
    // Set up before the trigger, because the about box is modal and trigger() returns only after
    // it has closed. The timer fires inside the box's own event loop, reads title and text, and
    // closes it; without that the test would hang. If some other widget is active, both strings
    // stay empty and the comparisons fail.
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        shownTitle = box->windowTitle();
        shownText = box->text();
        box->accept();
    });
    fx.action(QStringLiteral("actAbout"))->trigger();
    QCOMPARE(shownTitle, QStringLiteral("关于 Quorvane"));
    QCOMPARE(shownText, text);
}

// Curl's version string puts backends that are built in but not in use in parentheses, so the
// position alone does not decide: in "(OpenSSL/3.0.13) GnuTLS/3.7.9" the answer is GnuTLS 3.7.9. A
// name without a slash has an empty version, and an empty string gives an empty name and version.
void TestMenus::tlsBackendFromCurl_data()
{
    QTest::addColumn<QString>("sslVersion");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("version");

    QTest::newRow("one backend") << "OpenSSL/3.0.13"
                                 << "OpenSSL"
                                 << "3.0.13";
    QTest::newRow("the one in use first") << "OpenSSL/3.0.13 (GnuTLS/3.7.9)"
                                          << "OpenSSL"
                                          << "3.0.13";
    QTest::newRow("the one in use after an unused one") << "(OpenSSL/3.0.13) GnuTLS/3.7.9"
                                                        << "GnuTLS"
                                                        << "3.7.9";
    QTest::newRow("no version") << "Schannel"
                                << "Schannel"
                                << "";
    QTest::newRow("none") << ""
                          << ""
                          << "";
}

// Needs no window, as tlsFromCurl works on the string it is given; this covers backends that the
// libcurl of the test machine does not have.
void TestMenus::tlsBackendFromCurl()
{
    QFETCH(QString, sslVersion);
    QFETCH(QString, name);
    QFETCH(QString, version);
    const LibraryVersions::Library tls = LibraryVersions::tlsFromCurl(sslVersion);
    QCOMPARE(tls.name, name);
    QCOMPARE(tls.version, version);
}

// Written out instead of using a QTest main macro, since the tests need a QuorvaneApplication with
// its own set-up as the application object. Qt requires the attribute to be set before that object
// is constructed.
int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QuorvaneApplication app(argc, argv);
    // Fonts and style are set up before qExec, so every window the tests build finds them in
    // place.
    QuorvaneApplication::installFontSubstitutes();
    app.applyStyle();
    TestMenus test;
    // Returns the number of failed tests, so the exit code is zero when none failed. The arguments
    // are passed on, which lets single tests be named on the command line.
    return QTest::qExec(&test, argc, argv);
}

#include "TestMenus.moc"
