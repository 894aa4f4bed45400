/*
 * Checks the decoder that turns bytes of a named character set into Unicode text. A set is chosen
 * by name with select(), after which decode() converts a self-contained piece to a QString, while
 * transcode() appends UTF-8 to a string and carries unfinished sequences from one block to the
 * next. The tests cover both ways, names that are refused, the sets a platform has to offer, and
 * the default that applies before any selection. Expected texts are written as UTF-8 literals or,
 * for stray bytes, as Latin-1.
 */
#include "bookmarks/CharsetDecoder.h"

#include <QTest>

class TestCharsetDecoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decode_data();
    void decode();
    void unknownNamesChangeNothing();
    void transcodeAcrossBlocks_data();
    void transcodeAcrossBlocks();
    void knownSets();
    void defaultIsUtf8WithLatin1Bytes_data();
    void defaultIsUtf8WithLatin1Bytes();
};

void TestCharsetDecoder::decode_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("asciiCompatible");

    // A plain literal passed as bytes ends at its first zero byte, so rows that contain one build
    // a QByteArray with an explicit length.
    const auto row = [](const char* tag, const char* name, const QByteArray& bytes, const char* utf8,
                        bool ascii) {
        QTest::newRow(tag) << QByteArray(name) << bytes << QString::fromUtf8(utf8) << ascii;
    };
    row("utf-8 alias, any case", "Utf8", "\xe4\xb8\xad x", "中 x", true);
    row("latin1 alias", "L1", "\xe4\xff", "äÿ", true);
    row("windows-1252", "CP1252", "\x80\x93", "€“", true);
    row("windows-1251", "windows-1251", "\xcf\xf0\xe8", "При", true);
    row("GBK read as GB18030", "gbk", "\xd6\xd0\xce\xc4", "中文", true);
    row("GB2312 read as GB18030", "GB2312", "\xd6\xd0\xce\xc4", "中文", true);
    row("GB18030 four-byte sequence", "gb18030", QByteArray("\x81\x30\x81\x30", 4), "\u0080", true);
    row("Big5", "big5", "\xa4\xa4\xa4\xe5", "中文", true);
    row("KOI8-RU through iconv", "koi8-ru", "\xf0\xd2\xc9\xd7\xc5\xd4", "Привет", true);
    row("KOI8-R", "KOI8-R", "\xf0\xd2\xc9\xd7\xc5\xd4", "Привет", true);
    row("Mac Roman", "macintosh", "\x8a\xa5", "ä•", true);
    row("IBM866", "cp866", "\x8f\xe0\xa8", "При", true);
    row("name with spaces around", " utf-8 ", "\xc3\xa9", "é", true);
    // Low byte first: 61 00 is U+0061, "a", and 2D 4E is U+4E2D, "中".
    row("UTF-16LE is not ASCII-compatible", "utf-16le", QByteArray("a\0-N", 4), "a中", false);
    row("UCS-2BE through iconv", "UCS-2BE", QByteArray("\0a\x4e\x2d", 4), "a中", false);
    // The base64 between + and - gives the bytes 65 87 53 16, that is U+6587 and U+5316.
    row("UTF-7", "utf-7", "+ZYdTFg-", "文化", false);
    // In EBCDIC the letter A is C1, not 41, so markup can't be found in the raw bytes by its ASCII
    // codes.
    row("EBCDIC Hebrew", "IBM424", "\xc1\xc2", "AB", false);
}

void TestCharsetDecoder::decode()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QFETCH(bool, asciiCompatible);

    CharsetDecoder d;
    QVERIFY(d.select(name));
    QCOMPARE(d.decode(bytes.constData(), bytes.size()), expected);
    QCOMPARE(d.isAsciiCompatible(), asciiCompatible);
    // A piece that ends inside a sequence must not spill into the next piece.
    if (bytes.size() > 1) {
        // Leaves a lone first byte, such as D6 of the GBK row. Were it kept, the next call would
        // pair it with the following D6 and shift everything after it.
        d.decode(bytes.constData(), 1);
        QCOMPARE(d.decode(bytes.constData(), bytes.size()), expected);
    }
}

void TestCharsetDecoder::unknownNamesChangeNothing()
{
    CharsetDecoder d;
    QVERIFY(d.select("windows-1251"));
    // "utf-8x" shows that a known beginning is not enough, and "UTF-16" is refused without a byte
    // order.
    for (const char* name : {"shift_jis", "x-unknown", "", "utf-8x", "UTF-16"}) {
        QVERIFY2(!d.select(name), name);
        // The earlier choice stays in force, and name() reports it in capitals though it was
        // selected in small letters.
        QCOMPARE(d.name(), QByteArray("WINDOWS-1251"));
    }
}

void TestCharsetDecoder::transcodeAcrossBlocks_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    // 3D D8 00 DE is the pair D83D DE00, or U+1F600. Cuts fall inside a unit as well as between
    // the two halves.
    QTest::newRow("UTF-16LE with a surrogate pair")
        << QByteArray("UTF-16LE") << QByteArray("<\0-N=\xd8\x00\xde>\0", 10) << QString::fromUtf8("<中😀>");
    QTest::newRow("UTF-16BE") << QByteArray("UTF-16BE") << QByteArray("\0<\x4e\x2d\0>", 6)
                              << QString::fromUtf8("<中>");
    QTest::newRow("UCS-4LE through iconv")
        << QByteArray("UCS-4LE") << QByteArray("<\0\0\0-N\0\0", 8) << QString::fromUtf8("<中");
    QTest::newRow("GB18030 two- and four-byte")
        << QByteArray("GBK") << QByteArray("<\xd6\xd0\x81\x30\x81\x30>") << QString::fromUtf8("<中\u0080>");
}

// Every cut of the input into two blocks gives the same text.
void TestCharsetDecoder::transcodeAcrossBlocks()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);

    CharsetDecoder d;
    QVERIFY(d.select(name));
    // Both ends are included, so an empty first block and an empty last block are tried too: ten
    // bytes give eleven cuts.
    for (int cut = 0; cut <= bytes.size(); ++cut) {
        // One decoder serves all cuts, so what the previous round left must be cleared first.
        d.resetStream();
        std::string out;
        // The last argument tells whether the input ends here. With false, an unfinished sequence
        // has to wait for the next block instead of being written out as broken.
        d.transcode(bytes.constData(), cut, out, false);
        d.transcode(bytes.constData() + cut, bytes.size() - cut, out, true);
        QCOMPARE(QString::fromStdString(out), expected);
    }
}

void TestCharsetDecoder::knownSets()
{
    QStringList missing;
    for (const auto& s : CharsetDecoder::knownSets()) {
        if (!s.Available)
            missing << QString::fromLatin1(s.Name);
    }
    // What is missing depends on the platform, so it is just reported; the test fails only for the
    // sets required below.
    qInfo("Known sets this platform cannot decode: %s", qPrintable(missing.join(QLatin1String(", "))));
    for (const char* required :
         {"UTF-8", "ISO-8859-1", "UTF-16LE", "UTF-16BE", "GB18030", "GBK", "GB2312", "BIG5"})
        QVERIFY2(!missing.contains(QLatin1String(required)), required);
}

void TestCharsetDecoder::defaultIsUtf8WithLatin1Bytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("UTF-8") << QByteArray("\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80")
                           << QString::fromUtf8("中文 😀");
    QTest::newRow("Latin-1 bytes") << QByteArray("caf\xe9 \xfc") << QString::fromUtf8("café ü");
    // E9 is not followed by a continuation byte, so it becomes "é"; E4 B8 AD is a valid "中"; the
    // last E9 is cut off by the end and becomes "é" again.
    QTest::newRow("both in one piece") << QByteArray("\xe9\xe4\xb8\xad\xe9") << QString::fromUtf8("é中é");
    // Invalid as UTF-8, so each byte stands for itself: C0 AF would be an overlong "/", and ED A0
    // 80 the surrogate D800.
    QTest::newRow("a cut sequence, an overlong form and a surrogate")
        << QByteArray("\xe4\xb8 \xc0\xaf \xed\xa0\x80")
        << QString::fromLatin1("\xe4\xb8 \xc0\xaf \xed\xa0\x80");
}

void TestCharsetDecoder::defaultIsUtf8WithLatin1Bytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    CharsetDecoder d;
    QCOMPARE(d.name(), QByteArray("UTF-8"));
    QVERIFY(d.isAsciiCompatible());
    QCOMPARE(d.decode(bytes.constData(), bytes.size()), expected);
    QVERIFY(d.select("latin1"));
    // Must bring back the same byte-by-byte fallback as a new decoder has, not just the name
    // UTF-8.
    d.selectDefault();
    QCOMPARE(d.decode(bytes.constData(), bytes.size()), expected);
}

QTEST_APPLESS_MAIN(TestCharsetDecoder)
#include "TestCharsetDecoder.moc"
