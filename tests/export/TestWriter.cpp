#include "../support/SessionFromHtml.h"
#include "bookmarks/TBookMarkParser.h"
#include "export/BookmarkWriter.h"
#include "export/DeadLinkRecord.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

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

// A session over a bookmark file given as text, and its document as the writer writes it.
struct Fixture
{
    QTemporaryDir dir;
    BookmarkSession session;

    void load(const QByteArray& html) { loadSessionFromHtml(session, html); }
    // Work { Mail, Docs { Wiki }, Calendar }, Home { News }
    void loadWorkedExample()
    {
        load("<DL><p><DT><H3>Work</H3><DL><p><DT><A HREF=\"U1\">Mail</A>"
             "<DT><H3>Docs</H3><DL><p><DT><A HREF=\"U2\">Wiki</A></DL><p>"
             "<DT><A HREF=\"U3\">Calendar</A></DL><p>"
             "<DT><H3>Home</H3><DL><p><DT><A HREF=\"U4\">News</A></DL><p></DL><p>");
    }
    LinkId idOf(const QString& title) const
    {
        LinkId found = -1;
        session.items().forEachItem([&](const TBookmark* item, int) {
            if (item->Name == title)
                found = session.idOf(item);
        });
        return found;
    }

    QStringList write(const BookmarkWriter::Keep& keep = {}, BookmarkWriter::Hooks hooks = {})
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        BookmarkWriter(session, std::move(hooks)).WriteBookmarkDocument(buffer, keep);
        const QByteArray bytes = buffer.data();
        if (!bytes.startsWith("\xEF\xBB\xBF") || !bytes.endsWith("\r\n"))
            return {QStringLiteral("<not a whole document>")};
        return QString::fromUtf8(bytes.mid(3).chopped(2)).split(QStringLiteral("\r\n"));
    }
};

// A device that takes a given number of bytes and then fails every write, as a full disk does.
class FailingDevice : public QIODevice
{
public:
    explicit FailingDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }
    QByteArray written;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (m_room <= 0) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        const qint64 n = std::min(size, m_room);
        written.append(data, n);
        m_room -= n;
        return n;
    }

private:
    qint64 m_room;
};

using ItemChange = std::function<void(TBookmark&)>;

} // namespace

Q_DECLARE_METATYPE(ItemChange)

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
    void linkLineIsTheUtf8OfItsText_data();
    void linkLineIsTheUtf8OfItsText();
    void emptyFoldersAndSeparatorsKeepTheirKind();
    void folderLeftWithoutItemsStillClosesLists();
    void failingDeviceEndsTheWrite();
    void emptySessionIsInvalidIndex();
    void deepNestingWritesWithoutRecursion();
};

void TestWriter::workedExampleByteForByte()
{
    Fixture fx;
    fx.loadWorkedExample();
    const QStringList lines = fx.write();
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

    const QString path = fx.dir.filePath(QStringLiteral("out.html"));
    BookmarkWriter writer(fx.session);
    BookmarkWriter::saveFile(path,
                             [&](QIODevice& device) { QCOMPARE(writer.WriteBookmarkDocument(device), 4); });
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
    fx.loadWorkedExample();
    // Rows Wiki and News were removed as dead.
    DeadLinkRecord record;
    record.add(fx.idOf(QStringLiteral("Wiki")));
    record.add(fx.idOf(QStringLiteral("News")));
    const QStringList expected =
        Header + QStringList{folder(0, "Work"), open(0),  folder(4, "Docs"), open(4), link(8, "U2", "Wiki"),
                             close(4),          close(0), folder(0, "Home"), open(0), link(4, "U4", "News"),
                             close(0),          close(0)};
    QCOMPARE(fx.write(record.keep(fx.session)), expected);
    // Save as writes what is left.
    fx.session.remove({fx.idOf(QStringLiteral("Wiki")), fx.idOf(QStringLiteral("News"))});
    // Docs and Home keep no item and have no line; Work keeps Mail and Calendar.
    const QStringList left = Header + QStringList{folder(0, "Work"),         open(0),  link(4, "U1", "Mail"),
                                                  link(4, "U3", "Calendar"), close(0), close(0)};
    QCOMPARE(fx.write(), left);
}

void TestWriter::linksKeepTheirOwnUrlAndTitle()
{
    Fixture fx;
    fx.load("<DL><p><DT><H3>A</H3><DL><p><DT><A HREF=\"http://one.example/\">Home</A>"
            "<DT><A HREF=\"http://two.example/\">Home</A><DT><A HREF=\"http://slash.example/\">x\\y</A>"
            "<DT><A HREF=\"http://a.example/\">A</A></DL><p></DL><p>");
    const QStringList expected = Header + QStringList{folder(0, "A"),
                                                      open(0),
                                                      link(4, "http://one.example/", "Home"),
                                                      link(4, "http://two.example/", "Home"),
                                                      link(4, "http://slash.example/", "x\\y"),
                                                      link(4, "http://a.example/", "A"),
                                                      close(0),
                                                      close(0)};
    QCOMPARE(fx.write(), expected);
}

void TestWriter::escapedTextReadsBack()
{
    Fixture fx;
    fx.load("<DL><p><DT><A HREF=\"http://x.example/?q=&quot;1&quot;&amp;r=&lt;2&gt;\">"
            "&lt;!-- a &amp; b &quot;c&quot; --&gt;</A></DL><p>");
    const QStringList lines = fx.write();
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

    // What a reader makes of the escaped text: the four references back to their characters.
    const auto unescaped = [](QString escaped) {
        return escaped.replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
    };
    int between = 0;
    QString line;
    BookmarkWriter::appendEscaped(line, text, [&] { ++between; });
    QVERIFY(!line.contains(QLatin1Char('<')) && !line.contains(QLatin1Char('>')) &&
            !line.contains(QLatin1Char('"')));
    QVERIFY(unescaped(line) == text);
    QCOMPARE(between, std::max(0, slices - 1));

    // Through a whole write and a parse of what it wrote: the title and the URL come back as
    // they were, and the window's events come between their slices as well as before every item.
    Fixture fx;
    fx.load("<DL><p><DT><A HREF=\"" + line.toUtf8() + "\">" + line.toUtf8() + "</A></DL><p>");
    int events = 0;
    BookmarkWriter::Hooks hooks;
    hooks.processEvents = [&] { ++events; };
    const QStringList lines = fx.write({}, hooks);
    QCOMPARE(events, 1 + 2 * std::max(0, slices - 1));
    Fixture again;
    again.load(lines.join(QStringLiteral("\r\n")).toUtf8());
    const TBookmark* read = again.session.items().firstItem();
    QVERIFY(read);
    QVERIFY(read->Name == text.trimmed());
    QVERIFY(read->URL == text.trimmed());
}

void TestWriter::linkLineIsTheUtf8OfItsText_data()
{
    // The writer builds its lines as UTF-8; each must be the UTF-8 of the line as text: the
    // attributes read as text, the title and the address escaped, then the whole encoded.
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<ItemChange>("change");
    const ItemChange none = [](TBookmark&) {};
    QTest::newRow("ASCII") << QByteArray("<DT><A HREF=\"http://a/?x=1&amp;y=2\" ADD_DATE=\"1\" ICON=\"d\">"
                                         "T &amp; &lt;b&gt; \"q\"</A>")
                           << none;
    QTest::newRow("names, values and titles in other scripts")
        << QByteArray("<DT><A HREF=\"http://b/\xC3\xA9\" \xC3\x84TTR=\"w\xC3\xBC &quot;q&quot; &lt;\" FLAG>"
                      "\xE5\xAD\xA6 \xF0\x9F\x98\x80 &amp;</A>")
        << none;
    // Read as text, a value loses a leading byte order mark and bytes that are not UTF-8 become
    // U+FFFD; a lone half of a surrogate pair is encoded as "?".
    QTest::newRow("value starting with a byte order mark")
        << QByteArray("<DT><A HREF=\"u\">T</A>")
        << ItemChange([](TBookmark& item) { item.Attributes.append("ICON", "\xEF\xBB\xBF<x>", true); });
    QTest::newRow("bytes that are not UTF-8")
        << QByteArray("<DT><A HREF=\"u\">T</A>")
        << ItemChange([](TBookmark& item) { item.Attributes.append("N\xFF", "v\xFF&w", true); });
    QTest::newRow("lone surrogates in title and address")
        << QByteArray("<DT><A HREF=\"u\">T</A>") << ItemChange([](TBookmark& item) {
               item.Name = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("&b");
               item.URL = QStringLiteral("http://x/") + QChar(0xDC00);
           });
    QTest::newRow("pair across a slice of a long value")
        << QByteArray("<DT><A HREF=\"u\">T</A>") << ItemChange([](TBookmark& item) {
               const QString value =
                   QString(BookmarkWriter::EscapeSliceChars - 1, QChar(0xFC)) + QStringLiteral("😀\"end");
               item.Attributes.append("LONG", value.toUtf8(), true);
           });
}

void TestWriter::linkLineIsTheUtf8OfItsText()
{
    QFETCH(QByteArray, html);
    QFETCH(ItemChange, change);
    Fixture fx;
    fx.load("<DL><p>" + html + "</DL><p>");
    TBookmark* item = fx.session.items().firstItem();
    QVERIFY(item);
    change(*item);

    QString expected = QStringLiteral("<DT><A");
    item->Attributes.forEach(item->URL, [&](const BookmarkAttributes::Attribute& a) {
        expected += QLatin1Char(' ') + a.Name;
        if (a.HasValue) {
            expected += QStringLiteral("=\"");
            BookmarkWriter::appendEscaped(expected, a.Value, {});
            expected += QLatin1Char('"');
        }
    });
    expected += QLatin1Char('>');
    BookmarkWriter::appendEscaped(expected, item->Name, {});
    expected += QStringLiteral("</A>");

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    BookmarkWriter(fx.session).WriteBookmarkDocument(buffer);
    const QList<QByteArray> lines = buffer.data().split('\n');
    QVERIFY(lines.size() > 8);
    QVERIFY(lines.at(8) == expected.toUtf8() + '\r');
}

void TestWriter::emptyFoldersAndSeparatorsKeepTheirKind()
{
    Fixture fx;
    fx.load("<DL><p><DT><H3>A</H3><DL><p><DT><H3>Empty</H3><DL><p></DL><p><HR><DT><A HREF=\"u\">L</A></DL><p>"
            "<DT><H3>Emptied</H3><DL><p><DT><A HREF=\"gone\">Gone</A></DL><p><HR></DL><p>");
    // A folder whose items were all removed is left out.
    fx.session.remove({fx.idOf(QStringLiteral("Gone"))});
    const QStringList expected = Header + QStringList{folder(0, "A"),    open(0),  folder(4, "Empty"),
                                                      open(4),           close(4), QStringLiteral("    <HR>"),
                                                      link(4, "u", "L"), close(0), QStringLiteral("<HR>"),
                                                      close(0)};
    QCOMPARE(fx.write(), expected);
}

void TestWriter::folderLeftWithoutItemsStillClosesLists()
{
    Fixture fx;
    fx.load("<DL><p><DT><H3>A</H3><DL><p><DT><H3>B</H3><DL><p><DT><A HREF=\"g\">ghost</A></DL><p></DL><p>"
            "<DT><A HREF=\"t\">Top</A></DL><p>");
    fx.session.remove({fx.idOf(QStringLiteral("ghost"))});
    // B has no line of its own; A, which still holds B, stays a folder, and its list closes.
    const QStringList expected =
        Header + QStringList{folder(0, "A"), open(0), close(0), link(0, "t", "Top"), close(0)};
    QCOMPARE(fx.write(), expected);
}

void TestWriter::failingDeviceEndsTheWrite()
{
    // A device that fails part way ends the write with its reason: no document that lacks links
    // is taken for a whole one.
    Fixture fx;
    QByteArray html = "<DL><p>";
    for (int i = 0; i < 40000; ++i)
        html += "<DT><A HREF=\"https://example.com/" + QByteArray::number(i) + "\">link</A>";
    fx.load(html + "</DL><p>");
    for (const qint64 room : {qint64(0), qint64(100), qint64(1024 * 1024 + 10)}) {
        FailingDevice device(room);
        try {
            BookmarkWriter(fx.session).WriteBookmarkDocument(device);
            QFAIL("a write to a failing device must fail");
        } catch (const BookmarkWriter::DeviceError& e) {
            QCOMPARE(e.reason(), QStringLiteral("No space left on device"));
        }
        QCOMPARE(device.written.size(), room);
    }
}

void TestWriter::emptySessionIsInvalidIndex()
{
    Fixture fx;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    try {
        BookmarkWriter(fx.session).WriteBookmarkDocument(buffer);
        QFAIL("an empty session must not write");
    } catch (const WriterError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Invalid index"));
    }
    QVERIFY(buffer.data().isEmpty());
    // Asked for, the document without bookmarks.
    BookmarkWriter(fx.session).WriteBookmarkDocument(buffer, {}, true);
    QByteArray expected("\xEF\xBB\xBF");
    for (const QString& line : Header + QStringList{close(0)})
        expected += line.toUtf8() + "\r\n";
    QCOMPARE(buffer.data(), expected);
}

void TestWriter::deepNestingWritesWithoutRecursion()
{
    // The walk runs on a thread with a small stack, which a walk that recursed once per folder
    // would overflow at this depth.
    Fixture fx;
    constexpr int Depth = 3000;
    QByteArray html;
    for (int i = 0; i < Depth; ++i)
        html += "<DT><H3>f</H3><DL><p>";
    html += "<DT><A HREF=\"u\">deep</A>";
    for (int i = 0; i < Depth; ++i)
        html += "</DL><p>";
    fx.load("<DL><p>" + html + "</DL><p>");
    QStringList lines;
    std::unique_ptr<QThread> thread(QThread::create([&] { lines = fx.write(); }));
    thread->setStackSize(256 * 1024);
    thread->start();
    QVERIFY(thread->wait(60000));
    QCOMPARE(lines.size(), 8 + 2 * Depth + 1 + Depth + 1);
    QCOMPARE(lines.at(8 + 2 * Depth), link(4 * 64, "u", "deep")); // indentation stops at 64 levels
    QCOMPARE(lines.last(), close(0));
}

QTEST_GUILESS_MAIN(TestWriter)
#include "TestWriter.moc"
