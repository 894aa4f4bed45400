// The dead-link file grows: what it holds is read, a removal's links are added inside their
// folders, merged with the file's folders by path, and the whole is written back; a file that is
// not a bookmark file that can be read whole stays as it is and the links go beside it.

#include "export/DeadLinkFile.h"

#include "../support/SessionFromHtml.h"

#include "bookmarks/TBookMarkParser.h"
#include "export/DeadLinkRecord.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Work(Mail, Docs(Wiki), Calendar), Home(News, Empty()), Top
const QByteArray Source =
    "<DL><p>"
    "<DT><H3>Work</H3><DL><p>"
    "<DT><A HREF=\"u1\">Mail</A>"
    "<DT><H3>Docs</H3><DL><p><DT><A HREF=\"u2\">Wiki</A></DL><p>"
    "<DT><A HREF=\"u3\">Calendar</A>"
    "</DL><p>"
    "<DT><H3>Home</H3><DL><p><DT><A HREF=\"u4\">News</A><DT><H3>Empty</H3><DL><p></DL><p>"
    "</DL><p>"
    "<DT><A HREF=\"u6\">Top</A>"
    "</DL><p>";

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held. The bytes reach the disk when file is closed by its destructor at
// the end.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The items of a file as text: titles, folders' items in brackets, descriptions after a "|".
QString dump(const BookMarkTree& items, const TBookmark* item)
{
    QString out;
    // Walks the siblings from item on and calls itself for the first child of each folder. A null
    // item, as in an empty folder, gives an empty text, so such a folder shows as "Empty()".
    for (; item; item = items.nextSibling(item)) {
        if (!out.isEmpty())
            out += QLatin1Char(',');
        out += item->Name;
        // The description comes before the brackets, so a folder with a note reads "Empty|why
        // Empty()". Line breaks inside it become "/" to keep the text on one line.
        if (!item->Description.isEmpty())
            out += QLatin1Char('|') +
                   QString(item->Description).replace(QLatin1String("\r\n"), QLatin1String("/"));
        if (item->BookMarkType == btFolder)
            out += QLatin1Char('(') + dump(items, items.firstChild(item)) + QLatin1Char(')');
    }
    return out;
}

// Reads the file back with the bookmark parser, so the tests compare the structure a reader would
// find and not the exact markup.
QString dumpFile(const QString& path)
{
    TBookMarkParser parser;
    parser.ParseBookMarkFile(path);
    return dump(parser.tree(), parser.tree().firstItem());
}

// Where an addition went.
struct Added
{
    // The file that was really written, which differs from the one asked for when that could not
    // be used.
    QString path;
    // Empty when the file asked for was used.
    QString passedOver;
    int links = 0;
};

// A loaded bookmark session with a way to remove links by title. It can add to files several
// times, and each call to add() starts with a new record and reads the file again.
struct Session
{
    BookmarkSession session;
    explicit Session(const QByteArray& html) { loadSessionFromHtml(session, html); }
    LinkId idOf(const QString& title) const
    {
        // Stays -1 when no kept item has the title. With several of the same title the last one
        // visited wins, so titles in the test data should be unique.
        LinkId found = -1;
        session.forEachKeptLink([&](const BookmarkSession::LinkRow& row) {
            if (row.title == title)
                found = row.id;
        });
        return found;
    }
    // Adds the links titled titles to the dead-link file at path, each with "why T" as its note.
    Added add(const QString& path, const QStringList& titles, const QStringList& avoid = {})
    {
        DeadLinkRecord now;
        for (const QString& title : titles)
            now.add(idOf(title), QStringLiteral("why ") + title);
        // The constructor already reads the file and settles which path is used, before anything
        // is added. The names in avoid are not to be chosen.
        DeadLinkFile file(path, {}, avoid);
        // The links go in with their folder paths taken from the session, and the callback
        // supplies the note for each. Nothing is on disk until save() is called.
        const int added = file.add(session, now.keep(session), [&](LinkId id) { return now.reason(id); });
        file.save({});
        return {file.path(), file.passedOver(), added};
    }
};

} // namespace

// Runs real additions on files in temporary folders and reads the results back, mostly as the
// compact text made by dump(). Since each addition opens the file anew, several in a row behave
// like separate runs of the program, and what the later ones find must have come from disk.
class TestDeadLinkFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linksJoinTheirFoldersByPath_data();
    void linksJoinTheirFoldersByPath();
    void fileWrittenAgainReadsTheSame();
    void unreadableFilesStay_data();
    void unreadableFilesStay();
    void namesBeside_data();
    void namesBeside();
    void removalTimeLine();
};

void TestDeadLinkFile::linksJoinTheirFoldersByPath_data()
{
    QTest::addColumn<QByteArray>("earlier"); // the file there before; empty: none
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QString>("after");

    const QByteArray doctype = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n";
    // Only the folders on the way to a removed link are created. Mail and Calendar, which share
    // the folder Work with Docs, do not appear.
    QTest::newRow("no file yet") << QByteArray() << QStringList{"Wiki", "News"}
                                 << "Work(Docs(Wiki|why Wiki)),Home(News|why News)";
    QTest::newRow("a file without bookmarks, as a check without dead links writes it")
        << doctype + "<DL><p>\n</DL><p>\n"
        << QStringList{"Top"} << "Top|why Top";
    // Wiki lands after Old in the existing Docs. Mail belongs to Work directly and so comes after
    // the whole of Docs, although it stands before it in the source.
    QTest::newRow("the same folder path: after what it holds")
        << doctype + "<DL><p><DT><H3>Work</H3><DL><p><DT><H3>Docs</H3><DL><p><DT><A HREF=\"o\">Old</A>"
                     "<DD>old note</DL><p></DL><p></DL><p>"
        << QStringList{"Wiki", "Mail"} << "Work(Docs(Old|old note,Wiki|why Wiki),Mail|why Mail)";
    // Two levels in one row: Docs is missing inside Work and is put at its end, after Old, while
    // Home is missing at the top and is put after Last.
    QTest::newRow("a folder the file lacks: at the end of its parent")
        << doctype +
               "<DL><p><DT><A HREF=\"t\">Earlier top</A><DT><H3>Work</H3><DL><p><DT><A HREF=\"o\">Old</A>"
               "</DL><p><DT><A HREF=\"l\">Last</A></DL><p>"
        << QStringList{"Wiki", "News"}
        << "Earlier top,Work(Old,Docs(Wiki|why Wiki)),Last,Home(News|why News)";
    // The first item titled Home is a link and is skipped. The empty folder after it receives
    // News, and the second folder Home keeps just X.
    QTest::newRow("the first folder of a title takes them; a link of that title is no folder")
        << doctype + "<DL><p><DT><A HREF=\"h\">Home</A><DT><H3>Home</H3><DL><p></DL><p>"
                     "<DT><H3>Home</H3><DL><p><DT><A HREF=\"x\">X</A></DL><p></DL><p>"
        << QStringList{"News"} << "Home,Home(News|why News),Home(X)";
    // Links are not compared with those in the file, so the result holds Top twice.
    QTest::newRow("the same link removed again in another session goes in again")
        << doctype + "<DL><p><DT><A HREF=\"u6\">Top</A><DD>why Top</DL><p>" << QStringList{"Top"}
        << "Top|why Top,Top|why Top";
    // The removed item is itself a folder. It is written as a new entry with its note and not
    // merged with the folder Empty already there, which is why both appear.
    QTest::newRow("an empty folder as a link of its own")
        << doctype + "<DL><p><DT><H3>Home</H3><DL><p><DT><H3>Empty</H3><DL><p></DL><p></DL><p></DL><p>"
        << QStringList{"Empty"} << "Home(Empty(),Empty|why Empty())";
}

void TestDeadLinkFile::linksJoinTheirFoldersByPath()
{
    QFETCH(QByteArray, earlier);
    QFETCH(QStringList, removed);
    QFETCH(QString, after);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dead.html"));
    // An empty array means that no file is created at all, which is not the same as an existing
    // file of length zero; unreadableFilesStay covers that one.
    if (!earlier.isEmpty())
        writeAll(path, earlier);
    Session source(Source);
    const Added added = source.add(path, removed);
    QCOMPARE(added.path, path);
    QCOMPARE(added.passedOver, QString());
    // Folders created on the way are not counted, only the items removed.
    QCOMPARE(added.links, removed.size());
    QCOMPARE(dumpFile(path), after);
    // The file must be the only one left in the folder, so saving may not leave a temporary or
    // backup copy behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"dead.html"});
}

void TestDeadLinkFile::fileWrittenAgainReadsTheSame()
{
    // Attributes, markup in titles, descriptions of several lines: a second session's additions
    // leave every line of the first where and as it was, and a file read and written without
    // additions comes out byte for byte the same.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dead.html"));
    // The title holds a bare "<vector>" that is not a tag of the format. It must be read as text
    // and be written escaped, as the checks below expect.
    Session first("<DL><p><DT><H3 ADD_DATE=\"1\" PERSONAL_TOOLBAR_FOLDER=\"true\">Bar &amp; co</H3><DL><p>"
                  "<DT><A HREF=\"http://a/?x=1&amp;y=2\" ADD_DATE=\"2\" ICON=\"data:i\">C++ <vector> ref</A>"
                  "<DD>line one<BR>line two</DL><p></DL><p>");
    first.add(path, {QStringLiteral("C++ <vector> ref")});
    const QByteArray once = readAll(path);
    QVERIFY(once.contains("<DT><H3 ADD_DATE=\"1\" PERSONAL_TOOLBAR_FOLDER=\"true\">Bar &amp; co</H3>"));
    // The note is appended to the link's own description after a <BR>, so the lines that were
    // there are not lost.
    QVERIFY(once.contains("<DD>line one<BR>line two<BR>why C++ &lt;vector&gt; ref\r\n"));

    Session again(Source);
    // An empty list still goes through reading and saving, which makes this a pure rewrite of the
    // file.
    again.add(path, {});
    QCOMPARE(readAll(path), once);

    again.add(path, {QStringLiteral("Top")});
    const QByteArray twice = readAll(path);
    // Two closing lines of 10 bytes each, 20 in all: the first ends the folder, the second the
    // file's outermost list.
    const QByteArray end = "</DL><p>\r\n</DL><p>\r\n";
    QVERIFY(once.endsWith(end));
    // Half of end is 10 bytes, so everything up to the outermost closing line must be unchanged.
    // The new top-level link goes exactly there, and the closing line follows it again.
    QVERIFY(twice.startsWith(once.chopped(end.size() / 2)));
    QCOMPARE(twice.mid(once.size() - end.size() / 2),
             QByteArray("<DT><A HREF=\"u6\">Top</A>\r\n<DD>why Top\r\n</DL><p>\r\n"));
}

void TestDeadLinkFile::unreadableFilesStay_data()
{
    QTest::addColumn<QByteArray>("earlier");
    QTest::addColumn<QString>("why"); // part of the reason

    QTest::newRow("not a bookmark file") << QByteArray("notes\n") << "没有任何书签";
    // A file of length zero exists but holds no bookmarks, so it is passed over and not treated as
    // a free name.
    QTest::newRow("an empty file") << QByteArray() << "没有任何书签";
    // The unfinished tag stands on the fourth line, after the doctype, the list and one whole
    // link, and the reason has to name that line.
    QTest::newRow("cut off in a tag")
        << QByteArray("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><A HREF=\"a\">A</A>\n<DT><A")
        << "第 4 行";
    QTest::newRow("cut off in a title")
        << QByteArray("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><A HREF=\"a\">A long ti") << "标题";
    // In UTF-8 the byte C3 opens a two-byte character and needs a second byte from 80 to BF; 28 is
    // outside that range. Writing the file back would lose the original bytes.
    QTest::newRow("bytes the declared character set does not allow")
        << QByteArray("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n<DL><p>\n"
                      "<DT><A HREF=\"a\">\xC3\x28</A>\n</DL><p>\n")
        << "字符集";
}

void TestDeadLinkFile::unreadableFilesStay()
{
    QFETCH(QByteArray, earlier);
    QFETCH(QString, why);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dead.html"));
    writeAll(path, earlier);
    Session source(Source);
    // Only constructed, never saved: the choice of another name can be seen without changing
    // anything on disk.
    DeadLinkFile file(path);
    QCOMPARE(file.path(), dir.filePath(QStringLiteral("dead-2.html")));
    QCOMPARE(file.passedOver(), path);
    QVERIFY2(file.passedOverReason().contains(why), qPrintable(file.passedOverReason()));
    QVERIFY(!file.exists());

    // Added beside it; the next time that file takes more, and one it cannot read is passed by.
    const Added first = source.add(path, {QStringLiteral("Wiki")});
    QCOMPARE(first.path, dir.filePath(QStringLiteral("dead-2.html")));
    // dead.html is still unreadable, but dead-2.html now is a proper bookmark file, so it is
    // reused and no new number is taken.
    QCOMPARE(source.add(path, {QStringLiteral("Top")}).path, first.path);
    QCOMPARE(dumpFile(first.path), QStringLiteral("Work(Docs(Wiki|why Wiki)),Top|why Top"));
    QCOMPARE(readAll(path), earlier);
    // Now dead-2.html is spoiled as well. The next addition passes over both files and starts
    // dead-3.html, leaving the contents of the first two alone.
    writeAll(first.path, earlier);
    QCOMPARE(source.add(path, {QStringLiteral("News")}).path, dir.filePath(QStringLiteral("dead-3.html")));
    QCOMPARE(readAll(first.path), earlier);
    // A name that is another output is passed by as well.
    QCOMPARE(source.add(path, {QStringLiteral("Mail")}, {dir.filePath(QStringLiteral("dead-3.html"))}).path,
             dir.filePath(QStringLiteral("dead-4.html")));
}

// The paths need not exist, as the name is worked out from the text alone.
void TestDeadLinkFile::namesBeside_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("second");
    QTest::newRow("the window's file") << "/x/失效链接.html"
                                       << "/x/失效链接-2.html";
    // The number goes before the last extension, so "dead.links.html" keeps ".links" in front of
    // it.
    QTest::newRow("dots in the name") << "/x/dead.links.html"
                                      << "/x/dead.links-2.html";
    QTest::newRow("no extension") << "/x/dead"
                                  << "/x/dead-2";
    // A search for the last dot in the whole path would split the folder "x.y"; only the file name
    // may be looked at.
    QTest::newRow("a dot in the folder only") << "/x.y/dead"
                                              << "/x.y/dead-2";
    QTest::newRow("relative") << "dead.html"
                              << "dead-2.html";
}

void TestDeadLinkFile::namesBeside()
{
    QFETCH(QString, path);
    QFETCH(QString, second);
    // The 2 is the number put into the name, the first one tried when the plain name cannot be
    // used.
    QCOMPARE(DeadLinkFile::nameBeside(path, 2), second);
}

// The 59 seconds are cut off and not rounded up to 09:08, and the one-digit day, hour and minute
// are padded to two digits.
void TestDeadLinkFile::removalTimeLine()
{
    QCOMPARE(DeadLinkFile::removalTimeLine(QDateTime(QDate(2026, 12, 5), QTime(9, 7, 59))),
             QStringLiteral("检测时间: 2026-12-05 09:07"));
}

QTEST_GUILESS_MAIN(TestDeadLinkFile)
#include "TestDeadLinkFile.moc"
