// The grid's filter in the window: typing into the filter field and choosing a verdict narrow the
// rows shown, the status bar counts them, Ctrl+F reaches the field from anywhere, and the commands
// on ticked rows act on all of them, shown or not, and say how many the filter hides.

#include "AppTestSupport.h"

#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "views/LinkGridModel.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTableView>
#include <QTreeView>

namespace {

// Five links in two folders, imported as a user would open the file.
struct FilterFixture : AppFixture
{
    // Built on the store of AppFixture, and destroyed before it because members of the derived
    // struct go first.
    TfrmMain window{store.get()};

    FilterFixture()
    {
        // Removed here and again in the destructor, so that a test never reads dead links left by
        // another.
        removeDeadLinkFiles(window.deadLinkFilePath());
        const QString path = dir.filePath(QStringLiteral("bookmarks.html"));
        QFile file(path);
        // Aborts the run, since the tests rely on these five links being there.
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the fixture");
        // Gives grid rows 1 Mail, 2 Wiki, 3 News, 4 Blog about mail and 5 Old page; the tests
        // below count on this order. The folder names Work and Reading occur in no title or URL,
        // so filtering by them tests the folder match alone.
        file.write("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
                   "<DT><H3>Work</H3>\n<DL><p>\n"
                   "<DT><A HREF=\"https://mail.example/\">Mail</A>\n"
                   "<DT><A HREF=\"https://wiki.example/\">Wiki</A>\n"
                   "</DL><p>\n"
                   "<DT><H3>Reading</H3>\n<DL><p>\n"
                   "<DT><A HREF=\"https://news.example/\">News</A>\n"
                   "<DT><A HREF=\"https://blog.example/\">Blog about mail</A>\n"
                   "<DT><A HREF=\"https://old.example/\">Old page</A>\n"
                   "</DL><p>\n</DL><p>\n");
        file.close();
        QuorvaneApplication::runHandler([&] { window.TFfile({path}); });
    }
    ~FilterFixture() { removeDeadLinkFiles(window.deadLinkFilePath()); }

    LinkGridModel& grid() { return window.linkGrid(); }
    // The titles the view shows, in its order.
    QStringList shownTitles()
    {
        QStringList titles;
        // Reads the view's own model, which holds just the rows that pass the filter and counts
        // from 0, while the grid holds all rows and counts them from 1.
        const QAbstractItemModel* model = window.AdvStringGrid1->model();
        for (int i = 0; i < model->rowCount(); ++i)
            titles << model->index(i, LinkGridModel::TitleColumn).data().toString();
        return titles;
    }
    // Searches the whole grid, hidden rows included, so its result does not depend on the filter.
    // The answer is -1 when no row has the title, which the removal test uses to show that a link
    // is gone.
    int rowOf(const QString& title)
    {
        for (int row = 1; row < grid().gridRowCount(); ++row) {
            if (grid().cell(LinkGridModel::TitleColumn, row) == title)
                return row;
        }
        return -1;
    }
    void setVerdict(const QString& title, Verdict verdict)
    {
        // The title must be in the grid, because a -1 from rowOf() would be passed on to rowId().
        window.session().setVerdict(grid().rowId(rowOf(title)), verdict);
        // Flushed at once, so that the checks which follow a verdict see its effect on the rows.
        window.session().flushChanges();
    }
    // Runs a command of the pm1 menu by the object name of its action, as if it had been chosen
    // there. The name must exist, since findChild() gives null for an unknown one.
    void choose(const char* name)
    {
        QAction* action = window.pm1->findChild<QAction*>(QString::fromLatin1(name));
        QuorvaneApplication::runHandler([&] { window.Popup(action); });
    }
};

} // namespace

class TestFilter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void filterBar();
    void typingFiltersAndCounts();
    void verdictChoice_data();
    void verdictChoice();
    void ctrlFFindsFromAnywhere_data();
    void ctrlFFindsFromAnywhere();
    void removalTakesHiddenTickedRowsAndSaysSo_data();
    void removalTakesHiddenTickedRowsAndSaysSo();
    void tickingSuspectsSaysWhatIsHidden();
    void menuAndReadoutWorkOnTheRowsShown();
};

void TestFilter::filterBar()
{
    FilterFixture fx;
    TfrmMain& w = fx.window;
    w.show();
    // The positions compared below are settled only once the window has been laid out and shown.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.Edit6->placeholderText(), QString::fromUtf8("筛选：标题、网址或文件夹包含…"));
    QStringList choices;
    for (int i = 0; i < w.cbb2->count(); ++i)
        choices << w.cbb2->itemText(i);
    // The order matters as well as the words: verdictChoice() picks its entries by index, from 0
    // for 全部 to 5 for 未检测.
    QCOMPARE(choices, QString::fromUtf8("全部 有效 失效 可疑 未定 未检测").split(QLatin1Char(' ')));
    QCOMPARE(w.cbb2->currentIndex(), 0);
    QVERIFY(w.Edit6->text().isEmpty());
    QVERIFY(w.RzStatusPane4->text().isEmpty());
    // Over the grid, inside the check area, clear of the tree, the grid and each other.
    for (QWidget* control : {static_cast<QWidget*>(w.Edit6), static_cast<QWidget*>(w.cbb2)}) {
        QVERIFY(control->isVisible());
        // Needed for the next check: geometry() is relative to the parent, so it can be compared
        // with the group box's rect() only if that box is the parent.
        QCOMPARE(control->parentWidget(), w.RzGroupBox3);
        QVERIFY(w.RzGroupBox3->rect().contains(control->geometry()));
        QVERIFY(!control->geometry().intersects(w.AdvStringGrid1->geometry()));
        QVERIFY(!control->geometry().intersects(w.rCheckTreeView1->geometry()));
        QVERIFY(control->geometry().bottom() < w.AdvStringGrid1->geometry().top());
        // With the line before, this places both controls in the strip between the folder tree
        // above and the grid below.
        QVERIFY(control->geometry().top() > w.rCheckTreeView1->geometry().bottom());
    }
    QVERIFY(!w.Edit6->geometry().intersects(w.cbb2->geometry()));
    // The filter count has a pane of its own and must not cover the neighbouring ones.
    QVERIFY(!w.RzStatusPane4->geometry().intersects(w.RzStatusPane2->geometry()));
    QVERIFY(!w.RzStatusPane4->geometry().intersects(w.RzStatusPane3->geometry()));
}

void TestFilter::typingFiltersAndCounts()
{
    FilterFixture fx;
    TfrmMain& w = fx.window;
    QCOMPARE(fx.shownTitles().size(), 5);

    // Sent as single key presses in capitals. Mail matches by title and URL, Blog about mail by
    // its title alone, as its URL has no "mail" in it.
    QTest::keyClicks(w.Edit6, QStringLiteral("MAIL"));
    // The title or the URL, without regard to case.
    QCOMPARE(fx.shownTitles(), QStringList({"Mail", "Blog about mail"}));
    QCOMPARE(w.RzStatusPane4->text(), QString::fromUtf8("显示 2 / 5 行"));

    // Matches by folder: none of the three links has "reading" in its title or URL.
    w.Edit6->setText(QStringLiteral("reading"));
    QCOMPARE(fx.shownTitles(), QStringList({"News", "Blog about mail", "Old page"}));
    QCOMPARE(w.RzStatusPane4->text(), QString::fromUtf8("显示 3 / 5 行"));

    // With no match the count stays and says 0, unlike the empty field below, which shows no count
    // at all.
    w.Edit6->setText(QStringLiteral("nothing like it"));
    QVERIFY(fx.shownTitles().isEmpty());
    QCOMPARE(w.RzStatusPane4->text(), QString::fromUtf8("显示 0 / 5 行"));

    // Emptied: every row again, and no count.
    w.Edit6->clear();
    QCOMPARE(fx.shownTitles().size(), 5);
    QVERIFY(w.RzStatusPane4->text().isEmpty());

    // The count follows rows that leave while the filter stays.
    w.Edit6->setText(QStringLiteral("example"));
    // The filter "example" is in all five URLs, so the count starts at 5 of 5. Removing one shown
    // row must lower both numbers, giving 4 of 4.
    fx.grid().setCheckBox(fx.rowOf(QStringLiteral("Old page")), true);
    QuorvaneApplication::runHandler([&] { w.btn3Click(); });
    QCOMPARE(fx.errorCount, 0);
    QCOMPARE(w.RzStatusPane4->text(), QString::fromUtf8("显示 4 / 4 行"));
}

void TestFilter::verdictChoice_data()
{
    // The index in cbb2, in the order that filterBar() checks.
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("全部") << 0 << QString()
                          << QStringList({"Mail", "Wiki", "News", "Blog about mail", "Old page"});
    QTest::newRow("有效") << 1 << QString() << QStringList({"Mail"});
    QTest::newRow("失效") << 2 << QString() << QStringList({"Wiki", "Old page"});
    QTest::newRow("可疑") << 3 << QString() << QStringList({"News"});
    QTest::newRow("未定") << 4 << QString() << QStringList({"Blog about mail"});
    // Empty because the test gives all five links another verdict first.
    QTest::newRow("未检测: not a web link, or never checked") << 5 << QString() << QStringList();
    // Both conditions must hold: 失效 alone gives Wiki and Old page, "work" alone gives Mail and
    // Wiki, so only Wiki is left.
    QTest::newRow("失效 with text") << 2 << QStringLiteral("work") << QStringList({"Wiki"});
}

void TestFilter::verdictChoice()
{
    QFETCH(int, choice);
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    FilterFixture fx;
    TfrmMain& w = fx.window;
    // Covers the four verdicts a check can reach, with Dead twice, so that one choice shows more
    // than one row.
    fx.setVerdict(QStringLiteral("Mail"), Verdict::Valid);
    fx.setVerdict(QStringLiteral("Wiki"), Verdict::Dead);
    fx.setVerdict(QStringLiteral("News"), Verdict::Suspect);
    fx.setVerdict(QStringLiteral("Blog about mail"), Verdict::Undecided);
    fx.setVerdict(QStringLiteral("Old page"), Verdict::Dead);
    w.Edit6->setText(text);
    w.cbb2->setCurrentIndex(choice);
    QCOMPARE(fx.shownTitles(), shown);
    // The count appears as soon as either the text or the choice narrows the rows, and it is of
    // all 5 links.
    if (choice == 0 && text.isEmpty())
        QVERIFY(w.RzStatusPane4->text().isEmpty());
    else
        QCOMPARE(w.RzStatusPane4->text(), QString::fromUtf8("显示 %1 / 5 行").arg(shown.size()));

    // The rows the run has not decided about yet show under 未检测, and leave as it decides.
    fx.window.session().clearCheckNotes();
    fx.window.session().flushChanges();
    w.Edit6->clear();
    w.cbb2->setCurrentIndex(5);
    // All five are back under 未检测, so clearing the notes took away the verdicts set above.
    QCOMPARE(fx.shownTitles().size(), 5);
    fx.setVerdict(QStringLiteral("News"), Verdict::NotChecked); // not a web link: stays
    // Set while the filter is already on, so the row has to leave by itself: five shown rows
    // become four.
    fx.setVerdict(QStringLiteral("Wiki"), Verdict::Valid);
    QCOMPARE(fx.shownTitles(), QStringList({"Mail", "News", "Blog about mail", "Old page"}));
    QCOMPARE(w.RzStatusPane4->text(), QString::fromUtf8("显示 4 / 5 行"));
}

void TestFilter::ctrlFFindsFromAnywhere_data()
{
    // The object name of the widget that has the focus when the keys are pressed.
    QTest::addColumn<QString>("from");
    QTest::newRow("grid") << "AdvStringGrid1";
    QTest::newRow("folder tree") << "rCheckTreeView1";
    QTest::newRow("path field") << "Edit1";
    QTest::newRow("proxy area") << "RzGroupBox1";
}

void TestFilter::ctrlFFindsFromAnywhere()
{
    QFETCH(QString, from);
    FilterFixture fx;
    TfrmMain& w = fx.window;
    w.show();
    // Keyboard focus is given only in an active window, so being exposed is not enough here.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.Edit6->setText(QStringLiteral("old"));
    QWidget* start = w.findChild<QWidget*>(from);
    QVERIFY(start);
    start->setFocus();
    // Focus can arrive a little later through the event loop, hence the retrying check; the key
    // press must not be sent before it.
    QTRY_VERIFY(start->hasFocus());
    QTest::keyClick(start, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(w.Edit6->hasFocus());
    // What was typed before is selected, so that typing replaces it.
    QCOMPARE(w.Edit6->selectedText(), QStringLiteral("old"));
    // If the old text were not replaced, the field would hold both words and no link would match.
    QTest::keyClicks(w.Edit6, QStringLiteral("wiki"));
    QCOMPARE(fx.shownTitles(), QStringList({"Wiki"}));
}

void TestFilter::removalTakesHiddenTickedRowsAndSaysSo_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("question");
    // The ticked links, Mail and Wiki, are both in Work. "reading" hides the two of them, "wiki"
    // hides only Mail and "work" hides neither.
    QTest::newRow("both hidden") << QStringLiteral("reading")
                                 << QString::fromUtf8("删除 2 个勾选的链接（其中 2 个未显示）？");
    QTest::newRow("one hidden") << QStringLiteral("wiki")
                                << QString::fromUtf8("删除 2 个勾选的链接（其中 1 个未显示）？");
    // A filter that hides no ticked row leaves the question as it is without a filter, with no
    // bracket about 0 rows.
    QTest::newRow("none hidden") << QStringLiteral("work") << QString::fromUtf8("删除 2 个勾选的链接？");
    QTest::newRow("no filter") << QString() << QString::fromUtf8("删除 2 个勾选的链接？");
}

void TestFilter::removalTakesHiddenTickedRowsAndSaysSo()
{
    QFETCH(QString, filter);
    QFETCH(QString, question);
    FilterFixture fx;
    TfrmMain& w = fx.window;
    // Ticked before the filter is set, so the ticks also have to survive the rows being hidden.
    fx.grid().setCheckBox(fx.rowOf(QStringLiteral("Mail")), true);
    fx.grid().setCheckBox(fx.rowOf(QStringLiteral("Wiki")), true);
    w.Edit6->setText(filter);
    QuorvaneApplication::runHandler([&] { w.btn3Click(); });
    QCOMPARE(fx.errorCount, 0);
    QCOMPARE(fx.removalQuestion, question);
    // Both went, from the grid, the session and the dead-link file.
    QCOMPARE(fx.grid().gridRowCount(), 1 + 3);
    // rowOf() looks through the whole grid, so -1 means removed and not merely hidden.
    QCOMPARE(fx.rowOf(QStringLiteral("Mail")), -1);
    QCOMPARE(fx.rowOf(QStringLiteral("Wiki")), -1);
    QFile dead(w.deadLinkFilePath());
    QVERIFY(dead.open(QIODevice::ReadOnly));
    const QByteArray bytes = dead.readAll();
    QVERIFY(bytes.contains("https://mail.example/"));
    QVERIFY(bytes.contains("https://wiki.example/"));
    // News was not ticked. Under "reading" it is among the rows shown, and still must not be
    // taken.
    QVERIFY(!bytes.contains("https://news.example/"));
    // The filter stays, over the rows that remain.
    QCOMPARE(w.Edit6->text(), filter);
    // gridRowOf() turns a row of the view into its grid row. After "wiki" no row is left to show,
    // and the loop has nothing to check.
    for (int i = 0; i < w.AdvStringGrid1->model()->rowCount(); ++i)
        QVERIFY(fx.grid().matchesFilter(fx.grid().gridRowOf(i)));
}

void TestFilter::tickingSuspectsSaysWhatIsHidden()
{
    FilterFixture fx;
    TfrmMain& w = fx.window;
    // Two suspects are in Reading and one in Work, so the filter "work" shows one of the three and
    // hides two.
    fx.setVerdict(QStringLiteral("Wiki"), Verdict::Suspect);
    fx.setVerdict(QStringLiteral("News"), Verdict::Suspect);
    fx.setVerdict(QStringLiteral("Old page"), Verdict::Suspect);
    w.Edit6->setText(QStringLiteral("work")); // Mail and Wiki
    fx.choose("N8");
    for (const char* title : {"Wiki", "News", "Old page"})
        QVERIFY(fx.grid().isChecked(fx.rowOf(QString::fromLatin1(title))));
    // Mail is shown but is no suspect: the command goes by the verdict, not by what is on view.
    QVERIFY(!fx.grid().isChecked(fx.rowOf(QStringLiteral("Mail"))));
    QCOMPARE(w.RzStatusPane1->text(), QString::fromUtf8("已勾选 3 个可疑链接（其中 2 个未显示）"));

    w.Edit6->clear();
    // The three are ticked already, yet the message says 3 again: it counts the suspects ticked,
    // not just those newly ticked.
    fx.choose("N8");
    QCOMPARE(w.RzStatusPane1->text(), QString::fromUtf8("已勾选 3 个可疑链接"));
}

// The view's rows stand for the grid rows they show: the clipboard, the preview and the cell
// readout take those, never the rows at the same places in the whole grid.
void TestFilter::menuAndReadoutWorkOnTheRowsShown()
{
    FilterFixture fx;
    TfrmMain& w = fx.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.Edit6->setText(QStringLiteral("reading")); // grid rows 3 4 5
    QTableView* view = w.AdvStringGrid1;
    const QAbstractItemModel* model = view->model();
    // With grid rows 3 to 5 shown, view row 1 is grid row 4. Taken without that step, row 1 would
    // be Mail.
    view->setCurrentIndex(model->index(1, LinkGridModel::TitleColumn));
    view->selectionModel()->select(QItemSelection(model->index(1, LinkGridModel::TitleColumn),
                                                  model->index(2, LinkGridModel::UrlColumn)),
                                   QItemSelectionModel::ClearAndSelect);
    QCOMPARE(w.currentGridRow(), 4);
    // Copies view rows 1 and 2 from title to URL: a tab between the cells and a line end after
    // each row, the last included.
    fx.choose("N2");
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("Blog about mail\thttps://blog.example/\r\nOld page\thttps://old.example/\r\n"));

    // Pasted lines go into the rows shown, one after another.
    w.Edit6->setText(QStringLiteral("mail")); // grid rows 1 and 4
    QCOMPARE(fx.shownTitles(), QStringList({"Mail", "Blog about mail"}));
    // Selects a single cell as the place where pasting starts; the two lines then go down from it.
    view->setCurrentIndex(model->index(0, LinkGridModel::Attempt1Column));
    view->selectionModel()->select(model->index(0, LinkGridModel::Attempt1Column),
                                   QItemSelectionModel::ClearAndSelect);
    QGuiApplication::clipboard()->setText(QStringLiteral("a\r\nb\r\n"));
    fx.choose("N3");
    QCOMPARE(fx.grid().cell(LinkGridModel::Attempt1Column, 1), QStringLiteral("a"));
    // Joined, the two cells are empty only if both are. Rows 2 and 3 are hidden between the shown
    // rows 1 and 4, so "b" has to skip them.
    QCOMPARE(fx.grid().cell(LinkGridModel::Attempt1Column, 2) +
                 fx.grid().cell(LinkGridModel::Attempt1Column, 3),
             QString());
    QCOMPARE(fx.grid().cell(LinkGridModel::Attempt1Column, 4), QStringLiteral("b"));

    // The readout names the row under the mouse by its place in the whole grid.
    w.Edit6->setText(QStringLiteral("reading"));
    // The rectangle is in viewport coordinates, so the global position is mapped from the viewport
    // and the event is sent there, not to the view.
    const QRect cell = view->visualRect(model->index(2, LinkGridModel::UrlColumn));
    QMouseEvent move(QEvent::MouseMove, cell.center(), view->viewport()->mapToGlobal(cell.center()),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Delivered directly, without waiting for the event loop, so the pane can be read on the next
    // line.
    QCoreApplication::sendEvent(view->viewport(), &move);
    // View row 2 under "reading" is grid row 5, and that is the number the readout must give.
    QCOMPARE(w.RzStatusPane2->text(), LinkGridModel::cellReadout(LinkGridModel::UrlColumn, 5));
}

int main(int argc, char** argv)
{
    // Qt needs this attribute set before the application object is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QuorvaneApplication app(argc, argv);
    TestFilter test;
    // Returns the number of failed tests, so the process ends with 0 only if none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "TestFilter.moc"
