/*
 * Checks the decoding of HTML character references, named and numeric, and the table of names
 * behind it. The table test walks through all entries and looks each one up, while the decode rows
 * compare whole strings. Each row also says whether the text stands in an attribute value, where
 * names without a semicolon follow stricter rules.
 */
#include "bookmarks/HtmlEntities.h"

#include <QTest>

using HtmlEntities::Context;

class TestHtmlEntities : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void table();
    void decode_data();
    void decode();
};

// The generated table must be the whole standard table, sorted, so that binary search finds
// every name.
void TestHtmlEntities::table()
{
    QCOMPARE(HtmlEntities::NamedReferenceCount, 2231);
    int legacy = 0;
    for (int i = 0; i < HtmlEntities::NamedReferenceCount; ++i) {
        const auto& r = HtmlEntities::NamedReferences[i];
        // Strictly smaller, so a duplicate name fails as well as a wrong order.
        if (i > 0)
            QVERIFY2(std::string_view(HtmlEntities::NamedReferences[i - 1].Name) < r.Name, r.Name);
        // Compares addresses: find() must return this very entry of the table.
        QCOMPARE(HtmlEntities::find(r.Name), &r);
        // Names are stored with their semicolon. Those without one are the old names that also
        // work bare, and they are counted here.
        if (!std::string_view(r.Name).empty() && std::string_view(r.Name).back() != ';')
            ++legacy;
    }
    QCOMPARE(legacy, 106);
    // A known name at the start is not a match; the whole text must be a name.
    QVERIFY(!HtmlEntities::find("amp;x"));
    QVERIFY(!HtmlEntities::find(""));
}

void TestHtmlEntities::decode_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("inAttribute");
    QTest::addColumn<QString>("expected");

    const auto row = [](const char* name, const QString& in, bool attr, const QString& out) {
        QTest::newRow(name) << in << attr << out;
    };
    row("no references", "plain text", false, "plain text");
    row("named with semicolon", "a &amp; b &lt;&gt;", false, "a & b <>");
    row("name is case-sensitive", "&AMP; &Amp;", false, QString::fromUtf8("& &Amp;"));
    row("two code points", "&NotEqualTilde;", false, QString::fromUtf8("\u2242\u0338"));
    row("outside the BMP", "&Afr;", false, QString::fromUtf8("\U0001D504"));
    row("nbsp alone", "&nbsp;", false, QString(QChar(0xA0)));
    // "amp" is matched at the start of "ampx" and the x stays as text, while "bogus" matches
    // nothing and is kept whole.
    row("unknown name stays", "&bogus; &ampx &", false, "&bogus; &x &");
    row("legacy without semicolon in text", "&copy2024 &ltb", false, QString::fromUtf8("©2024 <b"));
    // No name "notit;" exists, so the longest bare name at its start, "not", is taken and "it;"
    // remains.
    row("longest legacy prefix", "&notit;", false, QString::fromUtf8("¬it;"));
    row("non-legacy needs semicolon", "&hellip x", false, "&hellip x");
    // "copy" is followed by "=", so it is left alone; otherwise the query string of a link would
    // be damaged.
    row("attribute: legacy before letter stays", "?a=1&copy=2&lang=en", true, "?a=1&copy=2&lang=en");
    row("attribute: legacy before digit stays", "&amp1", true, "&amp1");
    row("attribute: legacy before other decodes", "&copy 2024&amp-", true, QString::fromUtf8("© 2024&-"));
    row("attribute: with semicolon always decodes", "&copy;=&notin;x", true, QString::fromUtf8("©=∉x"));
    row("decimal", "&#65;&#0066;&#67", false, "ABC");
    row("hexadecimal", "&#x4e2d;&#X6587;", false, QString::fromUtf8("中文"));
    row("above the BMP as a surrogate pair", "&#x1F600;&#128512;", false,
        QString::fromUtf8("\U0001F600\U0001F600"));
    row("128-159 as Windows-1252", "&#128;&#x92;&#150;&#159;", false, QString::fromUtf8("€’–Ÿ"));
    // Windows-1252 assigns no character to 129 and 9D, so the code itself is kept.
    row("Windows-1252 holes stay C1", "&#129;&#x9D;", false, QString(QChar(0x81)) + QChar(0x9D));
    // Four references, four replacement characters. The last number doesn't fit into 64 bits and
    // must not wrap round to a valid code.
    row("zero, surrogate, too large", "&#0;&#xD800;&#x110000;&#99999999999999999999;", false,
        QString(4, QChar(0xFFFD)));
    row("no digits stays", "&#; &#x; &#xg; &#a", false, "&#; &#x; &#xg; &#a");
    row("references at the very end", "x&amp", false, "x&");
}

void TestHtmlEntities::decode()
{
    QFETCH(QString, input);
    QFETCH(bool, inAttribute);
    QFETCH(QString, expected);
    QCOMPARE(HtmlEntities::decode(input, inAttribute ? Context::AttributeValue : Context::Text), expected);
}

QTEST_APPLESS_MAIN(TestHtmlEntities)
#include "TestHtmlEntities.moc"
