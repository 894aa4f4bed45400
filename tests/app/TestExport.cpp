#include "AppTestSupport.h"

#include "app/FileDialog.h"
#include "app/MessageBox.h"
#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "app/Tfrmdup.h"
#include "bookmarks/TBookMarkParser.h"
#include "views/CheckTreeModel.h"
#include "views/LinkGridModel.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProgressBar>

namespace {

const char* const WorkedExample =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
    "<DT><H3>Work</H3>\n<DL><p>\n"
    "  <DT><A HREF=\"U1\">Mail</A>\n"
    "  <DT><H3>Docs</H3>\n  <DL><p>\n    <DT><A HREF=\"U2\">Wiki</A>\n  </DL><p>\n"
    "  <DT><A HREF=\"U3\">Calendar</A>\n"
    "</DL><p>\n"
    "<DT><H3>Home</H3>\n<DL><p>\n  <DT><A HREF=\"U4\">News</A>\n</DL><p>\n"
    "</DL><p>\n";

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray document(const QStringList& body)
{
    QByteArray bytes("\xEF\xBB\xBF");
    const QStringList header = {"<!DOCTYPE NETSCAPE-Bookmark-file-1>",
                                "<!-- This is an automatically generated file.",
                                "   It will be read and overwritten.",
                                "   DO NOT EDIT! -->",
                                "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">",
                                "<TITLE>Bookmarks</TITLE>",
                                "<H1>Bookmarks</H1>",
                                "<DL><p>"};
    for (const QString& line : header + body)
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}

// The item tree of a parse as lines: depth, kind, title and URL, in tree order.
QStringList itemLines(const QString& path)
{
    TBookMarkParser parser;
    parser.ParseBookMarkFile(path);
    QStringList lines;
    parser.tree().forEachItem([&](const TBookmark* item, int depth) {
        const char* kinds[] = {"?", "folder", "url", "separator"};
        lines << QStringLiteral("%1 %2 [%3] [%4]")
                     .arg(depth)
                     .arg(QLatin1String(kinds[item->BookMarkType]), item->Name, item->URL);
    });
    return lines;
}

struct ExportFixture : AppFixture
{
    TfrmMain window{store.get()};

    ExportFixture()
    {
        Tfrmdup::setAutoAnswer([](Tfrmdup&) { return int(QDialog::Rejected); });
        removeDeadLinkFiles(window.deadLinkFilePath());
    }
    ~ExportFixture() { Tfrmdup::setAutoAnswer({}); }
    void importFile(const QString& path)
    {
        QuorvaneApplication::runHandler([&] { window.TFfile({path}); });
    }
    void importHtml(const QByteArray& html)
    {
        const QString path = dir.filePath(QStringLiteral("in.html"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(html);
        file.close();
        importFile(path);
    }
    void tick(const QString& title)
    {
        LinkGridModel& grid = window.linkGrid();
        for (int r = 1; r < grid.gridRowCount(); ++r)
            if (grid.cell(3, r) == title)
                grid.setCheckBox(r, true);
    }
    void removeDead()
    {
        QuorvaneApplication::runHandler([&] { window.btn3Click(); });
    }
    void saveAs(const QString& path)
    {
        FileDialog::setNextFileName(path);
        QuorvaneApplication::runHandler([&] { window.btn4Click(); });
    }
};

QString link(int indent, const char* url, const char* title)
{
    return QString(indent, QLatin1Char(' ')) +
           QStringLiteral("<DT><A HREF=\"%1\">%2</A>").arg(QLatin1String(url), QLatin1String(title));
}
QString folder(int indent, const char* title)
{
    return QString(indent, QLatin1Char(' ')) +
           QStringLiteral("<DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\" >%1</H3>").arg(QLatin1String(title));
}
// The line that says when a link left, its time as withoutRemovalTimes() gives it.
QString removedAt(int indent)
{
    return QString(indent, QLatin1Char(' ')) + QStringLiteral("<DD>检测时间: T");
}
QString list(int indent, bool open)
{
    return QString(indent, QLatin1Char(' ')) +
           (open ? QStringLiteral("<DL><p>") : QStringLiteral("</DL><p>"));
}

} // namespace

class TestExport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void saveAsWritesTheWorkedExample();
    void saveAsCountsTheLinksWritten();
    void saveAsCancelledSavesNothing();
    void saveAsProposesTheCleanedName();
    void nothingToDoIsSaidAndChangesNothing_data();
    void nothingToDoIsSaidAndChangesNothing();
    void removalWritesTheDeadLinksInTheirFolders();
    void removalAnsweredNoChangesNothing();
    void removalTakesTheTickedLinkNotANamesake();
    void realExportsReadBackTheSame_data();
    void realExportsReadBackTheSame();
    void textsOfMegabytesStayWhole_data();
    void textsOfMegabytesStayWhole();
};

void TestExport::saveAsWritesTheWorkedExample()
{
    ExportFixture fx;
    fx.importHtml(WorkedExample);
    const QString path = fx.dir.filePath(QStringLiteral("saved.html"));
    fx.saveAs(path);
    QCOMPARE(fx.errorCount, 0);
    QCOMPARE(
        fileBytes(path),
        document({folder(0, "Work"), list(0, true), link(4, "U1", "Mail"), folder(4, "Docs"), list(4, true),
                  link(8, "U2", "Wiki"), list(4, false), link(4, "U3", "Calendar"), list(0, false),
                  folder(0, "Home"), list(0, true), link(4, "U4", "News"), list(0, false), list(0, false)}));
    QCOMPARE(fx.infoCount, 1);
    QCOMPARE(fx.infoText, QStringLiteral("4 个有效书签已保存在 ") + path + QStringLiteral(" 文件中."));
}

void TestExport::saveAsCountsTheLinksWritten()
{
    // Four grid rows, of which a separator and an empty folder: two links are written.
    ExportFixture fx;
    fx.importHtml("<DL><p>\n<DT><A HREF=\"http://a/\">A</A>\n<HR>\n"
                  "<DT><H3>E</H3>\n<DL><p>\n</DL><p>\n<DT><A HREF=\"http://b/\">B</A>\n</DL><p>\n");
    QCOMPARE(fx.window.linkGrid().gridRowCount() - 1, 4);
    const QString path = fx.dir.filePath(QStringLiteral("saved.html"));
    fx.saveAs(path);
    QCOMPARE(fx.errorCount, 0);
    QCOMPARE(fx.infoText, QStringLiteral("2 个有效书签已保存在 ") + path + QStringLiteral(" 文件中."));
}

void TestExport::saveAsCancelledSavesNothing()
{
    ExportFixture fx;
    fx.importHtml(WorkedExample);
    fx.saveAs(QString());
    QCOMPARE(fx.infoCount, 0);
    QCOMPARE(fx.errorCount, 0);
}

void TestExport::saveAsProposesTheCleanedName()
{
    ExportFixture fx;
    fx.importHtml(WorkedExample);
    const QString path = fx.dir.filePath(QStringLiteral("saved.html"));
    fx.saveAs(path);
    QCOMPARE(fx.errorCount, 0);
    QCOMPARE(FileDialog::lastStart(),
             QDir::toNativeSeparators(fx.dir.filePath(QStringLiteral("in-cleaned.html"))));
    QVERIFY(QFile::exists(path));
}

// Nothing ticked for a removal, nothing loaded for a save: a word in Chinese instead of the
// writer's "Invalid index." error, and the window, the files and the bar stay as they were.
void TestExport::nothingToDoIsSaidAndChangesNothing_data()
{
    QTest::addColumn<bool>("removal");
    QTest::addColumn<bool>("imported");
    QTest::addColumn<QString>("message");
    QTest::newRow("removal with nothing ticked") << true << true << "没有勾选的链接";
    QTest::newRow("removal with nothing loaded") << true << false << "没有勾选的链接";
    QTest::newRow("save as with nothing loaded") << false << false << "没有可保存的书签";
}

void TestExport::nothingToDoIsSaidAndChangesNothing()
{
    QFETCH(bool, removal);
    QFETCH(bool, imported);
    QFETCH(QString, message);

    ExportFixture fx;
    if (imported)
        fx.importHtml(WorkedExample);
    const QString saved = fx.dir.filePath(QStringLiteral("never.html"));
    QFile::remove(fx.window.deadLinkFilePath());
    const int rows = fx.window.linkGrid().gridRowCount();
    const int nodes = fx.window.folderTree().count();
    const bool barVisible = fx.window.pb1->isVisibleTo(&fx.window);
    if (removal)
        fx.removeDead();
    else
        fx.saveAs(saved);
    QCOMPARE(fx.errorCount, 0);
    QCOMPARE(fx.infoCount, 1);
    QCOMPARE(fx.infoText, message);
    QVERIFY(!QFile::exists(fx.window.deadLinkFilePath()));
    QVERIFY(!QFile::exists(saved));
    QCOMPARE(fx.window.linkGrid().gridRowCount(), rows);
    QCOMPARE(fx.window.folderTree().count(), nodes);
    QCOMPARE(fx.window.pb1->isVisibleTo(&fx.window), barVisible);
    QVERIFY(!fx.window.isBusy());
}

void TestExport::removalWritesTheDeadLinksInTheirFolders()
{
    ExportFixture fx;
    fx.importHtml(WorkedExample);
    fx.tick(QStringLiteral("Wiki"));
    fx.tick(QStringLiteral("News"));
    fx.removeDead();
    QCOMPARE(fx.errorCount, 0);
    QCOMPARE(fx.removalQuestion, QStringLiteral("删除 2 个勾选的链接？"));
    QCOMPARE(withoutRemovalTimes(fileBytes(fx.window.deadLinkFilePath())),
             document({folder(0, "Work"), list(0, true), folder(4, "Docs"), list(4, true),
                       link(8, "U2", "Wiki"), removedAt(8), list(4, false), list(0, false), folder(0, "Home"),
                       list(0, true), link(4, "U4", "News"), removedAt(4), list(0, false), list(0, false)}));
    QCOMPARE(fx.infoCount, 1);
    QCOMPARE(fx.infoText, QStringLiteral("失效链接已保存在 ") +
                              QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) +
                              QDir::separator() + QStringLiteral("失效链接.html 中"));
    QVERIFY(!fx.window.pb1->isVisibleTo(&fx.window));

    // The grid lost the two rows; the tree keeps Docs and Home without children.
    LinkGridModel& grid = fx.window.linkGrid();
    QCOMPARE(grid.gridRowCount(), 3);
    QCOMPARE(grid.cell(3, 1), QStringLiteral("Mail"));
    QCOMPARE(grid.cell(3, 2), QStringLiteral("Calendar"));
    CheckTreeModel& tree = fx.window.folderTree();
    QStringList nodes;
    for (int i = 0; i < tree.count(); ++i)
        nodes << tree.text(tree.nodeAt(i)) + QLatin1Char('/') +
                     QString::number(tree.childCount(tree.nodeAt(i)));
    QCOMPARE(nodes, QStringList({"Work/3", "Mail/0", "Docs/0", "Calendar/0", "Home/0"}));

    // Save as now leaves the emptied folders out.
    const QString saved = fx.dir.filePath(QStringLiteral("saved.html"));
    fx.saveAs(saved);
    QCOMPARE(fileBytes(saved), document({folder(0, "Work"), list(0, true), link(4, "U1", "Mail"),
                                         link(4, "U3", "Calendar"), list(0, false), list(0, false)}));
}

void TestExport::removalAnsweredNoChangesNothing()
{
    ExportFixture fx;
    fx.importHtml(WorkedExample);
    QFile::remove(fx.window.deadLinkFilePath());
    fx.tick(QStringLiteral("Wiki"));
    MessageBox::setRemovalAnswer(false);
    fx.removeDead();
    MessageBox::setRemovalAnswer(true);
    QCOMPARE(fx.removalQuestion, QStringLiteral("删除 1 个勾选的链接？"));
    QCOMPARE(fx.errorCount, 0);
    QCOMPARE(fx.infoCount, 0);
    QVERIFY(!QFileInfo::exists(fx.window.deadLinkFilePath()));
    QCOMPARE(fx.window.linkGrid().gridRowCount(), 5);
    QVERIFY(!fx.window.session().isModified());
}

void TestExport::removalTakesTheTickedLinkNotANamesake()
{
    // A dead "Home" early in the file, a live link "HOME" and a folder "Home" later on.
    ExportFixture fx;
    fx.importHtml(
        "<DL><p>\n<DT><A HREF=\"http://dead/\">Home</A>\n<DT><A HREF=\"http://live/\">HOME</A>\n"
        "<DT><H3>Home</H3>\n<DL><p>\n<DT><A HREF=\"http://inner/\">Inner</A>\n</DL><p>\n</DL><p>\n");
    LinkGridModel& grid = fx.window.linkGrid();
    grid.setCheckBox(1, true); // the dead link's own row
    fx.removeDead();
    QCOMPARE(fx.errorCount, 0);
    QCOMPARE(withoutRemovalTimes(fileBytes(fx.window.deadLinkFilePath())),
             document({link(0, "http://dead/", "Home"), removedAt(0), list(0, false)}));
    const QString saved = fx.dir.filePath(QStringLiteral("saved.html"));
    fx.saveAs(saved);
    QCOMPARE(fileBytes(saved), document({link(0, "http://live/", "HOME"), folder(0, "Home"), list(0, true),
                                         link(4, "http://inner/", "Inner"), list(0, false), list(0, false)}));
}

void TestExport::textsOfMegabytesStayWhole_data()
{
    QTest::addColumn<QString>("url");   // as written in the file
    QTest::addColumn<QString>("title"); // as written in the file
    QTest::addColumn<QString>("shownTitle");

    // Past the sizes at which the store, the tokenizer and the writer work in slices or aside,
    // with references, several scripts and a pair of surrogates across many slice boundaries.
    const QString unit = QStringLiteral("标题 &amp; &lt;b&gt; Новости 😀 it's ");
    const QString shownUnit = QStringLiteral("标题 & <b> Новости 😀 it's ");
    const int repeats = 3 * 1024 * 1024 / int(unit.toUtf8().size());
    QTest::newRow("title") << QStringLiteral("http://x.example/")
                           << unit.repeated(repeats) + QStringLiteral("end")
                           << shownUnit.repeated(repeats) + QStringLiteral("end");
    QTest::newRow("URL") << QStringLiteral("http://x.example/?q=") +
                                QStringLiteral("a&amp;b=%E4 ").repeated(300000)
                         << QStringLiteral("short") << QStringLiteral("short");
}

void TestExport::textsOfMegabytesStayWhole()
{
    QFETCH(QString, url);
    QFETCH(QString, title);
    QFETCH(QString, shownTitle);

    ExportFixture fx;
    const auto linkLine = [](const QString& u, const QString& t) {
        return QStringLiteral("<DT><A HREF=\"%1\">%2</A>").arg(u, t);
    };
    const QByteArray html = document(
        {linkLine(url, title), linkLine(QStringLiteral("U2"), QStringLiteral("small")), list(0, false)});
    // The second import replaces the rows of the first, the long one among them.
    for (int i = 0; i < 2; ++i)
        fx.importHtml(html);
    QCOMPARE(fx.errorCount, 0);

    LinkGridModel& grid = fx.window.linkGrid();
    QCOMPARE(grid.gridRowCount(), 3);
    QVERIFY(grid.cell(3, 1) == shownTitle);
    SqliteQuery& rows = fx.store->StmtSelectAll();
    QCOMPARE(rows.recordCount(), 2);
    QVERIFY(rows.fieldByName(QStringLiteral("name")) == shownTitle);
    QCOMPARE(rows.fieldByName(QStringLiteral("url")).size(),
             url.size() - url.count(QStringLiteral("&amp;")) * 4);

    const QString saved = fx.dir.filePath(QStringLiteral("saved.html"));
    fx.saveAs(saved);
    QCOMPARE(fx.errorCount, 0);
    QVERIFY(fileBytes(saved) == html);
}

void TestExport::realExportsReadBackTheSame_data()
{
    QTest::addColumn<QString>("file");
    QDirIterator it(QStringLiteral(QV_TEST_DATA_DIR "/bookmarks"), {QStringLiteral("*.html")});
    QStringList files;
    while (it.hasNext())
        files << it.next();
    files.sort();
    for (const QString& f : files)
        QTest::newRow(qPrintable(QFileInfo(f).fileName())) << f;
}

void TestExport::realExportsReadBackTheSame()
{
    QFETCH(QString, file);
    ExportFixture fx;
    fx.importFile(file);
    QCOMPARE(fx.errorCount, 0);
    const QStringList original = itemLines(file);
    if (original.isEmpty())
        QSKIP("the file holds no bookmarks");
    const QString saved = fx.dir.filePath(QStringLiteral("saved.html"));
    fx.saveAs(saved);
    QCOMPARE(fx.errorCount, 0);
    QCOMPARE(itemLines(saved), original);
}

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QuorvaneApplication app(argc, argv);
    TestExport test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestExport.moc"
