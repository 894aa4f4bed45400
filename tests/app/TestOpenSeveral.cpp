// The window opening several bookmark files at once, in every way it opens files: one merged
// tree, the field, the title and the status bar naming them, and nothing changed when one of
// them cannot be read.

#include "../support/ThreeBrowsers.h"
#include "AppTestSupport.h"

#include "app/FileDialog.h"
#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "app/Tfrmdup.h"
#include "views/CheckTreeModel.h"
#include "views/LinkGridModel.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// The store's rows as folder path TAB title TAB url lines.
QByteArray storedLinks(TDataModule1& store)
{
    // The lines keep the order in which the query gives the rows, so comparing two results checks
    // the order of the links as well as their contents.
    QString lines;
    SqliteQuery& q = store.StmtSelectAll();
    for (; !q.eof(); q.next())
        lines += q.fieldByName(QStringLiteral("type")) + QLatin1Char('\t') +
                 q.fieldByName(QStringLiteral("name")) + QLatin1Char('\t') +
                 q.fieldByName(QStringLiteral("url")) + QLatin1Char('\n');
    return lines.toUtf8();
}

// A window on the fixture's store with the duplicate review answered by code: each review is
// counted, its rows are noted, and it is accepted as it stands. No test has to click in it.
struct Fixture : AppFixture
{
    TfrmMain window{store.get()};
    QStringList offered; // the duplicate review's rows, "+" when ticked
    int reviews = 0;

    Fixture()
    {
        // The review deletes what its rule ticks.
        Tfrmdup::setAutoAnswer([this](Tfrmdup& dialog) {
            ++reviews;
            // Row 0 is the header, so the links start at 1.
            for (int r = 1; r < dialog.grid().gridRowCount(); ++r) {
                const DuplicateGridModel::Row row = dialog.grid().row(r);
                offered << row.name + (row.checked ? QStringLiteral("+") : QStringLiteral("-"));
            }
            return int(QDialog::Accepted);
        });
    }
    // The answer holds a pointer to this fixture, so it is taken out before the fixture goes.
    ~Fixture() { Tfrmdup::setAutoAnswer({}); }

    // QVERIFY cannot be used in a function that returns a value, hence qFatal, which ends the
    // whole run when the file cannot be written.
    QString write(const char* name, const QByteArray& html)
    {
        const QString path = dir.filePath(QString::fromUtf8(name));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the fixture");
        file.write(html);
        return path;
    }
    QStringList threeFiles()
    {
        return {write("a.html", ThreeBrowsers::A), write("b.html", ThreeBrowsers::B),
                write("c.html", ThreeBrowsers::C)};
    }

    // Opens the paths in the way named by the data row. Any name without a branch of its own, such
    // as "files", goes straight to openFiles().
    void open(const QString& way, const QStringList& paths)
    {
        if (way == QLatin1String("dialog")) {
            // The answer must be in place before the click, which asks the file dialog for names.
            FileDialog::setNextFileNames(paths);
            QuorvaneApplication::runHandler([&] { window.btn1Click(); });
        } else if (way == QLatin1String("typed")) {
            // The field takes several paths separated by "; ", the same form in which it shows
            // them after any of the ways.
            window.Edit1->setText(paths.join(QStringLiteral("; ")));
            QuorvaneApplication::runHandler([&] { window.Edit1ReturnPressed(); });
        } else if (way == QLatin1String("handed")) {
            // Here the paths travel as one string with tabs between them.
            window.openHandedFile(paths.join(QLatin1Char('\t')));
        } else {
            QuorvaneApplication::runHandler([&] { window.openFiles(paths); });
        }
    }
};

} // namespace

class TestOpenSeveral : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void severalFilesBecomeOne_data();
    void severalFilesBecomeOne();
    void unreadableFileChangesNothing();
};

// Only the way of opening differs between the rows; files and expected results are the same, so
// the ways cannot drift apart.
void TestOpenSeveral::severalFilesBecomeOne_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("open dialog") << "dialog";
    QTest::newRow("typed into the field") << "typed";
    QTest::newRow("command line") << "files";
    QTest::newRow("handed over by a later start") << "handed";
}

void TestOpenSeveral::severalFilesBecomeOne()
{
    QFETCH(QString, way);
    Fixture fx;
    const QStringList paths = fx.threeFiles();
    fx.open(way, paths);
    QCOMPARE(fx.errorCount, 0);
    QCOMPARE(fx.window.Edit1->text(), paths.join(QStringLiteral("; ")));
    // The link in two files reaches the review, which keeps the first file's.
    QCOMPARE(fx.reviews, 1);
    // Both copies of the link are offered and only the second is ticked, so accepting the review
    // deletes that one.
    QCOMPARE(fx.offered, QStringList({"Dup-", "Dup+"}));
    // The expected rows are the full merge without the second copy, which is the one under
    // Bookmarks Toolbar.
    QCOMPARE(storedLinks(*fx.store),
             QByteArray(ThreeBrowsers::Merged).replace("Bookmarks Toolbar\tDup\thttp://dup/\n", ""));
    // The files hold 5 + 4 + 1 = 10 links and the review deletes one, which leaves 9 rows below
    // the header. The status bar further down still says 10, because it tells what was read.
    QCOMPARE(fx.window.linkGrid().gridRowCount(), 1 + 9);
    QCOMPARE(fx.window.Label3->text(), QStringLiteral("9"));
    QCOMPARE(fx.window.RzStatusPane1->text(),
             QString::fromUtf8("已读入 10 个链接：a.html 5，b.html 4，c.html 1"));
    QVERIFY2(fx.window.windowTitle().startsWith(QStringLiteral("a.html + b.html + c.html* \u2014 ")),
             qPrintable(fx.window.windowTitle()));
    // The first file stands for them where one name is wanted.
    QCOMPARE(fx.window.recentFiles(), QStringList{paths.constFirst()});
}

void TestOpenSeveral::unreadableFileChangesNothing()
{
    Fixture fx;
    const QStringList paths = fx.threeFiles();
    // One file is opened first so that there is a tree, a title and a history that a failed
    // opening could damage; an empty window would prove little.
    fx.open(QStringLiteral("files"), {paths.at(1)});
    QCOMPARE(fx.errorCount, 0);
    const QByteArray stored = storedLinks(*fx.store);
    const QString title = fx.window.windowTitle();
    const QString status = fx.window.RzStatusPane1->text();
    const QStringList recent = fx.window.recentFiles();

    const QString missing = fx.dir.filePath(QStringLiteral("missing.html"));
    // The missing file stands between two readable ones, so a file has already been read when the
    // failure comes. Nothing of it may reach the store or the window.
    fx.open(QStringLiteral("dialog"), {paths.at(0), missing, paths.at(2)});
    QCOMPARE(fx.errorCount, 1);
    // Only the beginning is compared; the reason after the colon is left open.
    QVERIFY2(fx.errorText.startsWith(QStringLiteral("无法打开文件“") + missing + QStringLiteral("”：")),
             qPrintable(fx.errorText));
    QCOMPARE(storedLinks(*fx.store), stored);
    QCOMPARE(fx.window.folderTree().count(), 6);
    QCOMPARE(fx.window.windowTitle(), title);
    QCOMPARE(fx.window.RzStatusPane1->text(), status);
    QCOMPARE(fx.window.recentFiles(), recent);
    // A failed opening must also end the busy state, or the window would stay locked in it.
    QVERIFY(!fx.window.isBusy());
}

// Written out instead of QTEST_MAIN because the tests need a QuorvaneApplication. The sharing
// attribute has to be set before the application object exists.
int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QuorvaneApplication app(argc, argv);
    TestOpenSeveral test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestOpenSeveral.moc"
