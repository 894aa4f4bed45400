// The folders a removal of links leaves empty: which ones, what leaves with them, what the
// writer then writes, and the way back.

#include "export/BookmarkWriter.h"
#include "export/EmptiedFolders.h"

#include "../support/SessionFromHtml.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The ids come in the order the tree walk meets the items, not in the order of the titles. A title
// that matches nothing is skipped silently, so a misspelt one shows up as a shorter list.
QList<LinkId> idsOf(const BookmarkSession& session, const QStringList& titles)
{
    QList<LinkId> ids;
    session.items().forEachItem([&](const TBookmark* item, int) {
        // An item can match by name and still have no id. The negative value that stands for this
        // must not reach remove() or restore().
        if (titles.contains(item->Name) && session.idOf(item) >= 0)
            ids.append(session.idOf(item));
    });
    return ids;
}

QStringList namesOf(const QList<const TBookmark*>& items)
{
    QStringList names;
    for (const TBookmark* item : items)
        names << item->Name;
    return names;
}

// A tree as "Folder(item,item),link", separators as "-".
QString dump(const BookMarkTree& items, const TBookmark* item)
{
    // A folder gets its parentheses even with nothing inside, so an empty folder reads "E()" and
    // cannot be taken for a link named "E".
    QStringList out;
    for (; item; item = items.nextSibling(item)) {
        QString text = item->BookMarkType == btSeparator ? QStringLiteral("-") : item->Name;
        if (item->BookMarkType == btFolder)
            text += QLatin1Char('(') + dump(items, items.firstChild(item)) + QLatin1Char(')');
        out << text;
    }
    return out.join(QLatin1Char(','));
}

QByteArray written(const BookmarkSession& session)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    BookmarkWriter(session).WriteBookmarkDocument(buffer, {}, true);
    return buffer.data();
}

// What the writer writes of the session, read back.
QString writtenTree(const BookmarkSession& session)
{
    // Reading the bytes into a second session checks what a file would hold. The first session
    // still reaches removed items through item(), so its own tree would not show what was left
    // out.
    BookmarkSession back;
    loadSessionFromHtml(back, written(session));
    return dump(back.items(), back.items().firstItem());
}

} // namespace

class TestEmptiedFolders : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptiedFolders_data();
    void emptiedFolders();
    void restoreGivesBackTheDocument();
};

// Link t stands after the row's own items and outside their folders. No row removes it, so the
// expected tree ends in "t" and the document keeps at least one link.
void TestEmptiedFolders::emptiedFolders_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QStringList>("removedBefore"); // links an earlier removal took
    QTest::addColumn<QStringList>("removing");
    QTest::addColumn<QStringList>("folders"); // the topmost emptied folders
    QTest::addColumn<int>("count");           // every folder that leaves
    QTest::addColumn<int>("separators");
    QTest::addColumn<QString>("written");

    const QByteArray top = "<DT><A HREF=\"t\">t</A>";
    const auto file = [&](const QByteArray& body) { return "<DL><p>" + body + top + "</DL><p>"; };
    QTest::newRow("a folder emptied")
        << file("<DT><H3>F</H3><DL><p><DT><A HREF=\"a\">a</A></DL><p>") << QStringList() << QStringList{"a"}
        << QStringList{"F"} << 1 << 0 << "t";
    // E had nothing to lose, so it is neither reported nor dropped, while F, which lost its link,
    // is both.
    QTest::newRow("a folder empty in the file stays")
        << file("<DT><H3>E</H3><DL><p></DL><p><DT><H3>F</H3><DL><p><DT><A HREF=\"a\">a</A></DL><p>")
        << QStringList() << QStringList{"a"} << QStringList{"F"} << 1 << 0 << "E(),t";
    QTest::newRow("a link that stays keeps its folder")
        << file("<DT><H3>F</H3><DL><p><DT><A HREF=\"a\">a</A><DT><A HREF=\"b\">b</A></DL><p>")
        << QStringList() << QStringList{"a"} << QStringList() << 0 << 0 << "F(b),t";
    // E was empty from the start and stays, so F still holds something after a has gone.
    QTest::newRow("a folder empty in the file keeps its folder")
        << file("<DT><H3>F</H3><DL><p><DT><A HREF=\"a\">a</A><DT><H3>E</H3><DL><p></DL><p></DL><p>")
        << QStringList() << QStringList{"a"} << QStringList() << 0 << 0 << "F(E()),t";
    // The tree is A(B(a),C(b)),t.
    const QByteArray nested = file("<DT><H3>A</H3><DL><p><DT><H3>B</H3><DL><p><DT><A HREF=\"a\">a</A></DL><p>"
                                   "<DT><H3>C</H3><DL><p><DT><A HREF=\"b\">b</A></DL><p></DL><p>");
    // The list names A alone, while the count takes in B and C as well: 1 folder listed, 3
    // leaving.
    QTest::newRow("nested emptied folders leave with the topmost")
        << nested << QStringList() << QStringList{"a", "b"} << QStringList{"A"} << 3 << 0 << "t";
    QTest::newRow("a subfolder that keeps a link keeps the folder above")
        << nested << QStringList() << QStringList{"a"} << QStringList{"B"} << 1 << 0 << "A(C(b)),t";
    // The tree is A(a,-,B(b,-)),t. One separator lies directly in A and one in B, and both are
    // counted although B is not listed itself.
    QTest::newRow("separators leave with their folder")
        << file("<DT><H3>A</H3><DL><p><DT><A HREF=\"a\">a</A><HR>"
                "<DT><H3>B</H3><DL><p><DT><A HREF=\"b\">b</A><HR></DL><p></DL><p>")
        << QStringList() << QStringList{"a", "b"} << QStringList{"A"} << 2 << 2 << "t";
    QTest::newRow("a folder of separators alone was not emptied")
        << file("<DT><H3>S</H3><DL><p><HR></DL><p><DT><H3>F</H3><DL><p><DT><A HREF=\"a\">a</A></DL><p>")
        << QStringList() << QStringList{"a"} << QStringList{"F"} << 1 << 0 << "S(-),t";
    // F(a,b) loses a first. Removing b then empties it, although b was not the only link in the
    // file's version of F.
    QTest::newRow("links removed before count as gone")
        << file("<DT><H3>F</H3><DL><p><DT><A HREF=\"a\">a</A><DT><A HREF=\"b\">b</A></DL><p>")
        << QStringList{"a"} << QStringList{"b"} << QStringList{"F"} << 1 << 0 << "t";
    // The tree is P(A(a),b),Q(c),t.
    const QByteArray twoFolders =
        file("<DT><H3>P</H3><DL><p><DT><H3>A</H3><DL><p><DT><A HREF=\"a\">a</A></DL><p>"
             "<DT><A HREF=\"b\">b</A></DL><p>"
             "<DT><H3>Q</H3><DL><p><DT><A HREF=\"c\">c</A></DL><p>");
    // Q lost c in the earlier removal, so it is not among the folders found now. It is still
    // expected to be absent from the written tree.
    QTest::newRow("a folder emptied before is not this removal's")
        << twoFolders << QStringList{"c"} << QStringList{"a"} << QStringList{"A"} << 1 << 0 << "P(b),t";
    // A lost its link earlier but P still had b. Removing b empties P, and A leaves inside it,
    // which makes the count 2.
    QTest::newRow("a folder emptied before leaves with one emptied now")
        << twoFolders << QStringList{"a"} << QStringList{"b"} << QStringList{"P"} << 2 << 0 << "Q(c),t";
    QTest::newRow("a removal outside folders empties none")
        << file("<DT><H3>F</H3><DL><p><DT><A HREF=\"a\">a</A></DL><p><DT><A HREF=\"x\">x</A>")
        << QStringList() << QStringList{"x"} << QStringList() << 0 << 0 << "F(a),t";
}

void TestEmptiedFolders::emptiedFolders()
{
    QFETCH(QByteArray, html);
    QFETCH(QStringList, removedBefore);
    QFETCH(QStringList, removing);
    QFETCH(QStringList, folders);
    QFETCH(int, count);
    QFETCH(int, separators);
    QFETCH(QString, written);

    BookmarkSession session;
    loadSessionFromHtml(session, html);
    session.remove(idsOf(session, removedBefore));
    const QList<LinkId> links = idsOf(session, removing);
    // The search runs while the links are still in the session, so it has to treat the ids it is
    // given as already gone.
    const EmptiedFolders found = EmptiedFolders::find(session, links);
    QCOMPARE(namesOf(found.folders()), folders);
    QCOMPARE(found.count(), count);
    QCOMPARE(found.separators().size(), separators);

    session.remove(links);
    // Found after the removal, they are the same.
    QCOMPARE(namesOf(EmptiedFolders::find(session, links).folders()), folders);
    found.remove(session, nullptr);
    QCOMPARE(writtenTree(session), written);
    // Separators have ids like links do, and a removed one can still be looked up by its id.
    for (const LinkId id : found.separators())
        QVERIFY(BookmarkSession::isRemoved(*session.item(id)));
}

// The tree is A(a,-,B(b)),t, so the way back has to cover links, a separator and a nested folder.
void TestEmptiedFolders::restoreGivesBackTheDocument()
{
    BookmarkSession session;
    loadSessionFromHtml(session, "<DL><p><DT><H3>A</H3><DL><p><DT><A HREF=\"a\">a</A><HR>"
                                 "<DT><H3>B</H3><DL><p><DT><A HREF=\"b\">b</A></DL><p></DL><p>"
                                 "<DT><A HREF=\"t\">t</A></DL><p>");
    // The reference bytes must be taken before anything is removed, since the last comparison is
    // against them.
    const QByteArray before = written(session);
    const QList<LinkId> links = idsOf(session, {QStringLiteral("a"), QStringLiteral("b")});
    const EmptiedFolders found = EmptiedFolders::find(session, links);
    QSignalSpy removed(&session, &BookmarkSession::foldersRemoved);
    QSignalSpy restored(&session, &BookmarkSession::foldersRestored);

    session.remove(links);
    found.remove(session, nullptr);
    // Two folders leave, A and B, but the removal is announced once.
    QCOMPARE(removed.count(), 1);
    // Without this check, a removal that did nothing would let the comparison after the restore
    // pass.
    QVERIFY(written(session) != before);

    // The way back runs in reverse: the folders return first, then the links inside them.
    found.restore(session, nullptr);
    session.restore(links);
    QCOMPARE(restored.count(), 1);
    QCOMPARE(written(session), before);
    // A second restore finds nothing to take back.
    found.restore(session, nullptr);
    QCOMPARE(restored.count(), 1);
}

QTEST_GUILESS_MAIN(TestEmptiedFolders)
#include "TestEmptiedFolders.moc"
