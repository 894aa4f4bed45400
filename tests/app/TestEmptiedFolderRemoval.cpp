// The removal's offer to take the folders it empties along: the question, the folder tree, the
// grid, the store, the saved file, and Ctrl+Z.

#include "AppTestSupport.h"

#include "../support/SessionFromHtml.h"
#include "app/FileDialog.h"
#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "app/Tfrmdup.h"
#include "views/CheckTreeModel.h"
#include "views/LinkGridModel.h"

namespace {

// Keep { k, Gone { g, ---- } }, Made { }, t
const QByteArray File = "<DL><p><DT><H3>Keep</H3><DL><p><DT><A HREF=\"http://k/\">k</A>"
                        "<DT><H3>Gone</H3><DL><p><DT><A HREF=\"http://g/\">g</A><HR></DL><p></DL><p>"
                        "<DT><H3>Made</H3><DL><p></DL><p><DT><A HREF=\"http://t/\">t</A></DL><p>";

// Gives a separator a fixed "-" whatever title it carries, so the dumps below stay short; the grid
// shows the longer Separator text instead.
QString name(const TBookmark* item)
{
    return item->BookMarkType == btSeparator ? QStringLiteral("-") : item->Name;
}

// The folder tree as "Folder(child,child)", separators as "-".
QString dump(const CheckTreeModel& tree, CheckTreeModel::Node* node)
{
    // A null node gives an empty string, which is what ends the recursion.
    QStringList out;
    for (; node; node = tree.nextSibling(node)) {
        QString text = name(static_cast<const TBookmark*>(tree.data(node)));
        // Asks for children, not for the type, so a folder without any prints bare: Made looks
        // like the link t here, while the bookmark overload below writes it as "Made()".
        if (tree.hasChildren(node))
            text += QLatin1Char('(') + dump(tree, tree.firstChild(node)) + QLatin1Char(')');
        out << text;
    }
    return out.join(QLatin1Char(','));
}

// The same for a bookmark tree; folders that are empty show "()".
QString dump(const BookMarkTree& items, const TBookmark* item)
{
    QStringList out;
    for (; item; item = items.nextSibling(item)) {
        QString text = name(item);
        // Decided by type, so that a saved folder that is empty can be told from a link of the
        // same name.
        if (item->BookMarkType == btFolder)
            text += QLatin1Char('(') + dump(items, items.firstChild(item)) + QLatin1Char(')');
        out << text;
    }
    return out.join(QLatin1Char(','));
}

struct Fixture : AppFixture
{
    // A member of the derived struct, so it is destroyed before the store in AppFixture that it
    // was given.
    std::unique_ptr<TfrmMain> window = std::make_unique<TfrmMain>(store.get());

    Fixture()
    {
        // Set before the import, so that a Tfrmdup opened by it is answered as rejected without a
        // user.
        Tfrmdup::setAutoAnswer([](Tfrmdup&) { return int(QDialog::Rejected); });
        const QString path = dir.filePath(QStringLiteral("bookmarks.html"));
        QFile file(path);
        // Aborts the run, since a test going on without the input would only fail later and less
        // clearly.
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the bookmark file");
        file.write(File);
        file.close();
        removeDeadLinkFiles(window->deadLinkFilePath());
        QuorvaneApplication::runHandler([&] { window->TFfile({path}); });
    }
    ~Fixture()
    {
        // Runs also when a QCOMPARE leaves the test early. The two answers are static and would
        // otherwise carry over into the next data row.
        removeDeadLinkFiles(window->deadLinkFilePath());
        Tfrmdup::setAutoAnswer({});
        MessageBox::setRemovalOptionAnswer(false);
    }
    QString tree() const { return dump(window->folderTree(), window->folderTree().firstNode()); }
    QStringList rows() const
    {
        QStringList out;
        const LinkGridModel& grid = window->linkGrid();
        // Row 0 is not a bookmark. The import gives five rows, k, g, the separator, Made and t: an
        // empty folder has a row of its own, a filled one has none.
        for (int row = 1; row < grid.gridRowCount(); ++row)
            out << grid.cell(LinkGridModel::TitleColumn, row);
        return out;
    }
    int storeRows() const
    {
        // Counts in the database itself, so a row that left the grid but stayed in the store is
        // noticed.
        SqliteQuery q(store->con1);
        q.setSql(QStringLiteral("select count(*) as n from favorites"));
        q.open();
        return q.fieldByName(QStringLiteral("n")).toInt();
    }
    void tick(const QString& title)
    {
        // Ticks each row with this title and does nothing if there is none; the titles used here,
        // g and t, occur once.
        const LinkGridModel& grid = window->linkGrid();
        for (int row = 1; row < grid.gridRowCount(); ++row) {
            if (grid.cell(LinkGridModel::TitleColumn, row) == title)
                window->linkGrid().setCheckBox(row, true);
        }
    }
    // The file a save writes, read back.
    QString saved()
    {
        const QString path = dir.filePath(QStringLiteral("saved.html"));
        FileDialog::setNextFileName(path);
        QuorvaneApplication::runHandler([&] { window->btn4Click(); });
        QFile file(path);
        // This text matches none of the expected dumps, so a save that wrote nothing fails the
        // caller's comparison.
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("<not saved>");
        // Parsed again rather than compared as bytes, so only the structure and the names count.
        BookmarkSession back;
        loadSessionFromHtml(back, file.readAll());
        return dump(back.items(), back.items().firstItem());
    }
};

const QString Separator = QStringLiteral("----- seperator -----");

} // namespace

class TestEmptiedFolderRemoval : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void removal_data();
    void removal();
};

void TestEmptiedFolderRemoval::removal_data()
{
    QTest::addColumn<QString>("ticked");
    QTest::addColumn<bool>("chosen");
    // Empty where no check box is expected.
    QTest::addColumn<QString>("option"); // the check box the question offers
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("saved");

    // The count is 1 because only Gone is emptied by the removal; Made was empty before and is not
    // counted.
    const QString option = QStringLiteral("同时删除 1 个因此变空的文件夹");
    QTest::newRow("offered, not chosen: the folder stays with its separator")
        << "g" << false << option << "Keep(k,Gone(-)),Made,t" << QStringList{"k", Separator, "Made", "t"}
        << "Keep(k,Gone(-)),Made(),t";
    QTest::newRow("chosen: the folder leaves with its separator")
        << "g" << true << option << "Keep(k),Made,t" << QStringList{"k", "Made", "t"} << "Keep(k),Made(),t";
    // The answer is yes although nothing is offered: it must have no effect, and Made, empty from
    // the start, must stay.
    QTest::newRow("nothing emptied, nothing offered")
        << "t" << true << QString() << "Keep(k,Gone(g,-)),Made" << QStringList{"k", "g", Separator, "Made"}
        << "Keep(k,Gone(g,-)),Made()";
}

// Removes, undoes, then removes again and saves, with a new Fixture for each data row.
void TestEmptiedFolderRemoval::removal()
{
    QFETCH(QString, ticked);
    QFETCH(bool, chosen);
    QFETCH(QString, option);
    QFETCH(QString, tree);
    QFETCH(QStringList, rows);
    QFETCH(QString, saved);

    Fixture fx;
    const QString treeBefore = fx.tree();
    const QStringList rowsBefore = fx.rows();
    const int storeBefore = fx.storeRows();
    QCOMPARE(treeBefore, QStringLiteral("Keep(k,Gone(g,-)),Made,t"));

    fx.tick(ticked);
    // Must be set before btn3Click(), which asks the question while it runs.
    MessageBox::setRemovalOptionAnswer(chosen);
    QuorvaneApplication::runHandler([&] { fx.window->btn3Click(); });
    QCOMPARE(fx.errorCount, 0);
    QCOMPARE(MessageBox::removalOption(), option);
    QCOMPARE(fx.tree(), tree);
    QCOMPARE(fx.rows(), rows);
    // The store holds one row for each grid row, the separator and the empty folder included.
    QCOMPARE(fx.storeRows(), rows.size());

    // Ctrl+Z brings back the folder with the links.
    QuorvaneApplication::runHandler([&] { fx.window->undo(); });
    QCOMPARE(fx.errorCount, 0);
    QCOMPARE(fx.tree(), treeBefore);
    QCOMPARE(fx.rows(), rowsBefore);
    QCOMPARE(fx.storeRows(), storeBefore);

    // Once more, and saved: the file holds what the window shows.
    QuorvaneApplication::runHandler([&] { fx.window->btn3Click(); });
    // Nothing was ticked again before this second removal, so it also shows that undo brought the
    // tick back; without it the saved tree would still hold the link.
    QCOMPARE(fx.saved(), saved);
    QCOMPARE(fx.errorCount, 0);
}

int main(int argc, char** argv)
{
    // Has to exist before a test creates its first widget.
    QuorvaneApplication app(argc, argv);
    TestEmptiedFolderRemoval test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestEmptiedFolderRemoval.moc"
