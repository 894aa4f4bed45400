#include "AppTestSupport.h"

#include "app/FileDialog.h"
#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "views/LinkGridModel.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

namespace {

// Links with the attributes browsers write, a description and a folder with a date of its own.
const QByteArray ThreeLinks =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
    "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n"
    "    <DT><H3 ADD_DATE=\"1500000000\" LAST_MODIFIED=\"1500000001\">F</H3>\n    <DL><p>\n"
    "        <DT><A HREF=\"http://a.example/page\" ADD_DATE=\"1600000000\" LAST_MODIFIED=\"1600000001\" "
    "ICON=\"data:image/png;base64,AAAA\" TAGS=\"x,y\">a</A>\n"
    "        <DD>about a\n"
    "        <DT><A HREF=\"http://b.example/\" ADD_DATE=\"1600000002\">b</A>\n"
    "        <DT><A HREF=\"http://c.example/\" ADD_DATE=\"1600000003\">c</A>\n"
    "    </DL><p>\n</DL><p>\n";

struct MovedFixture : AppFixture
{
    TfrmMain window{store.get()};

    void import(const QByteArray& html)
    {
        const QString path = dir.filePath(QStringLiteral("bookmarks.html"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(html);
        file.close();
        QuorvaneApplication::runHandler([&] { window.TFfile({path}); });
        QCOMPARE(errorCount, 0);
    }
    LinkId id(int row) { return window.linkGrid().rowId(row); }
    // What a run records for a link whose three attempts all went to the same new place.
    void moved(int row, const QString& to)
    {
        BookmarkSession& session = window.session();
        AttemptNote note;
        note.mark = AttemptMark::Success;
        note.movedTo = to;
        for (int attempt = 1; attempt <= 3; ++attempt)
            session.setAttemptNote(id(row), attempt, note);
        session.setVerdict(id(row), Verdict::Valid, QStringLiteral("HTTP 200 ×3"), {}, to);
        session.flushChanges();
    }
    QAction* updateItem() { return window.pm1->findChild<QAction*>(QStringLiteral("N10")); }
    void update()
    {
        QuorvaneApplication::runHandler([&] { window.Popup(updateItem()); });
    }
    // The URL of each link as the grid, the session and the store hold it.
    QStringList urls()
    {
        QStringList out;
        LinkGridModel& grid = window.linkGrid();
        for (int row = 1; row < grid.gridRowCount(); ++row) {
            SqliteQuery q(store->con1);
            q.setSql(QStringLiteral("select url from favorites where id=:id"));
            q.bindValue(QStringLiteral("id"), QString::number(id(row)));
            q.open();
            out << grid.cell(LinkGridModel::UrlColumn, row) + QLatin1Char(' ') +
                       window.session().item(id(row))->URL + QLatin1Char(' ') +
                       q.fieldByName(QStringLiteral("url"));
        }
        return out;
    }
    QByteArray save(const QString& name)
    {
        const QString path = dir.filePath(name);
        FileDialog::setNextFileName(path);
        QuorvaneApplication::runHandler([&] { window.btn4Click(); });
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

// The grid menu's update of links that moved: their new URLs in the grid, the session and the
// store, taken back with Ctrl+Z until the next save, and saved with every other attribute.
class TestMovedUrls : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void updateAndUndo();
    void savedFileKeepsEveryOtherAttribute();
};

void TestMovedUrls::updateAndUndo()
{
    MovedFixture fx;
    fx.import(ThreeLinks);
    LinkGridModel& grid = fx.window.linkGrid();
    const QStringList before = {"http://a.example/page http://a.example/page http://a.example/page",
                                "http://b.example/ http://b.example/ http://b.example/",
                                "http://c.example/ http://c.example/ http://c.example/"};
    QCOMPARE(fx.urls(), before);
    QVERIFY(!fx.updateItem()->isEnabled());

    // Moved links are updated ticked or not, and whether the filter shows them or not.
    fx.moved(1, QStringLiteral("https://a.example/page"));
    fx.moved(2, QStringLiteral("https://b.example/new/"));
    grid.setCheckBox(1, true);
    grid.setFilter(QStringLiteral("c.example"), LinkGridModel::VerdictFilter::All);
    QVERIFY(fx.updateItem()->isEnabled());
    QVERIFY(!fx.window.session().isModified());

    fx.update();
    QCOMPARE(fx.errorCount, 0);
    QCOMPARE(fx.urls(), QStringList({"https://a.example/page https://a.example/page https://a.example/page",
                                     "https://b.example/new/ https://b.example/new/ https://b.example/new/",
                                     "http://c.example/ http://c.example/ http://c.example/"}));
    QCOMPARE(fx.window.RzStatusPane1->text(), QStringLiteral("已更新 2 个已迁移的网址"));
    // The links keep their ticks and their verdicts; nothing has moved any more.
    QVERIFY(grid.isChecked(1));
    QCOMPARE(grid.checkNotes(2)->verdict, Verdict::Valid);
    QVERIFY(!fx.updateItem()->isEnabled());
    QVERIFY(fx.window.session().isModified());
    QVERIFY(fx.window.canUndo());

    QuorvaneApplication::runHandler([&] { fx.window.undo(); });
    QCOMPARE(fx.errorCount, 0);
    QCOMPARE(fx.urls(), before);
    QCOMPARE(fx.window.RzStatusPane1->text(), QStringLiteral("已撤销：2 个网址已改回"));
    QVERIFY(fx.updateItem()->isEnabled());
    QVERIFY(!fx.window.session().isModified());
    QVERIFY(!fx.window.canUndo());
}

void TestMovedUrls::savedFileKeepsEveryOtherAttribute()
{
    MovedFixture fx;
    fx.import(ThreeLinks);
    const QByteArray before = fx.save(QStringLiteral("before.html"));
    QVERIFY(before.contains("HREF=\"http://a.example/page\""));

    fx.moved(1, QStringLiteral("https://a.example/page"));
    fx.update();
    const QByteArray after = fx.save(QStringLiteral("after.html"));
    QCOMPARE(fx.errorCount, 0);
    QByteArray expected = before;
    expected.replace("HREF=\"http://a.example/page\"", "HREF=\"https://a.example/page\"");
    QCOMPARE(after, expected);
    // What is saved stays.
    QVERIFY(!fx.window.canUndo());
}

int main(int argc, char** argv)
{
    QuorvaneApplication app(argc, argv);
    TestMovedUrls test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestMovedUrls.moc"
