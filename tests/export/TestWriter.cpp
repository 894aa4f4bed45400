#include "bookmarks/BookMarkTree.h"
#include "export/BookmarkWriter.h"
#include "export/WriterState.h"
#include "platform/CheckTreeModel.h"
#include "platform/TreeOps.h"
#include "store/TDataModule1.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <deque>
#include <memory>

namespace {

const QStringList Header = {
    QStringLiteral("<!DOCTYPE NETSCAPE-Bookmark-file-1>"),
    QStringLiteral("<!-- This is an automatically generated file."),
    QStringLiteral("   It will be read and overwritten."),
    QStringLiteral("   DO NOT EDIT! -->"),
    QStringLiteral("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">"),
    QStringLiteral("<TITLE>Bookmarks</TITLE>"),
    QStringLiteral("<H1>Bookmarks</H1>"),
    QStringLiteral("<DL><p>"),
};

QString folder(int indent, const QString& title)
{
    return QString(indent, QLatin1Char(' ')) +
           QStringLiteral("<DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\" >") + title + QStringLiteral("</H3>");
}
QString open(int indent)
{
    return QString(indent, QLatin1Char(' ')) + QStringLiteral("<DL><p>");
}
QString close(int indent)
{
    return QString(indent, QLatin1Char(' ')) + QStringLiteral("</DL><p>");
}
QString link(int indent, const QString& url, const QString& title)
{
    return QString(indent, QLatin1Char(' ')) + QStringLiteral("<DT><A HREF=\"") + url +
           QStringLiteral("\">") + title + QStringLiteral("</A>");
}

// A folder tree with items behind its nodes and a store holding one row per node without
// children, numbered as the import numbers them.
struct Fixture
{
    QTemporaryDir dir;
    TDataModule1 store{dir.filePath(QStringLiteral("favorites.db"))};
    CheckTreeModel tree;
    std::deque<TBookmark> items;
    qint64 nextId = 0;

    Fixture()
    {
        QFile schema(QStringLiteral(QV_SCHEMA_FILE));
        if (!schema.open(QIODevice::ReadOnly))
            qFatal("cannot read the schema");
        store.con1.execScript(QString::fromUtf8(schema.readAll()));
    }

    TBookmark* item(TBookMarkType type, const QString& name, const QString& url = QString())
    {
        items.emplace_back();
        items.back().BookMarkType = type;
        items.back().Name = name;
        items.back().URL = url;
        return &items.back();
    }
    CheckTreeModel::Node* add(CheckTreeModel::Node* parent, TBookmark* it)
    {
        return parent ? tree.addChild(parent, it->Name, it) : tree.addRoot(it->Name, it);
    }
    CheckTreeModel::Node* addFolder(CheckTreeModel::Node* parent, const QString& name)
    {
        return add(parent, item(btFolder, name));
    }
    // A node without children with its store row.
    CheckTreeModel::Node* addLeaf(CheckTreeModel::Node* parent, TBookMarkType type, const QString& name,
                                  const QString& url)
    {
        CheckTreeModel::Node* node = add(parent, item(type, name, url));
        const qint64 id = nextId++;
        store.StmtInsertLink(QString::number(id), QString(), name, url);
        tree.setId(node, id);
        return node;
    }
    CheckTreeModel::Node* addLink(CheckTreeModel::Node* parent, const QString& name, const QString& url)
    {
        return addLeaf(parent, btUrl, name, url);
    }

    // Work { Mail, Docs { Wiki }, Calendar }, Home { News }
    void buildWorkedExample()
    {
        auto* work = addFolder(nullptr, QStringLiteral("Work"));
        addLink(work, QStringLiteral("Mail"), QStringLiteral("U1"));
        auto* docs = addFolder(work, QStringLiteral("Docs"));
        addLink(docs, QStringLiteral("Wiki"), QStringLiteral("U2"));
        addLink(work, QStringLiteral("Calendar"), QStringLiteral("U3"));
        auto* home = addFolder(nullptr, QStringLiteral("Home"));
        addLink(home, QStringLiteral("News"), QStringLiteral("U4"));
    }

    QStringList write(CheckTreeModel& which, BookmarkWriter::Hooks hooks = {})
    {
        QStringList lines;
        BookmarkWriter writer(lines, store, std::move(hooks));
        writer.WriteBookmarkDocument(which);
        return lines;
    }
};

} // namespace

class TestWriter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void workedExampleByteForByte();
    void deadLinkExample();
    void linksKeepTheirOwnUrlAndTitle();
    void escapedTextReadsBack();
    void longTextEscapedInSlices_data();
    void longTextEscapedInSlices();
    void emptyFoldersAndSeparatorsKeepTheirKind();
    void missingRowStillClosesLists();
    void storeErrorEndsTheWrite();
    void emptyTreeIsInvalidIndex();
    void deepNestingWritesWithoutRecursion();
};

void TestWriter::workedExampleByteForByte()
{
    Fixture fx;
    fx.buildWorkedExample();
    const QStringList lines = fx.write(fx.tree);
    const QStringList expected = Header + QStringList{folder(0, "Work"),
                                                      open(0),
                                                      link(4, "U1", "Mail"),
                                                      folder(4, "Docs"),
                                                      open(4),
                                                      link(8, "U2", "Wiki"),
                                                      close(4),
                                                      link(4, "U3", "Calendar"),
                                                      close(0),
                                                      folder(0, "Home"),
                                                      open(0),
                                                      link(4, "U4", "News"),
                                                      close(0),
                                                      close(0)};
    QCOMPARE(lines.size(), 22);
    QCOMPARE(lines, expected);
    QCOMPARE(LastLinkLevel, 1); // the level of News, where the next import numbers from
    QVERIFY(IndentMarks.isEmpty());

    const QString path = fx.dir.filePath(QStringLiteral("out.html"));
    BookmarkWriter::SaveLines(lines, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString& line : expected)
        bytes += line.toUtf8() + "\r\n";
    QCOMPARE(file.readAll(), bytes);
}

void TestWriter::deadLinkExample()
{
    Fixture fx;
    fx.buildWorkedExample();
    CheckTreeModel scratch;
    scratch.copyFrom(fx.tree);
    // Rows Wiki (id 1) and News (id 3) were ticked.
    QVERIFY(FindAndMarkNodeById(scratch, 1, true));
    QVERIFY(FindAndMarkNodeById(scratch, 3, true));
    QVERIFY(PruneUncheckedNodes(scratch));
    const QStringList expected =
        Header + QStringList{folder(0, "Work"), open(0),  folder(4, "Docs"), open(4), link(8, "U2", "Wiki"),
                             close(4),          close(0), folder(0, "Home"), open(0), link(4, "U4", "News"),
                             close(0),          close(0)};
    QCOMPARE(fx.write(scratch), expected);
}

void TestWriter::linksKeepTheirOwnUrlAndTitle()
{
    Fixture fx;
    auto* a = fx.addFolder(nullptr, QStringLiteral("A"));
    fx.addLink(a, QStringLiteral("Home"), QStringLiteral("http://one.example/"));
    fx.addLink(a, QStringLiteral("Home"), QStringLiteral("http://two.example/"));
    // The import stores only the part after the last backslash as the name.
    auto* slashed =
        fx.add(a, fx.item(btUrl, QStringLiteral("x\\y"), QStringLiteral("http://slash.example/")));
    fx.store.StmtInsertLink(QStringLiteral("7"), QStringLiteral("A\\x"), QStringLiteral("y"),
                            QStringLiteral("http://slash.example/"));
    fx.tree.setId(slashed, 7);
    // A title equal to a folder's title.
    fx.addLink(a, QStringLiteral("A"), QStringLiteral("http://a.example/"));
    const QStringList expected = Header + QStringList{folder(0, "A"),
                                                      open(0),
                                                      link(4, "http://one.example/", "Home"),
                                                      link(4, "http://two.example/", "Home"),
                                                      link(4, "http://slash.example/", "x\\y"),
                                                      link(4, "http://a.example/", "A"),
                                                      close(0),
                                                      close(0)};
    QCOMPARE(fx.write(fx.tree), expected);
}

void TestWriter::escapedTextReadsBack()
{
    Fixture fx;
    fx.addLink(nullptr, QStringLiteral("<!-- a & b \"c\" -->"),
               QStringLiteral("http://x.example/?q=\"1\"&r=<2>"));
    const QStringList lines = fx.write(fx.tree);
    QCOMPARE(lines.at(8), link(0, "http://x.example/?q=&quot;1&quot;&amp;r=&lt;2&gt;",
                               "&lt;!-- a &amp; b &quot;c&quot; --&gt;"));
}

void TestWriter::longTextEscapedInSlices_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("slices");

    constexpr qsizetype slice = BookmarkWriter::EscapeSliceChars;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("one slice, every special") << QStringLiteral("a&b<c>d\"e") << 1;
    QTest::newRow("exactly one slice") << QString(slice, QLatin1Char('&')) << 1;
    QTest::newRow("specials on both sides of the cuts")
        << QString(slice - 1, QLatin1Char('a')) + QStringLiteral("&<") + QString(slice - 2, QChar(0x4E2D)) +
               QStringLiteral("\">x")
        << 3;
    // The halves of a pair land in different slices.
    QTest::newRow("surrogate pair across a cut")
        << QString(slice - 1, QLatin1Char('b')) + QStringLiteral("😀 & end") << 2;
}

void TestWriter::longTextEscapedInSlices()
{
    QFETCH(QString, text);
    QFETCH(int, slices);

    int between = 0;
    QString line = QStringLiteral("x");
    BookmarkWriter::appendEscaped(line, text, [&] { ++between; });
    QVERIFY(line == QStringLiteral("x") + BookmarkWriter::escape(text));
    QCOMPARE(between, std::max(0, slices - 1));

    // Through a whole write: the title and the URL go out escaped, with the window's events
    // between their slices as well as before every node.
    Fixture fx;
    fx.addLink(nullptr, text, text);
    int events = 0;
    BookmarkWriter::Hooks hooks;
    hooks.processEvents = [&] { ++events; };
    const QStringList lines = fx.write(fx.tree, hooks);
    QVERIFY(lines.at(8) == link(0, BookmarkWriter::escape(text), BookmarkWriter::escape(text)));
    QCOMPARE(events, 1 + 2 * std::max(0, slices - 1));
}

void TestWriter::emptyFoldersAndSeparatorsKeepTheirKind()
{
    Fixture fx;
    auto* a = fx.addFolder(nullptr, QStringLiteral("A"));
    fx.addLeaf(a, btFolder, QStringLiteral("Empty"), QString());
    fx.addLeaf(a, btSeparator, QStringLiteral("----- seperator -----"), QString());
    fx.addLink(a, QStringLiteral("L"), QStringLiteral("u"));
    // A folder whose children were all removed has no row of its own and is left out.
    auto* emptied = fx.addFolder(nullptr, QStringLiteral("Emptied"));
    Q_UNUSED(emptied);
    fx.addLeaf(nullptr, btSeparator, QStringLiteral("----- seperator -----"), QString());
    const QStringList expected = Header + QStringList{folder(0, "A"),    open(0),  folder(4, "Empty"),
                                                      open(4),           close(4), QStringLiteral("    <HR>"),
                                                      link(4, "u", "L"), close(0), QStringLiteral("<HR>"),
                                                      close(0)};
    QCOMPARE(fx.write(fx.tree), expected);
}

void TestWriter::missingRowStillClosesLists()
{
    Fixture fx;
    auto* a = fx.addFolder(nullptr, QStringLiteral("A"));
    auto* b = fx.addFolder(a, QStringLiteral("B"));
    // A node without an id and whose title has no row: no line, but the lists still close.
    fx.add(b, fx.item(btUrl, QStringLiteral("ghost")));
    fx.addLink(nullptr, QStringLiteral("Top"), QStringLiteral("t"));
    const QStringList expected =
        Header + QStringList{folder(0, "A"), open(0),  folder(4, "B"),      open(4),
                             close(4),       close(0), link(0, "t", "Top"), close(0)};
    QCOMPARE(fx.write(fx.tree), expected);
}

void TestWriter::storeErrorEndsTheWrite()
{
    // A link whose URL the store cannot give makes the whole write fail, rather than a document
    // without it.
    Fixture fx;
    auto* a = fx.addFolder(nullptr, QStringLiteral("A"));
    fx.addLink(a, QStringLiteral("kept"), QStringLiteral("u"));
    fx.store.con1.close();
    try {
        fx.write(fx.tree);
        QFAIL("a write without the store's URLs must fail");
    } catch (const StoreError& e) {
        QCOMPARE(e.message(), QStringLiteral("SQLite error: database is not open"));
    }
}

void TestWriter::emptyTreeIsInvalidIndex()
{
    Fixture fx;
    QStringList lines;
    BookmarkWriter writer(lines, fx.store);
    try {
        writer.WriteBookmarkDocument(fx.tree);
        QFAIL("an empty tree must not write");
    } catch (const WriterError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Invalid index"));
    }
    QCOMPARE(lines, Header + QStringList{close(0)});
}

void TestWriter::deepNestingWritesWithoutRecursion()
{
    // The walk runs on a thread with a small stack, which a walk that recursed once per folder
    // would overflow at this depth.
    Fixture fx;
    constexpr int Depth = 3000;
    CheckTreeModel::Node* parent = nullptr;
    for (int i = 0; i < Depth; ++i)
        parent = fx.addFolder(parent, QStringLiteral("f"));
    fx.addLink(parent, QStringLiteral("deep"), QStringLiteral("u"));
    QStringList lines;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        BookmarkWriter writer(lines, fx.store);
        writer.WriteBookmarkDocument(fx.tree);
    }));
    thread->setStackSize(256 * 1024);
    thread->start();
    QVERIFY(thread->wait(60000));
    QCOMPARE(lines.size(), 8 + 2 * Depth + 1 + Depth + 1);
    QCOMPARE(lines.at(8 + 2 * Depth), link(4 * 64, "u", "deep")); // indentation stops at 64 levels
    QCOMPARE(lines.last(), close(0));
}

QTEST_GUILESS_MAIN(TestWriter)
#include "TestWriter.moc"
