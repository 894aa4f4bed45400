/*
 * Runs small HTML fragments through HtmlTokenizer from a QBuffer and checks the stream of pieces
 * it returns. Most cases are rendered into one string by pieces(), so a table row holds the whole
 * expected stream, and the same input is repeated with tiny blocks that have to give the same
 * result. The other tests cover skipping, long runs, markup kept as text, and positions. Tags,
 * attribute names and block size are set before start(); text is switched on after it, where a
 * test wants it.
 */
#include "bookmarks/HtmlTokenizer.h"

#include <QBuffer>
#include <QTest>

namespace {

// The values are places in the list configure() gives to setReportedTags(). tag() returns them and
// the names array in pieces() is indexed by them, so all three must keep one order.
enum Tag
{
    TagA,
    TagB,
    TagDl
};

void configure(HtmlTokenizer& t)
{
    // The last flag decides whether end tags are reported: it is false for "a", so </a> yields no
    // piece, while </b> and </dl> do.
    t.setReportedTags({{"a", true, false}, {"b", true, true}, {"dl", true, true}});
    t.setAttributeNames({"href", "x"});
}

// Every piece, text on: text as [run], tags as <name attr="value"> with " /" when self-closing.
QString pieces(const QByteArray& input, qsizetype blockSize)
{
    HtmlTokenizer t;
    configure(t);
    t.setBlockSize(blockSize);
    QBuffer buffer;
    buffer.setData(input);
    buffer.open(QIODevice::ReadOnly);
    t.start(&buffer);
    t.setTextEnabled(true);
    static const char* const names[] = {"a", "b", "dl"};
    static const char* const attributes[] = {"href", "x"};
    QString out;
    for (HtmlTokenizer::Piece p; (p = t.next()) != HtmlTokenizer::Piece::EndOfInput;) {
        if (p == HtmlTokenizer::Piece::Text) {
            out += QLatin1Char('[') + t.text() + QLatin1Char(']');
            continue;
        }
        out += QLatin1String(t.tagForm() == HtmlTokenizer::TagForm::End ? "</" : "<") +
               QLatin1String(names[t.tag()]);
        // Attributes come out in the order of the table, not of the tag, so <a x href> prints href
        // first. hasAttribute() tells an attribute without a value, printed as "", from one that
        // is absent.
        for (int a = 0; a < 2; ++a) {
            if (t.hasAttribute(a))
                out += QStringLiteral(" %1=\"%2\"").arg(QLatin1String(attributes[a]), t.attribute(a));
        }
        out += QLatin1String(t.tagForm() == HtmlTokenizer::TagForm::SelfClosing ? " />" : ">");
    }
    t.finish();
    return out;
}

} // namespace

class TestHtmlTokenizer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pieces_data();
    void pieces();
    void skipToStartTag();
    void longRunInSlices_data();
    void longRunInSlices();
    void markupAsTextByContext_data();
    void markupAsTextByContext();
    void positionsOfTagsAndCutOffs();
};

// Brackets show where runs are cut as well as what they hold: [y][z] is two Text pieces, so an
// unreported <p> still ends a run.
void TestHtmlTokenizer::pieces_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected");

    const auto row = [](const char* name, const char* in, const char* out) {
        QTest::newRow(name) << QByteArray(in) << QString::fromUtf8(out);
    };
    row("unreported tags split runs", "x<a href=1>t</a>y<p>z", "[x]<a href=\"1\">[t][y][z]");
    row("'<' that opens no markup is text", "a < b <1 <> </> </ x <= <", "[a < b <1 <> </> </ x <= <]");
    row("'<%' starts a run of its own", "a<%b%>c<%", "[a][<%b%>c][<%]");
    row("comments hide tags", "a<!-- <a href=1> -- > -->b", "[a][b]");
    row("abrupt and bang comment ends", "a<!-->b<!--->c<!-- x --!>d", "[a][b][c][d]");
    row("comment to the end of input", "a<!-- <a>", "[a]");
    // The CDATA opener is skipped like a declaration, up to the first '>'. That is the one of <a>,
    // which leaves ]]>d as text.
    row("declarations and processing instructions", "a<!DOCTYPE html>b<?xml x?>c<![CDATA[<a>]]>d",
        "[a][b][c][]]>d]");
    row("quoting forms", "<a href=\"v 1\" x='v\"2'><A HREF=v3 X = 'q' >",
        "<a href=\"v 1\" x=\"v\"2\"><a href=\"v3\" x=\"q\">");
    row("values kept untrimmed", "<a href=\" v \">", "<a href=\" v \">");
    row("first of repeated attributes wins", "<A Href=1 x=a HREF=2>", "<a href=\"1\" x=\"a\">");
    row("attributes without values", "<a x href>", "<a href=\"\" x=\"\">");
    row("'>' inside quotes", "<a href=\"a>b\" x='>'>", "<a href=\"a>b\" x=\">\">");
    row("whitespace around '='", "<A\n\tHREF\n=\n\"x\"\r\n>", "<a href=\"x\">");
    // The slash closes the tag only outside an unquoted value: in <dl x=1/> it belongs to the
    // value 1/ and the tag is a plain start tag.
    row("self-closing forms", "<dl/><DL x=\"1\"/><dl x=1/><b />", "<dl /><dl x=\"1\" /><dl x=\"1/\"><b />");
    row("end tags, with attributes", "</DL></b x='>'></a>t", "</dl></b>[t]");
    row("names that only start like reported ones", "<ab><dlx>t</ab >", "[t]");
    row("quoted '>' in an unreported tag", "<p title=\"x>y\">t", "[t]");
    row("tag cut off by the end", "t<a href=\"x", "[t]");
    // In an attribute, &copy followed by '=' stays as written, so query strings survive; in text,
    // &copy2 becomes ©2 even without a semicolon.
    row("references", "<a href=\"?a=1&amp;b=2&copy=3\">&lt;&copy2 &#x4e2d;</a>",
        "<a href=\"?a=1&b=2&copy=3\">[<©2 中]");
    row("text at end of input", "<b>tail", "<b>[tail]");
}

// The :: picks the free function, since the plain name would find this slot. The 65536-byte block
// takes each row whole.
void TestHtmlTokenizer::pieces()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, expected);
    // Blocks of one, two and three bytes cut every piece of markup at every place.
    for (qsizetype block : {qsizetype(65536), qsizetype(1), qsizetype(2), qsizetype(3)})
        QCOMPARE(::pieces(input, block), expected);
}

// The first skip passes <a>, the text x, the end tag </dl> and the <dl> hidden in the comment, and
// stops at <DL/>. Text mode has to outlast the skip, or y would not be returned next. The second
// skip finds no dl, returns false and leaves the input used up.
void TestHtmlTokenizer::skipToStartTag()
{
    HtmlTokenizer t;
    configure(t);
    QBuffer buffer;
    buffer.setData("<a href=1>x</dl><!-- <dl> --><DL/>y<a>");
    buffer.open(QIODevice::ReadOnly);
    t.start(&buffer);
    t.setTextEnabled(true);
    QVERIFY(t.skipToStartTag(TagDl));
    QCOMPARE(t.tagForm(), HtmlTokenizer::TagForm::SelfClosing);
    QVERIFY(t.textEnabled());
    QCOMPARE(t.next(), HtmlTokenizer::Piece::Text);
    QCOMPARE(t.text(), QStringLiteral("y"));
    QCOMPARE(t.next(), HtmlTokenizer::Piece::Tag);
    QCOMPARE(t.tag(), int(TagA));
    QVERIFY(!t.skipToStartTag(TagDl));
    QCOMPARE(t.next(), HtmlTokenizer::Piece::EndOfInput);
}

void TestHtmlTokenizer::longRunInSlices_data()
{
    QTest::addColumn<QByteArray>("head"); // the markup before the run
    QTest::addColumn<QByteArray>("unit"); // repeated to make the run
    QTest::addColumn<QString>("decodedUnit");

    const QByteArray utf8 = "<META CHARSET=\"UTF-8\"><b>";
    // In "a&amp ;" the reference ends before the space and the semicolon stays text, so the result
    // is "a& ;" wherever the run is cut.
    QTest::newRow("references on both sides of every space")
        << utf8 << QByteArray("&amp;x &#x4E2D; &lt &copy2 a&amp ;") << QStringLiteral("&x 中 < ©2 a& ;");
    QTest::newRow("UTF-8 of two to four bytes")
        << utf8 << QByteArray("书签 Новости 😀 naïve ") << QStringLiteral("书签 Новости 😀 naïve ");
    // Trail bytes of a double-byte set look like ASCII letters, never like a space.
    QTest::newRow("GBK") << QByteArray("<META CHARSET=\"GBK\"><b>")
                         << QByteArray("\xD6\xD0\xCE\xC4 a\xD6\xD0&amp; ") << QStringLiteral("中文 a中& ");
    // Unit and decoded unit stay empty because the test builds this input itself when head starts
    // with FF FE.
    QTest::newRow("UTF-16, read as UTF-8 after transcoding")
        << QByteArray("\xFF\xFE") << QByteArray() << QString();
}

void TestHtmlTokenizer::longRunInSlices()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, unit);
    QFETCH(QString, decodedUnit);

    // A run of a few slices whose units straddle every slice boundary somewhere.
    QByteArray input;
    QString expected;
    if (head.startsWith("\xFF\xFE")) {
        const QString text = QStringLiteral("&amp;书 😀&lt; ");
        QString run;
        // The size counts UTF-16 units. One text is 14 units but 18 bytes in UTF-8, so the run
        // still exceeds three slices after transcoding.
        while (run.size() < qsizetype(3 * HtmlTokenizer::TextSliceBytes))
            run += text;
        // Six bytes are the three units of <b> without the terminator. Units are copied in the
        // host's byte order, which FF FE describes on a little-endian machine.
        input = head + QByteArray(reinterpret_cast<const char*>(u"<b>"), 6) +
                QByteArray(reinterpret_cast<const char*>(run.utf16()), run.size() * 2);
        expected = run;
        expected.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    } else {
        input = head;
        // Whole units are added, each with its decoded form, so input and expected text always end
        // at the same place.
        while (input.size() < head.size() + qsizetype(3 * HtmlTokenizer::TextSliceBytes) + 7) {
            input += unit;
            expected += decodedUnit;
        }
    }

    const auto runText = [&](bool withHook, int* hookCalls) {
        HtmlTokenizer t;
        configure(t);
        QBuffer buffer;
        buffer.setData(input);
        buffer.open(QIODevice::ReadOnly);
        t.start(&buffer);
        t.setTextEnabled(true);
        int calls = 0;
        bool inText = false;
        // Counted apart from calls, so that hook calls made while next() reads do not pass for
        // calls made during text().
        int callsInText = 0;
        if (withHook) {
            t.setBlockHook([&] {
                ++calls;
                if (inText)
                    ++callsInText;
            });
        }
        // Passes over the <b> tag. Nothing else ends this loop, so the input must hold a run of
        // text.
        while (t.next() != HtmlTokenizer::Piece::Text) {
        }
        inText = true;
        const QString text = t.text();
        inText = false;
        t.finish();
        if (hookCalls)
            *hookCalls = callsInText;
        return text;
    };
    int callsWhileDecoding = 0;
    const QString sliced = runText(true, &callsWhileDecoding);
    QCOMPARE(runText(false, nullptr), expected);
    QCOMPARE(sliced.size(), expected.size());
    QVERIFY(sliced == expected);
    QVERIFY2(callsWhileDecoding >= 2, qPrintable(QString::number(callsWhileDecoding)));
}

void TestHtmlTokenizer::markupAsTextByContext_data()
{
    // "a" ends runs of context 1, "b" (end tag included) those of 2, "dl" those of both.
    QTest::addColumn<unsigned>("context");
    QTest::addColumn<QString>("expected");
    QTest::newRow("markup is markup") << 0u << "[x ][y][ ]<a>[z]</b>[ ][ w]<dl>[v]";
    // <a> still ends the run in context 1; </b> and the comment after it do not and are kept as
    // written.
    QTest::newRow("context 1") << 1u << "[x <i>y</i> ]<a>[z</b> <!-- c --> w]<dl>[v]";
    QTest::newRow("context 2") << 2u << "[x <i>y</i> <a>z]</b>[ <!-- c --> w]<dl>[v]";
}

void TestHtmlTokenizer::markupAsTextByContext()
{
    QFETCH(unsigned, context);
    QFETCH(QString, expected);
    for (qsizetype block : {qsizetype(4096), qsizetype(1), qsizetype(3)}) {
        HtmlTokenizer t;
        // The fifth value is a mask of the contexts in which the tag still ends a run; 3 is 1 | 2,
        // so dl ends it in both.
        t.setReportedTags(
            {{"a", true, false, false, 1}, {"b", true, true, false, 2}, {"dl", true, true, false, 3}});
        t.setBlockSize(block);
        QBuffer buffer;
        buffer.setData("x <i>y</i> <a>z</b> <!-- c --> w<dl>v");
        buffer.open(QIODevice::ReadOnly);
        t.start(&buffer);
        t.setTextEnabled(true);
        t.setMarkupAsText(context);
        static const char* const names[] = {"a", "b", "dl"};
        QString out;
        for (HtmlTokenizer::Piece p; (p = t.next()) != HtmlTokenizer::Piece::EndOfInput;) {
            if (p == HtmlTokenizer::Piece::Text)
                out += QLatin1Char('[') + t.text() + QLatin1Char(']');
            else
                out += QLatin1String(t.tagForm() == HtmlTokenizer::TagForm::End ? "</" : "<") +
                       QLatin1String(names[t.tag()]) + QLatin1Char('>');
        }
        QCOMPARE(out, expected);
    }
}

void TestHtmlTokenizer::positionsOfTagsAndCutOffs()
{
    // Lines and columns come out the same however the input is cut into blocks.
    const QByteArray input = "<dl>\n  \xC3\xA9t\xC3\xA9 <a href=x>\r\n\n\t<b>q</b><a title=\"open";
    for (qsizetype block : {qsizetype(4096), qsizetype(1), qsizetype(2), qsizetype(5)}) {
        HtmlTokenizer t;
        configure(t);
        t.setBlockSize(block);
        QBuffer buffer;
        buffer.setData(input);
        buffer.open(QIODevice::ReadOnly);
        t.start(&buffer);
        QStringList positions;
        for (HtmlTokenizer::Piece p; (p = t.next()) != HtmlTokenizer::Piece::EndOfInput;) {
            if (p == HtmlTokenizer::Piece::Tag)
                positions << QStringLiteral("%1:%2").arg(t.tagPosition().Line).arg(t.tagPosition().Column);
        }
        QCOMPARE(positions, QStringList({"1:1", "2:7", "4:2", "4:6"}));
        // The input ends inside the open quote of title, yet the position is that of the tag's
        // '<': <b> takes columns 2 to 4, q 5 and </b> 6 to 9, which leaves 10.
        QCOMPARE(t.cutOff(), HtmlTokenizer::Construct::AttributeValue);
        QCOMPARE(t.cutOffPosition().Line, 4);
        QCOMPARE(t.cutOffPosition().Column, 10);
    }
}

QTEST_APPLESS_MAIN(TestHtmlTokenizer)
#include "TestHtmlTokenizer.moc"
