// A kept bookmark leaves as it came in: every attribute and description of a real export
// survives an import, a save and a second parse, and a saved file saves to the same bytes.
#include "../support/SessionFromHtml.h"
#include "bookmarks/TBookMarkParser.h"
#include "export/BookmarkWriter.h"
#include "export/DeadLinkRecord.h"

#include "../bookmarks/TreeDump.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

namespace {

// QV_TEST_DATA_DIR has to be a string literal from the build, because it is joined to the text
// after it at compile time.
QString dataFile(const QString& name)
{
    return QStringLiteral(QV_TEST_DATA_DIR "/bookmarks/") + name;
}

// What an import leaves behind: the session over the parsed items.
struct Imported
{
    // Each fixture has a directory of its own, so two of them in one test can both save to
    // saved.html without overwriting each other. It is deleted with the fixture.
    QTemporaryDir dir;
    BookmarkSession session;

    void importBytes(const QByteArray& bytes) { loadSessionFromHtml(session, bytes); }
    // The session takes over the parser along with the items it parsed, so the parser pointer is
    // empty afterwards.
    void importFile(const QString& path)
    {
        auto parser = std::make_unique<TBookMarkParser>();
        parser->ParseBookMarkFile(path);
        session.reset(std::move(parser));
    }
    const BookMarkTree& items() const { return session.items(); }

    // Gives the document as lines without their endings. An empty keep, the default, sets no
    // filter, and the link count is handed out only when a pointer is passed.
    QStringList write(int* linksWritten = nullptr, const BookmarkWriter::Keep& keep = {})
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        const int written = BookmarkWriter(session).WriteBookmarkDocument(buffer, keep);
        if (linksWritten)
            *linksWritten = written;
        // The first three bytes are the UTF-8 byte order mark, and the last two are the final line
        // break. Left in place, that break would add an empty string to the end of the list:
        // "a\r\nb\r\n" has to become a and b, not a, b and "".
        return QString::fromUtf8(buffer.data().mid(3).chopped(2)).split(QStringLiteral("\r\n"));
    }
    // Goes through a real file, unlike write(), so the bytes returned are those found on disk.
    // They are empty if the file cannot be opened.
    QByteArray save()
    {
        const QString path = dir.filePath(QStringLiteral("saved.html"));
        BookmarkWriter writer(session);
        BookmarkWriter::saveFile(path, [&](QIODevice& device) { writer.WriteBookmarkDocument(device); });
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

class TestLosslessWriter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void realExportsRoundTrip_data();
    void realExportsRoundTrip();
    void lineForms_data();
    void lineForms();
    void descriptionsReadBack_data();
    void descriptionsReadBack();
    void titlesWithMarkupReadBack_data();
    void titlesWithMarkupReadBack();
    void deadLinkFileKeepsAttributes();
    void deepNestingStaysLinear();
};

void TestLosslessWriter::realExportsRoundTrip_data()
{
    QTest::addColumn<QString>("file");
    const QStringList files = QDir(QStringLiteral(QV_TEST_DATA_DIR "/bookmarks"))
                                  .entryList({QStringLiteral("*.html")}, QDir::Files);
    // A wrong data directory would give an empty list and so no rows. The lower bound turns that
    // into a failure.
    QVERIFY(files.size() >= 25);
    for (const QString& f : files)
        QTest::newRow(qPrintable(f)) << dataFile(f);
}

void TestLosslessWriter::realExportsRoundTrip()
{
    QFETCH(QString, file);
    Imported first;
    first.importFile(file);
    // A file without bookmarks leaves nothing to compare after the round trip.
    if (first.session.isEmpty())
        QSKIP("no bookmarks in this file");
    // The save must come before the items are changed below. It has to show what the writer makes
    // of the items as they were parsed.
    const QByteArray saved = first.save();
    // A tag that brought no attributes goes out in the plain form, whose attributes then read back.
    first.items().forEachItem([](const TBookmark* constItem, int) {
        auto* item = const_cast<TBookmark*>(constItem);
        if (!item->Attributes.isEmpty())
            return;
        // These are the attributes the writer puts in by itself: two zero dates for a folder, an
        // HREF for a link. Adding them to the first tree makes it match the one read back.
        // Separators have no such form and are left alone.
        if (item->BookMarkType == btFolder) {
            item->Attributes.append("ADD_DATE", "0");
            item->Attributes.append("LAST_MODIFIED", "0");
        } else if (item->BookMarkType == btUrl) {
            item->Attributes.appendUrl("HREF");
        }
    });
    const QString before = dumpTree(first.items(), true);

    Imported second;
    second.importBytes(saved);
    // Two separate checks: the trees agree, so nothing was lost, and the second save gives the
    // same bytes, so repeated saves do not drift.
    QCOMPARE(dumpTree(second.items(), true), before);
    QCOMPARE(second.save(), saved);
}

void TestLosslessWriter::lineForms_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("body"); // the lines between the header and the last closing

    // Children are indented by four spaces, while the list tags line up with their folder's
    // heading. The space before the closing bracket belongs to the plain form and is compared too.
    QTest::newRow("no attributes: the plain forms")
        << QByteArray("<DL><DT><H3>F</H3><DL><DT><A>L</A></DL><DT><H3>E</H3><DL></DL></DL>")
        << QStringList{"<DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\" >F</H3>",
                       "<DL><p>",
                       "    <DT><A HREF=\"\">L</A>",
                       "</DL><p>",
                       "<DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\" >E</H3>",
                       "<DL><p>",
                       "</DL><p>"};
    // Values are decoded on reading and escaped again on writing. The single-quoted TAGS value
    // comes out in double quotes with its inner quotes as &quot;, the unquoted LOVEFAV=1 gains
    // quotes, and FOLDED stays without a value.
    QTest::newRow("every attribute in order, escaped, flags without a value")
        << QByteArray(
               "<DL><DT><H3 ADD_DATE=\"1\" PERSONAL_TOOLBAR_FOLDER=\"true\" FOLDED>Bar</H3><DL><p>"
               "<DT><A HREF=\"http://x/?a=1&amp;b=2\" ADD_DATE=\"3\" ICON=\"data:x\" SHORTCUTURL=\"kw\" "
               "TAGS='say \"hi\"' LOVEFAV=1 FAV_POS=\"&lt;2&gt;\">T &amp; U</A></DL></DL>")
        << QStringList{
               "<DT><H3 ADD_DATE=\"1\" PERSONAL_TOOLBAR_FOLDER=\"true\" FOLDED>Bar</H3>", "<DL><p>",
               "    <DT><A HREF=\"http://x/?a=1&amp;b=2\" ADD_DATE=\"3\" ICON=\"data:x\" SHORTCUTURL=\"kw\" "
               "TAGS=\"say &quot;hi&quot;\" LOVEFAV=\"1\" FAV_POS=\"&lt;2&gt;\">T &amp; U</A>",
               "</DL><p>"};
    // A folder's description goes between its heading and its list. Other descriptions follow
    // their item at the same indentation.
    QTest::newRow("descriptions after links, folders, empty folders and separators")
        << QByteArray("<DL><DT><H3 ADD_DATE=1>F</H3><DD>about F<DL><p><DT><A HREF=u>L</A><DD>about L\n"
                      "<HR><DD>about the line</DL><DT><H3>E</H3><DD>about E<DL></DL></DL>")
        << QStringList{"<DT><H3 ADD_DATE=\"1\">F</H3>",
                       "<DD>about F",
                       "<DL><p>",
                       "    <DT><A HREF=\"u\">L</A>",
                       "    <DD>about L",
                       "    <HR>",
                       "    <DD>about the line",
                       "</DL><p>",
                       "<DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\" >E</H3>",
                       "<DD>about E",
                       "<DL><p>",
                       "</DL><p>"};
    // In text the angle brackets are escaped but the quotes stay as they are. Inside an attribute
    // value, a double quote is escaped as well.
    QTest::newRow("markup in a description goes out as text")
        << QByteArray("<DL><DT><A HREF=u>L</A><DD>see <a href=\"v\">v</a></DL>")
        << QStringList{"<DT><A HREF=\"u\">L</A>", "<DD>see &lt;a href=\"v\"&gt;v&lt;/a&gt;"};
    // The input has no list around its top level, and B comes after a list has closed. Both items
    // must still end up side by side at the top.
    QTest::newRow("items outside the first list keep their places")
        << QByteArray("<DT><H3 FOLDED>Fav</H3><DL><p><DT><A HREF=a>A</A></DL><p><DT><A HREF=b>B</A>")
        << QStringList{"<DT><H3 FOLDED>Fav</H3>", "<DL><p>", "    <DT><A HREF=\"a\">A</A>", "</DL><p>",
                       "<DT><A HREF=\"b\">B</A>"};
}

void TestLosslessWriter::lineForms()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, body);
    Imported fx;
    fx.importBytes(input);
    // No count of lines can equal -1, so the value cannot match by accident.
    int linksWritten = -1;
    const QStringList lines = fx.write(&linksWritten);
    // Eight header lines come first and the closing list tag last, which makes nine lines outside
    // the body. For the first row, 16 lines leave the 7 expected.
    QCOMPARE(lines.mid(8, lines.size() - 9), body);
    // The count is of link lines: folders, empty folders and separators are not links.
    QCOMPARE(linksWritten, int(body.filter(QStringLiteral("<DT><A ")).size()));
    QCOMPARE(lines.last(), QStringLiteral("</DL><p>"));

    // Written once, the file comes out the same the second time.
    const QByteArray saved = fx.save();
    Imported again;
    again.importBytes(saved);
    QCOMPARE(again.save(), saved);
}

// HTML folds runs of white space and drops them at the ends, so these texts survive only if the
// writer encodes their breaks in a form the parser turns back exactly.
void TestLosslessWriter::descriptionsReadBack_data()
{
    QTest::addColumn<QString>("description");
    QTest::newRow("plain") << "a description";
    QTest::newRow("line break between words") << "line1\r\nline2";
    QTest::newRow("blank line between paragraphs") << "one\r\n\r\ntwo";
    QTest::newRow("break next to a space") << "a \r\n b";
    QTest::newRow("breaks at both ends") << "\r\n\r\nmiddle\r\n";
    // The kinds of line break must stay apart: a lone line feed or carriage return may not come
    // back as a pair.
    QTest::newRow("bare line feeds and carriage returns") << "a\nb\rc\n\nd";
    // The text holds the five characters &amp; themselves. They must not come back as a single
    // ampersand.
    QTest::newRow("markup and references") << "<b>x</b> &amp; \"q\" 'r' & < >";
    QTest::newRow("tabs and no-break spaces inside") << "a\tb\u00a0c";
    QTest::newRow("only a break") << "\r\n";
}

void TestLosslessWriter::descriptionsReadBack()
{
    QFETCH(QString, description);
    Imported fx;
    // The separator after the link would be lost or multiplied if the description ran into the
    // markup behind it. The item count at the end checks this.
    fx.importBytes("<DL><DT><A HREF=u>L</A><HR></DL>");
    // The description is set on the item directly, because parsing it from a file could already
    // change its white space before the writer saw it.
    auto* link = const_cast<TBookmark*>(fx.items().firstItem());
    link->Description = description;
    const QByteArray saved = fx.save();

    Imported again;
    again.importBytes(saved);
    const TBookmark* read = again.items().firstItem();
    QCOMPARE(read->Description, description);
    QCOMPARE(again.items().count(), 2); // nothing in it became an item
}

void TestLosslessWriter::titlesWithMarkupReadBack_data()
{
    // The title as a file that does not escape it writes it, and as it reads.
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("title");
    QTest::newRow("an unknown tag") << QByteArray("C++ <vector> reference") << "C++ <vector> reference";
    QTest::newRow("inline markup") << QByteArray("<b>bold</b> and <i>x</i>") << "<b>bold</b> and <i>x</i>";
    QTest::newRow("a lone <") << QByteArray("a < b && c > d") << "a < b && c > d";
    // References are decoded while the tags stay as text, so &lt;p&gt; and <em> both end up as
    // plain characters in the title.
    QTest::newRow("markup and references")
        << QByteArray("<em>&amp;</em> \"q\" &lt;p&gt;") << "<em>&</em> \"q\" <p>";
    QTest::newRow("a comment") << QByteArray("x <!-- y --> z") << "x <!-- y --> z";
    // By this point the document has declared UTF-8. A charset named inside a title must not
    // change how the letter after it is decoded.
    QTest::newRow("a META, after the first item")
        << QByteArray("<meta charset=koi8-r> é") << "<meta charset=koi8-r> é";
}

void TestLosslessWriter::titlesWithMarkupReadBack()
{
    QFETCH(QByteArray, written);
    QFETCH(QString, title);
    Imported fx;
    // The same text is used as a folder heading and as a link title, since both must read it
    // alike. The prefix tells the two names apart.
    fx.importBytes("<META CHARSET=UTF-8><DL><DT><H3>F " + written + "</H3>\n<DL><DT><A HREF=u>" + written +
                   "</A>\n</DL></DL>");
    const BookMarkTree& items = fx.items();
    // Two items mean that no tag in a title became an item and that none swallowed the link.
    QCOMPARE(items.count(), 2);
    QCOMPARE(items.firstItem()->Name, QStringLiteral("F ") + title);
    QCOMPARE(items.firstChild(items.firstItem())->Name, title);
    const QByteArray saved = fx.save();

    Imported again;
    again.importBytes(saved);
    const BookMarkTree& read = again.items();
    QCOMPARE(read.count(), 2);
    QCOMPARE(read.firstItem()->Name, QStringLiteral("F ") + title);
    QCOMPARE(read.firstChild(read.firstItem())->Name, title);
    // The first file had raw markup in its titles and the saved one does not, so the byte
    // comparison is between the two saves and not with the input.
    QCOMPARE(again.save(), saved);
}

void TestLosslessWriter::deadLinkFileKeepsAttributes()
{
    Imported fx;
    fx.importBytes("<DL><DT><H3 ADD_DATE=\"1\" PERSONAL_TOOLBAR_FOLDER=\"true\">Bar</H3><DD>toolbar<DL><p>"
                   "<DT><A HREF=\"http://live/\" ADD_DATE=\"2\">Live</A>"
                   "<DT><A HREF=\"http://dead/\" ADD_DATE=\"3\" SHORTCUTURL=\"d\" ICON=\"data:i\">Dead</A>"
                   "<DD>gone</DL></DL>");
    DeadLinkRecord record;
    // Ids follow the file's order over the links: Live is 0 and Dead is 1.
    record.add(1); // Dead
    const QStringList lines = fx.write(nullptr, record.keep(fx.session));
    // Bar is written because it holds a kept link, with its own attributes and description. Live
    // is left out. No length is given to mid(), so the closing tag of the outer list is part of
    // the comparison.
    QCOMPARE(lines.mid(8), (QStringList{"<DT><H3 ADD_DATE=\"1\" PERSONAL_TOOLBAR_FOLDER=\"true\">Bar</H3>",
                                        "<DD>toolbar", "<DL><p>",
                                        "    <DT><A HREF=\"http://dead/\" ADD_DATE=\"3\" SHORTCUTURL=\"d\" "
                                        "ICON=\"data:i\">Dead</A>",
                                        "    <DD>gone", "</DL><p>", "</DL><p>"}));
}

void TestLosslessWriter::deepNestingStaysLinear()
{
    // 100,000 folders, one inside the other: indentation stops at 64 levels, so the document
    // grows with the depth, not with its square. The walk runs on a small stack, which a walk
    // that recursed once per folder would overflow.
    constexpr int Depth = 100000;
    // The lists are left open on purpose in the input. The closing tags counted below have to come
    // from the writer.
    QByteArray doc = "<DL><p>";
    for (int i = 0; i < Depth; ++i)
        doc += "<DT><H3>f</H3><DL><p>";
    doc += "<DT><A HREF=u>deep</A>";
    Imported fx;
    fx.importBytes(doc);
    QCOMPARE(fx.items().count(), Depth + 1);

    QStringList lines;
    std::unique_ptr<QThread> thread(QThread::create([&] { lines = fx.write(); }));
    // The size must be set before the thread starts. 256 KiB spread over 100,000 folders is under
    // 3 bytes each, far less than a stack frame.
    thread->setStackSize(256 * 1024);
    thread->start();
    // The lines may be read only once the thread has finished, so the wait comes before the
    // checks.
    QVERIFY(thread->wait(120000));

    // 8 header lines, a heading and an opening tag per folder, the link, a closing tag per folder
    // and the final closing tag: 8 + 200,000 + 1 + 100,000 + 1 = 300,010.
    QCOMPARE(lines.size(), 8 + 2 * Depth + 1 + Depth + 1);
    const QString deepIndent(64 * 4, QLatin1Char(' '));
    QCOMPARE(lines.at(8 + 2 * 63),
             QString(63 * 4, QLatin1Char(' ')) + "<DT><H3 ADD_DATE=\"0\" LAST_MODIFIED=\"0\" >f</H3>");
    // The link lies under 100,000 folders but gets the capped 256 spaces.
    QCOMPARE(lines.at(8 + 2 * Depth), deepIndent + "<DT><A HREF=\"u\">deep</A>");
    // With uncapped indentation the sum would be about 60 billion, more than 32 bits hold.
    qint64 characters = 0;
    for (const QString& line : lines)
        characters += line.size();
    // The heading is the longest line here, with 46 characters after its indentation, so 256 + 50
    // per line is a true upper bound. It comes to about 92 million characters.
    QVERIFY2(characters < qint64(lines.size()) * (64 * 4 + 50), qPrintable(QString::number(characters)));
    QCOMPARE(lines.last(), QStringLiteral("</DL><p>"));
}

QTEST_GUILESS_MAIN(TestLosslessWriter)
#include "TestLosslessWriter.moc"
