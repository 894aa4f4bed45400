/*
 * Drives a real main window without a user: bookmarks are imported from a generated HTML file,
 * links leave the list by removal or duplicate deletion, and undo has to bring them back. The
 * fixture owns the window and offers snapshots of the grid, the store and the dead-link file,
 * which the tests take before and after a step and compare. Import comes first in every test,
 * because it fills the grid and deletes dead-link files left from earlier.
 */
#include "AppTestSupport.h"

#include "app/FileDialog.h"
#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "app/Tfrmdup.h"
#include "views/CheckTreeModel.h"
#include "views/LinkGridModel.h"

#include <QLabel>
#include <QSignalSpy>

namespace {

// The window works on the store owned by the base class. As a member of the derived struct it is
// built after that store and destroyed before it, so the raw pointer it was given stays valid.
struct UndoFixture : AppFixture
{
    std::unique_ptr<TfrmMain> window = std::make_unique<TfrmMain>(store.get());

    UndoFixture()
    {
        // The answer is static and so outlives the fixture; the destructor clears it to keep it
        // from reaching the next test.
        Tfrmdup::setAutoAnswer([](Tfrmdup&) { return int(QDialog::Accepted); });
    }
    ~UndoFixture() { Tfrmdup::setAutoAnswer({}); }

    // A failing check in here returns from this helper only, so the calling test still runs on
    // with whatever was loaded.
    void import(const QByteArray& html)
    {
        const QString path = dir.filePath(QStringLiteral("bookmarks.html"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(html);
        // Closing flushes the HTML to disk before the window reads it by path.
        file.close();
        removeDeadLinkFiles(window->deadLinkFilePath());
        QuorvaneApplication::runHandler([&] { window->TFfile({path}); });
        QCOMPARE(errorCount, 0);
    }
    // The grid as it shows: title, tick and what was typed, row by row.
    QStringList rows() const
    {
        const LinkGridModel& grid = window->linkGrid();
        QStringList out;
        // Row 0 is the header, which gridRowCount includes: four links give a count of 5. An
        // unticked link "a" with "typed" in its first attempt cell reads "a-typed".
        for (int row = 1; row < grid.gridRowCount(); ++row)
            out << grid.cell(LinkGridModel::TitleColumn, row) + (grid.isChecked(row) ? "+" : "-") +
                       grid.cell(LinkGridModel::Attempt1Column, row);
        return out;
    }
    // Counts in the database itself, so a grid that looks right cannot hide a store that was not
    // restored.
    int storeRows() const
    {
        SqliteQuery q(store->con1);
        q.setSql(QStringLiteral("select count(*) as n from favorites"));
        q.open();
        return q.fieldByName(QStringLiteral("n")).toInt();
    }
    // A missing file and an empty one both give an empty array; a test that must tell them apart
    // also checks that the file exists.
    QByteArray deadFile() const
    {
        QFile file(window->deadLinkFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

const QByteArray FourLinks = "<DL><p><DT><H3>F</H3><DL><p>"
                             "<DT><A HREF=\"http://a/\">a</A><DT><A HREF=\"http://b/\">b</A>"
                             "<DT><A HREF=\"http://c/\">c</A><DT><A HREF=\"http://d/\">d</A>"
                             "</DL><p></DL><p>";

} // namespace

// Ctrl+Z takes back the last removal or duplicate deletion until the next save: the rows as they
// were (order, ticks, typed cells), the folder tree, the store and the dead-link file.
class TestUndo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void removalComesBack_data();
    void removalComesBack();
    void deadLinkFileChangedSinceStays();
    void duplicatesComeBack();
    void nothingToUndoAfterASave();
    void undoWhileFiltered();
};

// Qt Test runs removalComesBack once per row here. Without an earlier file undo must delete the
// one the removal created; with one it must put back its exact bytes.
void TestUndo::removalComesBack_data()
{
    QTest::addColumn<bool>("fileBefore");
    QTest::newRow("no dead-link file before") << false;
    QTest::newRow("a dead-link file before") << true;
}

void TestUndo::removalComesBack()
{
    QFETCH(bool, fileBefore);
    UndoFixture fx;
    fx.import(FourLinks);
    LinkGridModel& grid = fx.window->linkGrid();
    grid.headerClicked(LinkGridModel::TitleColumn);
    grid.headerClicked(LinkGridModel::TitleColumn); // d c b a
    grid.setCell(LinkGridModel::Attempt1Column, 4, QStringLiteral("typed"));
    // In the descending order rows 1 and 3 are d and b, so the removal leaves c and a, the latter
    // with its typed cell.
    grid.setCheckBox(1, true);
    grid.setCheckBox(3, true);
    // Holds "d+", "c-", "b+", "a-typed": undo has to restore the sorted order and the ticks, not
    // just the links.
    const QStringList before = fx.rows();
    const QByteArray earlier = "<DL><p><DT><A HREF=\"http://old/\">old</A></DL><p>\r\n";
    if (fileBefore) {
        QFile file(fx.window->deadLinkFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    const int treeNodes = fx.window->folderTree().count();
    QVERIFY(!fx.window->canUndo());

    QuorvaneApplication::runHandler([&] { fx.window->btn3Click(); });
    QCOMPARE(fx.rows(), QStringList({"c-", "a-typed"}));
    QVERIFY(fx.deadFile().contains("http://d/"));
    QVERIFY(fx.window->session().isModified());
    QVERIFY(fx.window->canUndo());

    QuorvaneApplication::runHandler([&] { fx.window->undo(); });
    QCOMPARE(fx.errorCount, 0);
    QCOMPARE(fx.rows(), before);
    QCOMPARE(fx.window->folderTree().count(), treeNodes);
    QCOMPARE(fx.deadFile(), fileBefore ? earlier : QByteArray());
    QCOMPARE(QFile::exists(fx.window->deadLinkFilePath()), fileBefore);
    QVERIFY(!fx.window->session().isModified());
    QVERIFY(!fx.window->canUndo());
    // The count in the message is that of the two ticked links, d and b.
    QCOMPARE(fx.window->RzStatusPane1->text(), QStringLiteral("已撤销：2 个链接已恢复"));

    // The links can go again, and into the file again.
    QuorvaneApplication::runHandler([&] { fx.window->btn3Click(); });
    QCOMPARE(fx.rows(), QStringList({"c-", "a-typed"}));
    QVERIFY(fx.deadFile().contains("http://d/"));
}

void TestUndo::deadLinkFileChangedSinceStays()
{
    UndoFixture fx;
    fx.import(FourLinks);
    fx.window->linkGrid().setCheckBox(2, true);
    QuorvaneApplication::runHandler([&] { fx.window->btn3Click(); });
    QFile file(fx.window->deadLinkFilePath());
    QVERIFY(file.open(QIODevice::Append));
    file.write("<!-- the user's own line -->\r\n");
    // The file object lives on to the end of the test, so without this close the added line could
    // still sit in its buffer when the file is read back.
    file.close();
    const QByteArray changed = fx.deadFile();

    QuorvaneApplication::runHandler([&] { fx.window->undo(); });
    // The links come back; the file, changed since, is left as the user made it, and they hear so.
    QCOMPARE(fx.window->linkGrid().gridRowCount(), 5);
    QCOMPARE(fx.deadFile(), changed);
    QVERIFY2(fx.infoText.contains(QStringLiteral("失效链接文件")), qPrintable(fx.infoText));
}

void TestUndo::duplicatesComeBack()
{
    UndoFixture fx;
    // Two of the three links share an address. The import itself offers to delete the duplicate
    // and the fixture's automatic answer accepts, so an undo is available without any button being
    // clicked.
    fx.import("<DL><p><DT><A HREF=\"http://a/\">a1</A><DT><A HREF=\"http://a/\">a2</A>"
              "<DT><A HREF=\"http://b/\">b</A></DL><p>");
    QCOMPARE(fx.window->linkGrid().gridRowCount() - 1, 2);
    QCOMPARE(fx.storeRows(), 2);
    QVERIFY(fx.window->canUndo());

    QuorvaneApplication::runHandler([&] { fx.window->undo(); });
    QCOMPARE(fx.errorCount, 0);
    // a2 returns between a1 and b, not at the end.
    QCOMPARE(fx.rows(), QStringList({"a1-", "a2-", "b-"}));
    QCOMPARE(fx.storeRows(), 3);
    QCOMPARE(fx.window->folderTree().count(), 3);
    QVERIFY(!fx.window->session().isModified());
}

void TestUndo::nothingToUndoAfterASave()
{
    UndoFixture fx;
    fx.import(FourLinks);
    fx.window->linkGrid().setCheckBox(1, true);
    QuorvaneApplication::runHandler([&] { fx.window->btn3Click(); });
    QVERIFY(fx.window->canUndo());
    // Names the file for the save dialog in advance, so it must come before the click that opens
    // it.
    FileDialog::setNextFileName(fx.dir.filePath(QStringLiteral("saved.html")));
    QuorvaneApplication::runHandler([&] { fx.window->btn4Click(); });
    QCOMPARE(fx.errorCount, 0);
    QVERIFY(!fx.window->canUndo());
    // Undo with nothing to take back must change nothing: of four links one was removed, and three
    // remain.
    QuorvaneApplication::runHandler([&] { fx.window->undo(); });
    QCOMPARE(fx.window->linkGrid().gridRowCount() - 1, 3);
}

void TestUndo::undoWhileFiltered()
{
    UndoFixture fx;
    fx.import(FourLinks);
    LinkGridModel& grid = fx.window->linkGrid();
    grid.setCheckBox(1, true);
    grid.setCheckBox(2, true);
    // Set after the ticks, so that one ticked row is shown and the other hidden when the removal
    // runs.
    grid.setFilter(QStringLiteral("http://a/"), LinkGridModel::VerdictFilter::All);
    QCOMPARE(grid.shownRowCount(), 1);
    QuorvaneApplication::runHandler([&] { fx.window->btn3Click(); });
    QCOMPARE(grid.shownRowCount(), 0);
    QuorvaneApplication::runHandler([&] { fx.window->undo(); });
    // The rows come back under the filter as it stands: only the matching one shows.
    QCOMPARE(grid.gridRowCount() - 1, 4);
    QCOMPARE(grid.shownRowCount(), 1);
    // Model indexes count shown rows from 0 without the header, whereas cell and setCheckBox start
    // the links at row 1.
    QCOMPARE(grid.data(grid.index(0, LinkGridModel::TitleColumn)).toString(), QStringLiteral("a"));
}

int main(int argc, char** argv)
{
    // Qt needs the application object before the first widget, and the fixtures create windows.
    // The number of failed tests becomes the exit code, so 0 means success.
    QuorvaneApplication app(argc, argv);
    TestUndo test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestUndo.moc"
