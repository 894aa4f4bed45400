/*
 * Parses bookmark HTML from byte strings, generated documents and export files, and compares the
 * resulting tree and warnings as text. parseBytes() wraps the bytes in a QBuffer, runs the parser
 * and dumps its tree; dumpWarnings() does the same for the warnings of the last parse. Most tables
 * run at several read block sizes on one parser object, so they also show that a parse depends
 * neither on how the input is cut nor on the parse before it. ProbeDevice looks at the parser from
 * inside a read and can break the parse off.
 */
#include "bookmarks/TBookMarkParser.h"

#include "TreeDump.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace {

// QV_TEST_DATA_DIR has to be a string literal, since it is joined with the text beside it at
// compile time.
QString dataFile(const char* name)
{
    return QStringLiteral(QV_TEST_DATA_DIR "/bookmarks/") + QLatin1String(name);
}

// The parser keeps its block size and replaces its tree on each call. The returned dump is plain
// text, so it can still be compared after a later parse.
QString parseBytes(TBookMarkParser& parser, const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    parser.ParseBookMarkDevice(buffer);
    return dumpTree(parser.BookMarkTree());
}

// The parser's warnings as "kind line:column" or "kind count", one per line.
QString dumpWarnings(const ParseWarnings& warnings)
{
    // Indexed by the numeric value of w.kind, so the names must stand in the order of that enum,
    // and a new kind needs an entry here.
    static const char* const Kinds[] = {"cut-off tag",   "cut-off attribute value", "cut-off comment",
                                        "cut-off title", "invalid bytes",           "no bookmarks"};
    QStringList lines;
    for (const ParseWarning& w : warnings) {
        const QString kind = QLatin1String(Kinds[int(w.kind)]);
        // Lines are counted from 1, so 0 means the warning has no position. The cut-offs print a
        // position, invalid bytes a count, and "no bookmarks" neither.
        if (w.line > 0)
            lines << QStringLiteral("%1 %2:%3").arg(kind).arg(w.line).arg(w.column);
        else if (w.count > 0)
            lines << QStringLiteral("%1 %2").arg(kind).arg(w.count);
        else
            lines << kind;
    }
    return lines.join(QLatin1Char('\n'));
}

// Writes each UTF-16 unit as two bytes in the order asked for: 中, U+4E2D, becomes 2D 4E in
// little-endian and 4E 2D in big-endian. A character such as 😀 is two units and so takes four
// bytes. Leave the byte order mark out when the result is appended to earlier text.
QByteArray utf16(const QString& s, bool littleEndian, bool withBom)
{
    QByteArray out;
    if (withBom)
        out += littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (const QChar c : s) {
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        out += littleEndian ? lo : hi;
        out += littleEndian ? hi : lo;
    }
    return out;
}

// Serves bytes a few at a time, notes whether the parser says it is active on every read, and
// can fail in the middle of the input.
class ProbeDevice : public QIODevice
{
public:
    // Keeps a reference to the parser, which must outlive the device. The device opens itself, so
    // it can be handed to the parser at once.
    ProbeDevice(const TBookMarkParser& parser, QByteArray data, bool failHalfway)
        : m_parser(parser), m_data(std::move(data)), m_failHalfway(failHalfway)
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    int reads = 0;
    // Starts true and turns false for good at the first read that finds the parser inactive. A
    // device that was never read would also leave it true, which is why the test checks reads as
    // well.
    bool alwaysActive = true;

protected:
    // Hands out at most 8 bytes a call, and 0 once the data is used up. The test's document has 47
    // bytes: with full reads, positions 0, 8 and 16 are served and the read at 24 throws, as 24 >
    // 47 / 2 = 23.
    qint64 readData(char* data, qint64 maxSize) override
    {
        ++reads;
        alwaysActive = alwaysActive && m_parser.Active();
        if (m_failHalfway && m_pos > m_data.size() / 2)
            throw std::runtime_error("read failed");
        const qint64 n = std::min<qint64>({maxSize, 8, m_data.size() - m_pos});
        memcpy(data, m_data.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const TBookMarkParser& m_parser;
    QByteArray m_data;
    bool m_failHalfway;
    qint64 m_pos = 0;
};

} // namespace

class TestTBookMarkParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void activeOnlyDuringParse();
    void secondParseReplacesFirst();
    void deepNesting();
    void realExports_data();
    void realExports();
    void realExportTrees_data();
    void realExportTrees();
    void attributes_data();
    void attributes();
    void warnings_data();
    void warnings();
};

// In the expected dumps U is a link, F a folder and S a separator, with two spaces of indent per
// level. The URL stands in <>, the description in {}, and after @ come the dates
// added/modified/visited, each left empty when missing: @3//4 has no modified date.
void TestTBookMarkParser::parse_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected");

    const auto row = [](const char* name, const QByteArray& in, const QString& out) {
        QTest::newRow(name) << in << out;
    };
    const auto u = [](const char* s) { return QString::fromUtf8(s); };
    const QByteArray zhUtf8 = "\xe4\xb8\xad\xe6\x96\x87"; // 中文

    row("typical export",
        "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<!-- This is an automatically generated file. -->\n"
        "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
        "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n"
        "    <DT><H3 ADD_DATE=\"1\" LAST_MODIFIED=\"2\">\xe4\xb9\xa6\xe7\xad\xbe</H3>\n    <DL><p>\n"
        "        <DT><A HREF=\"https://a.example/\" ADD_DATE=\"3\" LAST_VISITED=\"4\">" +
            zhUtf8 +
            " \xc3\x9cn</A>\n"
            "        <DT><H3>Sub</H3>\n        <DL><p>\n"
            "            <DT><A HREF=\"https://b.example/\">B</A>\n        </DL><p>\n"
            "        <DT><A HREF=\"https://c.example/\">C</A>\n    </DL><p>\n"
            "    <DT><A HREF=\"https://d.example/\">D</A>\n</DL><p>\n",
        u("F 书签 @1/2/\n  U 中文 Ün <https://a.example/> @3//4\n  F Sub\n    U B <https://b.example/>\n"
          "  U C <https://c.example/>\nU D <https://d.example/>"));

    // Character sets
    row("no META: UTF-8", "<DL><DT><A HREF=x>" + zhUtf8 + "</A></DL>", u("U 中文 <x>"));
    // The fallback works on single bytes, not on the whole file: \xe9 is not valid UTF-8 here and
    // reads as é, while the characters after it still decode as UTF-8.
    row("no META: bytes that are not UTF-8 read as ISO-8859-1",
        "<DL><DT><A HREF=x>caf\xe9 " + zhUtf8 + "</A></DL>", u("U café 中文 <x>"));
    // The bytes C3 A9 are é in UTF-8 and Ã© in windows-1252, so the result shows which set was
    // used.
    row("a META before the first item sets the set",
        "<META charset=windows-1252><DL><DT><A>\xc3\xa9</A></DL>", u("U Ã©"));
    row("a META after the first item changes nothing",
        "<META charset=windows-1252><DL><DT><A>\xe9</A><META charset=utf-8><DT><A>\xe9</A></DL>",
        u("U é\nU é"));
    // A description keeps markup as text, so this META does not switch the set, and \xe9 in the
    // next item still reads as é.
    row("a META inside a description is text",
        "<META charset=windows-1252><DL><DT><A HREF=x>\xe9</A><DD><META charset=utf-8>d<DT><A "
        "HREF=y>\xe9</A></DL>",
        u("U é <x> {<META charset=utf-8>d}\nU é <y>"));
    // The default is UTF-8 with the single-byte fallback, so both C3 A9 and a lone E9 come out as
    // é. Under windows-1251, named first, they would not.
    row("Content-Type with an unknown set goes back to the default",
        "<META charset=\"windows-1251\">"
        "<META HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=x-unknown\"><DL><DT><A>\xc3\xa9 "
        "\xe9</A></DL>",
        u("U é é"));
    // Unlike Content-Type above, an unknown name in the charset attribute leaves the set chosen
    // before in force.
    row("charset attribute with an unknown set changes nothing",
        "<META charset=utf-8><META CHARSET=x-unknown><DL><DT><A>\xc3\xa9</A></DL>", u("U é"));
    row("Content-Type without a charset changes nothing",
        "<META charset=utf-8><META http-equiv=Content-Type "
        "content=\"text/html\"><DL><DT><A>\xc3\xa9</A></DL>",
        u("U é"));
    row("charset attribute wins over Content-Type",
        "<META http-equiv=Content-Type content=\"text/html; charset=koi8-r\" charset=windows-1251>"
        "<DL><DT><A>\xcf\xf0\xe8</A></DL>",
        u("U При"));
    // The set applies to attribute values too, so the URL is decoded along with the title.
    row("GBK named by Content-Type",
        "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=GBK\">"
        "<DL><DT><A HREF=\"http://x/\xd6\xd0\">\xd6\xd0\xce\xc4</A></DL>",
        u("U 中文 <http://x/中>"));
    row("GB2312 named by a charset attribute",
        "<meta charset=\"gb2312\"><DL><DT><A>\xd6\xd0\xce\xc4</A></DL>", u("U 中文"));
    row("Big5", "<meta charset=big5><DL><DT><H3>\xa4\xa4\xa4\xe5</H3></DL>", u("F 中文"));
    row("windows-1251 in Content-Type without a space",
        "<meta http-equiv=content-type "
        "content=\"text/html;charset=windows-1251\"><DL><DT><A>\xcf\xf0\xe8</A></DL>",
        u("U При"));
    row("UTF-8 byte order mark without META", "\xEF\xBB\xBF<DL><DT><A>" + zhUtf8 + "</A></DL>", u("U 中文"));
    row("UTF-8 byte order mark outranks a META",
        "\xEF\xBB\xBF<META charset=windows-1252><DL><DT><A>\xc3\xa9</A></DL>", u("U é"));
    row("UTF-16LE byte order mark",
        utf16(u("<DL><DT><A HREF=\"http://x/\">中文 &amp; 😀</A><DD>d\n</DL>"), true, true),
        u("U 中文 & 😀 <http://x/> {d}"));
    row("UTF-16BE byte order mark keeps its set over a META",
        utf16(u("<META charset=\"utf-8\"><DL><DT><A>中</A></DL>"), false, true), u("U 中"));
    // Every ASCII character is followed by a zero byte here, so no '<' stands right before a tag
    // name and the tree stays empty.
    row("UTF-16 without a byte order mark has no list", utf16(u("<DL><DT><A>x</A></DL>"), true, false),
        u(""));
    // A META that can be read byte by byte cannot stand in UTF-16 text, so the name is taken to
    // mean UTF-8.
    row("a META naming UTF-16 means UTF-8", "<META charset=UTF-16LE><DL><DT><A>" + zhUtf8 + "</A></DL>",
        u("U 中文"));
    row("a Content-Type naming UTF-32 means UTF-8",
        "<META http-equiv=Content-Type content=\"text/html; charset=utf-32\"><DL><DT><A>" + zhUtf8 +
            "</A></DL>",
        u("U 中文"));

    // Where the list is
    row("empty file", "", "");
    row("items without any list stay at the top", "<html><A HREF=x>t</A><H3>f</H3></html>", "U t <x>\nF f");
    // The link x has no list and stays at the top. f owns the list that follows it, and g owns an
    // empty one, which adds nothing to the dump.
    row("folders before any list own the list after them",
        "<A HREF=x>t</A><DT><H3>f</H3><DL><DT><A HREF=y>u</A></DL><DT><H3>g</H3><DL><p></DL><p>",
        "U t <x>\nF f\n  U u <y>\nF g");
    row("a second top-level list is kept", "<DL><DT><A HREF=a>1</A></DL><DL><DT><A HREF=b>2</A></DL>",
        "U 1 <a>\nU 2 <b>");
    row("a list closed and another opened after a folder",
        "<DL><DT><H3>a</H3><DL><DT><A HREF=x>1</A></DL></DL><DL><DT><A HREF=y>2</A></DL>",
        "F a\n  U 1 <x>\nU 2 <y>");
    // The inner list comes before there is an item to own it, so it adds no level and a and b are
    // siblings.
    row("DL before the list's first item", "<DL><p><DL><DT><A HREF=x>a</A></DL><DT><A HREF=y>b</A></DL>",
        "U a <x>\nU b <y>");
    // An end tag with no open list is ignored, and an item after the last list still goes to the
    // top level.
    row("stray list ends", "</DL><DL><DT><A HREF=x>1</A></DL></DL><DT><A HREF=y>2</A>", "U 1 <x>\nU 2 <y>");
    row("input ends inside a title", "<DL><DT><H3>f</H3><DL><DT><A HREF=x>partial", "F f\n  U partial <x>");
    row("input ends inside a description", "<DL><DT><A HREF=x>t</A><DD>desc", "U t <x> {desc}");
    // Text that was cut off is kept, as the two rows above show, but a tag that was cut off makes
    // no item.
    row("input ends inside a tag", "<DL><DT><A HREF=x>t</A><DT><A HREF=\"y", "U t <x>");

    // Items
    row("FOLDED with and without value",
        "<DL><DT><H3 FOLDED>a</H3><DL></DL><DT><h3 folded=\"folded\">b</h3><DL></DL><DT><H3>c</H3></DL>",
        "F a +folded\nF b +folded\nF c");
    row("empty folder keeps no children", "<DL><DT><H3>e</H3><DL><p></DL><p><DT><A HREF=x>n</A></DL>",
        "F e\nU n <x>");
    // The expected text is the name the separator item carries, so its spelling has to match the
    // parser's exactly.
    row("separator", "<DL><DT><A HREF=x>t</A><HR><DT><H3>f</H3><DL><HR></DL></DL>",
        "U t <x>\nS ----- seperator -----\nF f\n  S ----- seperator -----");
    // In a description, the text after HR becomes the description of the separator. In a title, HR
    // ends the title at once: the folder is left with an empty name and x is dropped.
    row("text after HR follows the text mode, HR ends a title",
        "<DL><DT><A HREF=x>t</A><DD>d<HR>more<DT><H3><HR>x</H3></DL>",
        "U t <x> {d}\nS ----- seperator ----- {more}\nF \nS ----- seperator -----");
    // <DL/> counts as an end tag, so b lands beside the folder and not inside a second list.
    row("self-closing DL closes the folder",
        "<DL><DT><H3>f</H3><DL><DT><A HREF=x>a</A><DL/><DT><A HREF=y>b</A></DL>", "F f\n  U a <x>\nU b <y>");
    // A list belongs to the item before it even when that is a link, so code walking the tree must
    // expect links with children.
    row("DL after a link nests under the link", "<DL><DT><A HREF=x>a</A><DL><DT><A HREF=y>b</A></DL></DL>",
        "U a <x>\n  U b <y>");
    row("tag and attribute case, quoting",
        "<dl><dt><a HREF='x' add_date=1>a</a><DT><A href=x ADD_DATE=\"1\">b</A><Dt><A hReF=\"x\" "
        "Add_Date='1'>c</A></dL>",
        "U a <x> @1//\nU b <x> @1//\nU c <x> @1//");
    // Only titles and descriptions are trimmed; the spaces in the URL and the date are still
    // there.
    row("attribute values kept as written",
        "<DL><DT><A HREF=\" x \" ADD_DATE=\" 1 \" ICON=\"data:>\">t</A></DL>", "U t < x > @ 1 //");

    // Titles and descriptions
    row("title trimmed at both ends only",
        "<DL><DT><A HREF=x>\n\t  two  words \r\n\t</A><DT><A HREF=y>&nbsp;</A><DT><A HREF=z>\x01 "
        "\xa0x\x7f</A></DL>",
        u("U two  words <x>\nU \u00a0 <y>\nU \u00a0x\x7f <z>"));
    // In the URL, &copy followed by '=' stays as written, while &not at the end of the value
    // becomes ¬. In the title, &copy2 gives ©2, the number 150 is read as an en dash, and an
    // unknown name is left alone.
    row("references in titles and URLs",
        "<META charset=utf-8><DL><DT><A HREF=\"http://x/?a=1&amp;b=&#50;&#x33;&copy=4&not\">"
        "&lt;b&gt; &copy2 &#169; &#x263A; &#150; &bogus;</A></DL>",
        u("U <b> ©2 © ☺ – &bogus; <http://x/?a=1&b=23&copy=4¬>"));
    row("markup inside a title is text", "<DL><DT><A HREF=x>foo <b>bar</b></A></DL>", "U foo <b>bar</b> <x>");
    row("C++ <vector> in a title", "<DL><DT><A HREF=x>C++ <vector> reference</A></DL>",
        "U C++ <vector> reference <x>");
    row("markup inside a folder's title is text", "<DL><DT><H3>a <i>b</i> &amp; <br>c</H3><DL></DL></DL>",
        "F a <i>b</i> & <br>c");
    row("'<' in a title", "<DL><DT><A HREF=x>a < b <%c</A></DL>", "U a < b <%c <x>");
    row("comment in a title", "<DL><DT><A HREF=x><!-- c -->t</A></DL>", "U <!-- c -->t <x>");
    // Without </A> or </H3> a title runs on to the next DT, DL or </DL>. Markup met before that,
    // such as <b>, stays part of it.
    row("title without its end tag ends at the next item",
        "<DL><DT><A HREF=x>a <b>\n<DT><A HREF=y>b</A>\n<DT><H3>f\n<DL><DT><A HREF=z>c</DL></DL>",
        "U a <b> <x>\nU b <y>\nF f\n  U c <z>");
    row("item without text takes the next run", "<DL><DT><A HREF=x></A>\n<DT><A HREF=y>b</A></DL>",
        "U  <x>\nU b <y>");
    // DT closes the empty title of x, so the y after it does not become its name.
    row("DT before any text ends the wait for a title", "<DL><DT><A HREF=x><DT>y</A></DL>", "U  <x>");
    // BR turns into CR LF in a description while other tags stay as written. The line end before
    // </DL> is trimmed.
    row("description with BR and markup",
        "<DL><DT><A HREF=x>t</A><DD>line1<BR>line2<DT><A HREF=y>u</A><DD>a <i>b</i> c\n</DL>",
        "U t <x> {line1\r\nline2}\nU u <y> {a <i>b</i> c}");
    // Inside a description <a>, <H3> and the comment make no items; DT ends the first description
    // and HR the second. References in the kept markup are still decoded, so y&amp;z becomes y&z.
    row("markup in a description makes no items",
        "<DL><DT><A HREF=x>t</A><DD>see <a href=\"y&amp;z\">here</a>\n<H3>no</H3><!-- c --><img src=i/>\n"
        "<DT><A HREF=w>u</A><DD>then <%x%><HR></DL>",
        "U t <x> {see <a href=\"y&z\">here</a>\n<H3>no</H3><!-- c --><img src=i/>}\nU u <w> {then <%x%>}\n"
        "S ----- seperator -----");
    // There is no item yet to hold the description, so its text is dropped.
    row("DD before the first item", "<DL><DD>orphan<BR>text<DT><A HREF=x>a</A></DL>", "U a <x>");
}

// One parser object takes all three block sizes, so each row also fails if the tree, the character
// set or the text mode of one parse reaches the next.
void TestTBookMarkParser::parse()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, expected);
    TBookMarkParser parser;
    // Tiny blocks cut every tag, reference and multi-byte character somewhere.
    for (qsizetype block : {qsizetype(65536), qsizetype(1), qsizetype(5)}) {
        parser.setReadBlockSize(block);
        QCOMPARE(parseBytes(parser, input), expected);
    }
}

void TestTBookMarkParser::activeOnlyDuringParse()
{
    TBookMarkParser parser;
    QVERIFY(!parser.Active());
    const QByteArray doc = "<DL><DT><A HREF=x>a</A><DT><A HREF=y>b</A></DL>";
    {
        ProbeDevice device(parser, doc, false);
        parser.ParseBookMarkDevice(device);
        // More than one read means that Active() was also looked at in the middle of the input.
        QVERIFY(device.reads > 1);
        QVERIFY(device.alwaysActive);
        QVERIFY(!parser.Active());
    }
    {
        // An error in the middle of the input ends the parse; the parser is usable afterwards.
        ProbeDevice device(parser, doc, true);
        // Active() has to be cleared on the way out of an exception too, not only at the normal
        // end of a parse.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, parser.ParseBookMarkDevice(device));
        QVERIFY(!parser.Active());
    }
    QCOMPARE(parseBytes(parser, doc), QStringLiteral("U a <x>\nU b <y>"));
}

void TestTBookMarkParser::secondParseReplacesFirst()
{
    TBookMarkParser parser;
    parser.ParseBookMarkFile(dataFile("large_flat_10000_links.html"));
    QCOMPARE(parser.BookMarkTree().count(), 10000);
    // The first file leaves a charset and a text mode behind; neither may reach the second.
    QCOMPARE(parseBytes(parser, "<META charset=utf-8><DL><DT><A HREF=x>t"), QStringLiteral("U t <x>"));
    // C3 A9 tells the sets apart: Ã© under windows-1252, é under UTF-8. The document before it
    // declared utf-8 and ended inside a title.
    QCOMPARE(parseBytes(parser, "<META charset=windows-1252><DL><DT><A HREF=y>\xc3\xa9</A></DL>"),
             QString::fromUtf8("U Ã© <y>"));
    // There is no META here, so é shows that the windows-1252 of the previous parse is gone.
    QCOMPARE(parseBytes(parser, "<DL><DT><A HREF=y>\xc3\xa9</A></DL>"), QString::fromUtf8("U é <y>"));
    QCOMPARE(parser.BookMarkTree().count(), 1);
    parser.ParseBookMarkFile(dataFile("chrome_small_nested.html"));
    QCOMPARE(parser.BookMarkTree().count(), 7);
}

// Code that recursed once per level could run out of stack at this depth, so parsing, clearing and
// destroying the tree are each exercised on it.
void TestTBookMarkParser::deepNesting()
{
    const int depth = 100000;
    QByteArray doc = "<DL><p>";
    for (int i = 0; i < depth; ++i)
        doc += "<DT><H3>f</H3><DL><p>";
    doc += "<DT><A HREF=x>leaf</A>";
    // The <= closes one list more than there are folders, for the outer <DL>.
    for (int i = 0; i <= depth; ++i)
        doc += "</DL><p>";

    auto parser = std::make_unique<TBookMarkParser>();
    QBuffer buffer(&doc);
    buffer.open(QIODevice::ReadOnly);
    parser->ParseBookMarkDevice(buffer);
    // Refers to the tree inside the parser. It stays usable across the second parse but must not
    // be touched after reset().
    const BookMarkTree& tree = parser->BookMarkTree();
    // One item for each folder, plus the leaf.
    QCOMPARE(tree.count(), depth + 1);
    const TBookmark* item = tree.firstItem();
    // Walks down in a loop, as every folder has exactly one child. Top-level items are at level 0,
    // so the leaf inside 100000 folders is at level 100000.
    while (tree.hasChildren(item))
        item = tree.firstChild(item);
    QCOMPARE(item->Name, QStringLiteral("leaf"));
    QCOMPARE(tree.level(item), depth);
    // The first parse read the buffer to its end, so it has to be rewound.
    buffer.seek(0);
    parser->ParseBookMarkDevice(buffer); // clears the deep tree first
    QCOMPARE(tree.count(), depth + 1);
    parser.reset(); // and destroys it
}

void TestTBookMarkParser::realExports_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("items");
    // The counts take in folders as well as links: chrome_small_nested.html has three folders and
    // four links, which makes 7.
    const std::pair<const char*, int> files[] = {
        {"chrome_empty_icon_custom_attr.html", 7},
        {"chrome_ptBR_shortcuturl_icon.html", 3},
        {"chrome_small_nested.html", 7},
        {"chromium_nested_icons.html", 25},
        {"delicious_export_flat.html", 5},
        {"firefox57_complex_entities_cyrillic.html", 21},
        {"firefox64_huge_icons.html", 15},
        {"firefox_nested_tags_dd.html", 31},
        {"google_bookmarks_no_doctype_usec_dates.html", 7},
        {"ie11_nested_bom_folded.html", 36},
        {"large_flat_10000_links.html", 10000},
        {"mozilla_migration_firefox_exported_csp_meta.html", 13},
        {"mozilla_migration_invalid_not_bookmarks.html", 0},
        {"mozilla_places_corrupt_bad_href_icon.html", 14},
        {"mozilla_places_glue_duplicate_url.html", 3},
        {"mozilla_places_localized_fluent_head_body.html", 2},
        {"mozilla_places_preplaces_rdf_ids_livemark.html", 14},
        // A folder before the only list: the list is the folder's.
        {"mozilla_places_singleframe_no_root_dl.html", 2},
        {"mozilla_places_sync_utils_keyword_tags.html", 3},
        {"pocket_export.html", 5}, // links in a UL list, outside any bookmark list
        {"safari_folded_french.html", 8},
        {"scuttle_lowercase_tags_mojibake.html", 4},
        {"shaarli_dd_with_inline_html.html", 1}, // the description's link is text
        {"shaarli_multiline_dd.html", 3},
        {"shaarli_netscape_nested_folder_dd.html", 12},
    };
    for (const auto& [name, items] : files)
        QTest::newRow(name) << dataFile(name) << items;
    // Ties the table to the directory: an export file added without a row here, or a row without
    // its file, fails the check.
    QCOMPARE(QDir(QStringLiteral(QV_TEST_DATA_DIR "/bookmarks")).entryList({"*.html"}).size(),
             int(std::size(files)));
}

void TestTBookMarkParser::realExports()
{
    QFETCH(QString, file);
    QFETCH(int, items);
    TBookMarkParser parser;
    parser.ParseBookMarkFile(file);
    QCOMPARE(parser.BookMarkTree().count(), items);
    const QString whole = dumpTree(parser.BookMarkTree());

    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The dump made with the default block size serves as the reference. An odd size of 13 bytes
    // then cuts the same file at many other places.
    parser.setReadBlockSize(13);
    QCOMPARE(parseBytes(parser, f.readAll()), whole);
}

void TestTBookMarkParser::realExportTrees_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    QTest::newRow("chrome_small_nested")
        << dataFile("chrome_small_nested.html")
        << QStringLiteral("F Bookmarks Bar @1512058172/1522775181/\n"
                          "  U First Level Bookmarks Bar bookmark <http://yahoo.com/> @1522775169//\n"
                          "  F First level bookmark bar folder @1522775181/1522775193/\n"
                          "    U Bookmarks bar second level bookmark <http://bing.com/> @1522775193//\n"
                          "F First level other bookmarks folder @1522775208/1522775257/\n"
                          "  U Second level other bookmarks bookmark <http://msn.com/> @1522775257//\n"
                          "U First level other bookmarks bookmark <http://reddit.com/> @1522775228//");
    // No outer list: the folders stand at the top, each owning the list after it.
    QTest::newRow("safari_folded_french")
        << dataFile("safari_folded_french.html")
        << QStringLiteral(
               "F Favoris +folded\n  U GitHub <https://github.com/>\nF Menu Signets +folded\n"
               "F Github - Shaarli +folded\n  U GitHub - shaarli/Shaarli: The personal, minimalist, "
               "super-fast, database free, bookmarking service - community repo "
               "<https://github.com/shaarli/Shaarli>\nF Autre Divers +folded\n  F doc +folded\n"
               "    U Wikipedia, the free encyclopedia <https://en.wikipedia.org/wiki/Main_Page>");
    // Line ends in the file stay as \n and the indent of nested list items is kept; only a BR
    // would give \r\n.
    QTest::newRow("shaarli_multiline_dd")
        << dataFile("shaarli_multiline_dd.html")
        << QStringLiteral(
               "U Multiline desc <http://multi.li.ne/1> {List:\n- item1\n- item2\n- item3} @1456433741//\n"
               "U Multiline desc <http://multi.li.ne/2> {Nested lists:\n- list1\n  - item1.1\n"
               "  - item1.2\n  - item1.3\n- list2\n  - item2.1} @1456433742//\n"
               "U Multiline desc <http://multi.li.ne/3> {List:\n- item1\n- item2\n\n"
               "Paragraph number one.\n\nParagraph\nnumber\ntwo.} @1456433747//");
}

void TestTBookMarkParser::realExportTrees()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    TBookMarkParser parser;
    parser.ParseBookMarkFile(file);
    QCOMPARE(dumpTree(parser.BookMarkTree()), expected);
}

// dumpTree() is called with true for these rows, which prints the attributes in [] in the order of
// the tag, and no @ dates.
void TestTBookMarkParser::attributes_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char* name, const QByteArray& in, const char* out) {
        QTest::newRow(name) << in << QString::fromUtf8(out);
    };
    row("every kind of link attribute, in order",
        "<DL><DT><A HREF=\"http://u/\" ADD_DATE=\"1\" LAST_MODIFIED=\"2\" LAST_VISIT=\"3\" "
        "ICON_URI=\"http://i/\" "
        "ICON=\"data:image/png;base64,AAA=\" SHORTCUTURL=\"kw\" TAGS=\"a,b\" POST_DATA=\"q=%s\" "
        "LAST_CHARSET=\"UTF-8\" "
        "FEEDURL=\"http://f/\" WEB_PANEL=\"true\" LOVEFAV=\"1\" FAV_POS=\"3\">t</A></DL>",
        "U t <http://u/> [HREF=\"http://u/\" ADD_DATE=\"1\" LAST_MODIFIED=\"2\" LAST_VISIT=\"3\" "
        "ICON_URI=\"http://i/\" ICON=\"data:image/png;base64,AAA=\" SHORTCUTURL=\"kw\" TAGS=\"a,b\" "
        "POST_DATA=\"q=%s\" LAST_CHARSET=\"UTF-8\" FEEDURL=\"http://f/\" WEB_PANEL=\"true\" LOVEFAV=\"1\" "
        "FAV_POS=\"3\"]");
    // FOLDED prints without '=' because it was written without a value. HREF on a folder is kept
    // as an attribute but does not become a URL.
    row("folder attributes and a flag without a value",
        "<DL><DT><H3 ADD_DATE=\"1\" LAST_MODIFIED=\"2\" PERSONAL_TOOLBAR_FOLDER=\"true\" "
        "FOLDED>bar</H3><DL><p>"
        "</DL><p><DT><H3 UNFILED_BOOKMARKS_FOLDER=\"true\" HREF=\"x\">other</H3></DL>",
        "F bar +folded [ADD_DATE=\"1\" LAST_MODIFIED=\"2\" PERSONAL_TOOLBAR_FOLDER=\"true\" FOLDED]\n"
        "F other [UNFILED_BOOKMARKS_FOLDER=\"true\" HREF=\"x\"]");
    // empty="" and NoValue must stay distinguishable, so that an attribute written with an empty
    // value is not mixed up with a bare name.
    row("names keep their case, values their references decoded",
        "<DL><DT><a href='x&amp;y' Data-X=a&lt;b empty=\"\" NoValue>t</a></DL>",
        "U t <x&y> [href=\"x&y\" Data-X=\"a<b\" empty=\"\" NoValue]");
    row("a repeated attribute is kept; the first HREF is the URL",
        "<DL><DT><A HREF=a TAGS=t HREF=b>t</A></DL>", "U t <a> [HREF=\"a\" TAGS=\"t\" HREF=\"b\"]");
    // The declared set applies to attribute names as well as to values.
    row("values in the file's character set",
        "<META charset=gbk><DL><DT><A HREF=\"http://x/\xd6\xd0\" \xd6\xd0=\"\xce\xc4\">t</A></DL>",
        "U t <http://x/中> [HREF=\"http://x/中\" 中=\"文\"]");
    row("a separator and a tag without attributes have none", "<DL><DT><A>t</A><HR></DL>",
        "U t\nS ----- seperator -----");
}

void TestTBookMarkParser::attributes()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, expected);
    TBookMarkParser parser;
    for (qsizetype block : {qsizetype(65536), qsizetype(1), qsizetype(7)}) {
        parser.setReadBlockSize(block);
        QBuffer buffer;
        buffer.setData(input);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        parser.ParseBookMarkDevice(buffer);
        QCOMPARE(dumpTree(parser.BookMarkTree(), true), expected);
    }
    // The dates are read from the attributes.
    if (QByteArray(QTest::currentDataTag()).startsWith("every kind")) {
        // Looks at the tree left by the last pass of the loop, the one with 7-byte blocks.
        const TBookmark* item = parser.BookMarkTree().firstItem();
        QCOMPARE(item->AddDate(), QStringLiteral("1"));
        QCOMPARE(item->LastModified(), QStringLiteral("2"));
    }
}

void TestTBookMarkParser::warnings_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected");
    // These are three whole lines, so whatever a row appends starts at 4:1. After <DT>, which
    // takes columns 1 to 4, the next tag is at 4:5.
    const QByteArray head = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><A HREF=\"a\">A</A>\n";
    const auto row = [](const char* name, const QByteArray& in, const char* out) {
        QTest::newRow(name) << in << QString::fromUtf8(out);
    };
    row("a whole file", head + "<DT><H3>F</H3>\n<DL><p>\n</DL><p>\n</DL><p>\n", "");
    // Missing </DL> tags alone are no reason for a warning.
    row("a whole file without its last end tags", head, "");
    row("ends inside a tag", head + "<DT><A HREF=\"b\" ADD_DATE", "cut-off tag 4:5");
    row("ends inside a tag name", head + "  <D", "cut-off tag 4:3");
    // The open quote swallows the rest of the input, later tags included. The position given is
    // that of the tag, not of the quote.
    row("ends inside an attribute value", head + "<DT><A HREF=\"http://b.example/x>y</A>\n</DL>\n",
        "cut-off attribute value 4:5");
    row("ends inside a comment", head + "<!-- a comment\n<DT><A HREF=b>B</A>\n", "cut-off comment 4:1");
    row("ends inside a declaration", head + "<!DOCTYPE x", "cut-off tag 4:1");
    // The position is that of the tag whose title is open, not of the title's text.
    row("ends inside a title", head + "<DT><A HREF=\"b\">Tit", "cut-off title 4:5");
    row("ends inside a folder's title", head + "<DT><H3 FOLDED>Fol", "cut-off title 4:5");
    row("ends inside a title with markup", head + "<DT><A HREF=b>a <b>c</b>", "cut-off title 4:5");
    // A description has no end tag, so the end of the input is a normal end for it.
    row("ends inside a description", head + "<DD>some text", "");
    // <DT> takes columns 1 to 4, the link tag 5 to 14, the two characters 15 and 16, </A> 17 to 20
    // and the space 21, which puts the last tag at 22. Counting bytes would give 26.
    row("columns count characters",
        head + "<DT><A HREF=b>\xE4\xB8\xAD\xE6\x96\x87</A> <A HREF=", "cut-off tag 4:22");
    row("lines end in CR LF", "<DL>\r\n<DT><A HREF=a>A</A>\r\n\r\n  <A HREF=b", "cut-off tag 4:3");
    row("a byte order mark takes no column", "\xEF\xBB\xBF<DT><A HREF=a>A</A><A", "cut-off tag 1:20");
    // The 70000 spaces exceed even the largest block of 65536, so the column has to be carried
    // from block to block. After them, <DT>, the link tag, B and </A> take 19 columns.
    row("a long line cut in many blocks", head + QByteArray(70000, ' ') + "<DT><A HREF=b>B</A><!--",
        "cut-off comment 4:70020");
    // Bytes are counted, in titles and attribute values alike: FF and FE make two, the C3 cut
    // short by the quote one, and E4 B8 without its third byte two.
    row("invalid bytes in a declared UTF-8 file",
        "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n<DL><DT><A "
        "HREF=a>a\xFF\xFE b</A><DT><A HREF=\"c\xC3\">\xE4\xB8 c</A></DL>",
        "invalid bytes 5");
    row("invalid bytes after a UTF-8 byte order mark", "\xEF\xBB\xBF<DL><DT><A HREF=a>a\x80</A></DL>",
        "invalid bytes 1");
    // With no set declared, \xE9 is read as é by the fallback and does not count as invalid.
    row("no invalid byte in a file that declares nothing", "<DL><DT><A HREF=a>caf\xE9</A></DL>", "");
    row("invalid bytes in a declared GBK file", "<META CHARSET=GBK><DL><DT><A HREF=a>\xC4\xE3 \xFF</A></DL>",
        "invalid bytes 1");
    row("invalid bytes in a declared US-ASCII file",
        "<META CHARSET=US-ASCII><DL><DT><A HREF=a>\x80\x81</A></DL>", "invalid bytes 2");
    // The length 2 is needed because the first byte is zero and would end a plain string. The lone
    // surrogate counts once, not once per byte.
    row("a lone surrogate in UTF-16",
        utf16(QStringLiteral("<DL><DT><A HREF=a>x"), true, true) + QByteArray("\x00\xD8", 2) +
            utf16(QStringLiteral(" y</A></DL>"), true, false),
        "invalid bytes 1");
    row("nothing is a bookmark", "just some text\nwith two lines\n", "no bookmarks");
    row("an empty file", "", "no bookmarks");
    row("a list of other things", "<ul><li>one</li><li><b>two</b></li></ul>", "no bookmarks");
    // Separators do not count as bookmarks, but a folder does, even an empty one, as the next row
    // shows.
    row("only separators", "<DL><HR><HR></DL>", "no bookmarks");
    row("only an empty folder", "<DL><DT><H3>Bookmarks bar</H3><DL></DL></DL>", "");
    // Both warnings apply, and the cut-off is listed before the missing bookmarks.
    row("cut off before any bookmark", "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><A HREF=\"a",
        "cut-off attribute value 3:5\nno bookmarks");
}

void TestTBookMarkParser::warnings()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, expected);
    TBookMarkParser parser;
    for (qsizetype block : {qsizetype(65536), qsizetype(1), qsizetype(7)}) {
        parser.setReadBlockSize(block);
        parseBytes(parser, input);
        QCOMPARE(dumpWarnings(parser.warnings()), expected);
    }
    // The next parse starts afresh.
    parseBytes(parser, "<DL><DT><A HREF=a>A</A></DL>");
    QCOMPARE(dumpWarnings(parser.warnings()), QString());
}

QTEST_GUILESS_MAIN(TestTBookMarkParser)
#include "TestTBookMarkParser.moc"
