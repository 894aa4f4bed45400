// The browsers' own stores read as their HTML exports read: a Firefox places.sqlite and a
// Chromium-family Bookmarks file, told apart from an HTML file by content.

#include "../support/BrowserStoreFixtures.h"
#include "TreeDump.h"
#include "bookmarks/BookmarkSources.h"
#include "bookmarks/TBookMarkParser.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// The folder must exist already. Comparing the count that write() returns makes a short write fail
// the test instead of leaving a truncated store.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The reference side of the comparisons: parses the export from memory and dumps it with the same
// flag as treeOfSource, so the two strings can be compared directly. The data is set before the
// buffer is opened because QBuffer::setData does nothing on an open buffer.
QString treeOfHtml(const QByteArray& html)
{
    TBookMarkParser parser;
    QBuffer buffer;
    buffer.setData(html);
    buffer.open(QIODevice::ReadOnly);
    parser.ParseBookMarkDevice(buffer);
    return dumpTree(parser.tree(), true);
}

// An export written by hand, as the browser writes it, of the tree a test store holds.
QByteArray exportFixture(const char* name)
{
    QFile file(QStringLiteral(QV_TEST_DATA_DIR "/stores/") + QLatin1String(name));
    // QVERIFY can't be used here: it expands to a return without a value, and this function
    // returns a QByteArray. qFatal ends the whole run, as without the fixture there is nothing to
    // compare with.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

// The side under test: takes a path alone and leaves it to readBookmarkSource to tell what kind of
// file it is. A BookmarkFileError is not caught here, so it fails the test that called.
QString treeOfSource(const QString& path)
{
    TBookMarkParser parser;
    readBookmarkSource(parser, path);
    return dumpTree(parser.tree(), true);
}

// Fingerprint taken before and after a read to show that the reader changed nothing. A file that
// can't be opened gives an empty array, which never equals a real 32-byte digest.
QByteArray fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Every kind of item a Firefox store holds: nested folders, an empty one, a separator, keywords
// (one with POST_DATA), tags, a place: query, titles beyond ASCII, and roots empty and not.
void writeFirefoxStore(const QString& path)
{
    // A local object, gone when this function returns, so the store is read after its writer has
    // ended. lockedFirefoxStoreWithLog does the opposite and keeps its writer alive.
    FakePlaces places(path);
    FakeItem mozilla = fakeLink(QStringLiteral("Mozilla"), QStringLiteral("https://www.mozilla.org/"),
                                1471365662, 1471366005);
    mozilla.keyword = QStringLiteral("moz");
    mozilla.tags = QStringList{QStringLiteral("browser"), QStringLiteral("foss")};
    FakeItem search =
        fakeLink(QStringLiteral("Search"), QStringLiteral("https://duckduckgo.com/"), 1460294959, 1460294960);
    search.keyword = QStringLiteral("d");
    // Percent-encoded text: %3D stands for "=" and %25 for "%", so this is "q=%s" in encoded form.
    search.postData = QStringLiteral("q%3D%25s");
    // Roots are addressed by a twelve-character guid padded with underscores, here "menu" and
    // eight of them. The place: query below names its parent by the same guid.
    places.add("menu________",
               {mozilla, fakeSeparator(1471365663),
                fakeFolder(QStringLiteral("Ünïcödé 書签"), 1449080379, 1471366005,
                           {fakeLink(QStringLiteral("Recently saved"),
                                     QStringLiteral("place:parent=menu________&queryType=1&sort=12"),
                                     1460294956, 1460294956),
                            fakeFolder(QStringLiteral("Nested"), 1460294957, 1460294958, {search}),
                            fakeFolder(QStringLiteral("Empty"), 1460294961, 1460294961, {})})});
    FakeItem firefox = fakeLink(QStringLiteral("Firefox"), QStringLiteral("https://www.mozilla.org/firefox/"),
                                1471365681, 1471366005);
    // Shares the tag "browser" with the Mozilla link above, so one tag belongs to two bookmarks in
    // different roots.
    firefox.tags = QStringList{QStringLiteral("browser")};
    places.add("toolbar_____", {firefox});
    places.add("unfiled_____", {fakeLink(QStringLiteral("Example & co"),
                                         QStringLiteral("http://example.tld/"), 1685118888, 1685118888)});
}

// An older store, whose descriptions live in annotations: a folder's, and a link's over two lines.
void writeOlderFirefoxStore(const QString& path)
{
    FakePlaces places(path);
    // The folder is added empty and its id kept, because both its description and the link inside
    // it are attached by that id. So the folder has to be added before either of them.
    const qint64 folder = places.add(places.root("menu________"),
                                     fakeFolder(QStringLiteral("Comics"), 1463688081, 1463688236, {}));
    places.describe(folder, QStringLiteral("Comics, webcomics, fun stuff!"));
    const qint64 link =
        places.add(folder, fakeLink(QStringLiteral("xkcd"), QStringLiteral("http://xkcd.com/1332/"),
                                    1463687035, 1463687035));
    // The line break has to come through the reader as it comes through the export, or the two
    // trees differ.
    places.describe(link, QStringLiteral("Line one\nLine two"));
}

// The bar with a nested and an empty folder, other bookmarks with titles that need escaping in
// HTML, and a mobile bookmark.
void writeChromiumFile(const QString& path)
{
    // The three lists passed to json() are the bar, the other bookmarks and the mobile ones, in
    // that order.
    FakeChromium chromium;
    writeFile(
        path,
        chromium.json(
            {fakeLink(QStringLiteral("Yahoo"), QStringLiteral("http://yahoo.com/"), 1522775169),
             fakeFolder(QStringLiteral("日本語フォルダ"), 1522775181, 1522775193,
                        {fakeLink(QStringLiteral("Bing"), QStringLiteral("http://bing.com/"), 1522775193)}),
             fakeFolder(QStringLiteral("Empty"), 1522775200, 1522775201, {})},
            {fakeFolder(
                 QStringLiteral("Q&A <tips>"), 1522775208, 1522775257,
                 {fakeLink(QStringLiteral("MSN \"now\""), QStringLiteral("http://msn.com/"), 1522775257)}),
             fakeLink(QStringLiteral("Reddit"), QStringLiteral("http://reddit.com/"), 1522775228)},
            {fakeLink(QStringLiteral("Mobile one"), QStringLiteral("https://m.example.org/"), 1522775300)}));
}

// Vivaldi keeps a nickname and a description in a bookmark's meta_info; its mobile root is empty.
void writeVivaldiFile(const QString& path)
{
    FakeItem notes = fakeLink(QStringLiteral("Vivaldi"), QStringLiteral("https://vivaldi.com/"), 1522775169);
    // The nickname travels in the keyword field, the one the Firefox stores above use for their
    // keywords.
    notes.keyword = QStringLiteral("vv");
    notes.description = QStringLiteral("Line one\nLine two");
    writeFile(path, FakeChromium().json({notes}, {}, {}));
}

} // namespace

// The data functions fill tables of rows, and the test of the same name runs once for each row.
// Where a row needs a store, it carries a function that writes one, so the test can create it in a
// fresh folder and then read it. Good stores are compared with the tree of an HTML export, damaged
// ones by the error message.
class TestBrowserStores : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sourceKinds_data();
    void sourceKinds();
    void storeReadsAsItsExport_data();
    void storeReadsAsItsExport();
    void lockedFirefoxStoreWithLog();
    void damagedStores_data();
    void damagedStores();

private:
    // Shared by the rows of sourceKinds, which overwrite one file in it. The other tests make a
    // folder of their own.
    QTemporaryDir m_dir;
};

void TestBrowserStores::sourceKinds_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<BookmarkSourceKind>("kind");

    // The length is given because the text holds a zero byte, at which a plain literal would end:
    // 15 characters, the zero and "rest" make 20.
    QTest::newRow("SQLite header") << QByteArray("SQLite format 3\0rest", 20)
                                   << BookmarkSourceKind::FirefoxPlaces;
    // Cut off in the middle of an object and still recognised, so the kind can't depend on the
    // JSON being complete. Damage is left for the reader to report.
    QTest::newRow("JSON with roots") << QByteArray("{\n   \"checksum\": \"ab\",\n   \"roots\": {")
                                     << BookmarkSourceKind::ChromiumBookmarks;
    // Three bytes of BOM, a blank and a line break come before the brace; the check has to skip
    // them all.
    QTest::newRow("JSON with roots after a BOM and blanks")
        << QByteArray("\xEF\xBB\xBF \r\n{\"roots\":{}}") << BookmarkSourceKind::ChromiumBookmarks;
    // JSON alone is not enough: without "roots" the file falls back to HTML, as does anything else
    // not recognised, even an empty file.
    QTest::newRow("JSON without roots") << QByteArray("{\"bookmarks\": []}") << BookmarkSourceKind::Html;
    // Holds the text {"roots" but starts with a tag, so finding that text somewhere in the file
    // must not decide the kind.
    QTest::newRow("HTML naming roots")
        << QByteArray("<DL><p><DT><A HREF=\"x\">{\"roots\"</A>") << BookmarkSourceKind::Html;
    QTest::newRow("text that begins like SQLite")
        << QByteArray("SQLite format 2") << BookmarkSourceKind::Html;
    QTest::newRow("empty") << QByteArray() << BookmarkSourceKind::Html;
}

void TestBrowserStores::sourceKinds()
{
    QFETCH(QByteArray, content);
    QFETCH(BookmarkSourceKind, kind);
    const QString path = m_dir.filePath(QStringLiteral("source"));
    // The name "source" has no extension and stays the same for all rows, so it can't hint at the
    // kind. Opening for writing truncates the file, and nothing of a longer earlier row remains.
    writeFile(path, content);
    QCOMPARE(bookmarkSourceKind(path), kind);
}

void TestBrowserStores::storeReadsAsItsExport_data()
{
    QTest::addColumn<QString>("name");
    // A column accepts exactly its declared type, so the rows wrap their functions and lambdas in
    // std::function explicitly.
    QTest::addColumn<std::function<void(const QString&)>>("write");
    QTest::addColumn<QByteArray>("exported");

    QTest::newRow("Firefox") << "places.sqlite" << std::function<void(const QString&)>(writeFirefoxStore)
                             << exportFixture("firefox_export.html");
    QTest::newRow("older Firefox") << "places.sqlite"
                                   << std::function<void(const QString&)>(writeOlderFirefoxStore)
                                   << exportFixture("firefox_descriptions_export.html");
    QTest::newRow("Chrome") << "Bookmarks" << std::function<void(const QString&)>(writeChromiumFile)
                            << exportFixture("chromium_export.html");
    // Written by hand: escapes of every kind, values of every kind, the roots in another order.
    QTest::newRow("Chromium JSON with escapes")
        << "Bookmarks" << std::function<void(const QString&)>([](const QString& path) {
               // Copied from a fixture instead of being built. QFile::copy refuses to overwrite,
               // which is no obstacle here, as each row gets an empty folder.
               QVERIFY(QFile::copy(QStringLiteral(QV_TEST_DATA_DIR "/stores/chromium_escapes.json"), path));
           })
        << exportFixture("chromium_escapes_export.html");
    QTest::newRow("Vivaldi") << "Bookmarks" << std::function<void(const QString&)>(writeVivaldiFile)
                             << exportFixture("vivaldi_export.html");
}

void TestBrowserStores::storeReadsAsItsExport()
{
    QFETCH(QString, name);
    QFETCH(std::function<void(const QString&)>, write);
    QFETCH(QByteArray, exported);

    QTemporaryDir profile;
    const QString path = profile.filePath(name);
    write(path);
    // Listed before the read, so that a journal or temporary copy left beside the store would show
    // up as a difference afterwards.
    const QStringList before = QDir(profile.path()).entryList(QDir::Files);
    const QByteArray hash = fileHash(path);

    // The central check: reading the store itself and reading its export must lead to the same
    // dumped tree.
    QCOMPARE(treeOfSource(path), treeOfHtml(exported));
    // Only read: the store is as it was and nothing was left beside it.
    QCOMPARE(fileHash(path), hash);
    QCOMPARE(QDir(profile.path()).entryList(QDir::Files), before);
}

void TestBrowserStores::lockedFirefoxStoreWithLog()
{
    // Firefox holds its store locked while it runs, the newest changes in the log beside it.
    QTemporaryDir profile;
    const QString path = profile.filePath(QStringLiteral("places.sqlite"));
    // Stays alive to the end of the test, so the store is still held by its writer while it is
    // read. The second argument is what sets this store apart from the ones above; the check below
    // relies on a -wal log being there.
    FakePlaces places(path, true);
    places.add("toolbar_____",
               {fakeLink(QStringLiteral("Older"), QStringLiteral("https://a.example/"), 1500000000)});
    places.add("toolbar_____",
               {fakeLink(QStringLiteral("Newest"), QStringLiteral("https://b.example/"), 1700000000)});
    // Makes sure that the log really holds data. With an empty log, a reader that ignores it could
    // pass too.
    QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
    const QByteArray hash = fileHash(path);
    // The log is fingerprinted as well, since a reader that moved its changes into the store would
    // alter both files.
    const QByteArray logHash = fileHash(path + QStringLiteral("-wal"));

    QCOMPARE(treeOfSource(path), treeOfHtml(exportFixture("firefox_locked_export.html")));
    QCOMPARE(fileHash(path), hash);
    QCOMPARE(fileHash(path + QStringLiteral("-wal")), logHash);
    // Firefox still holds the store and can go on writing.
    places.add("toolbar_____",
               {fakeLink(QStringLiteral("Later"), QStringLiteral("https://c.example/"), 1700000001)});
}

void TestBrowserStores::damagedStores_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::function<void(const QString&)>>("write");
    QTest::addColumn<QString>("reason"); // a part of the message

    // The content is captured by value, because the function runs later, in damagedStores, when
    // the parameter is long gone.
    const auto bytes = [](QByteArray content) {
        return std::function<void(const QString&)>(
            [content](const QString& path) { writeFile(path, content); });
    };
    // Captures just the pointer, so the script must be a string literal, which lives as long as
    // the program. sqlite3_exec runs all statements of a script separated by semicolons, and
    // sqlite3_open expects the path in UTF-8.
    const auto sql = [](const char* script) {
        return std::function<void(const QString&)>([script](const QString& path) {
            sqlite3* db = nullptr;
            sqlite3_open(path.toUtf8().constData(), &db);
            sqlite3_exec(db, script, nullptr, nullptr, nullptr);
            sqlite3_close(db);
        });
    };
    // A correct 16-byte header and 4080 bytes of filler, 4096 in all. The header gets the file
    // taken for a Firefox store, so the error has to come from opening it as a database.
    QTest::newRow("not a database after its header")
        << "places.sqlite" << bytes(QByteArray("SQLite format 3\0", 16) + QByteArray(4080, 'x'))
        << "not a database";
    // A real database, so it passes as a Firefox store by its header; the message must name the
    // table that is missing.
    QTest::newRow("a database of something else")
        << "places.sqlite" << sql("CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT)")
        << "moz_bookmarks";
    // The tables are there but empty. The expected words mean "bookmark root folder": a store
    // without its roots is an error, not an empty tree.
    QTest::newRow("Firefox's tables without the roots")
        << "places.sqlite"
        << sql("CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT);"
               "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER, parent "
               "INTEGER, "
               "position INTEGER, title TEXT, dateAdded INTEGER, lastModified INTEGER, guid TEXT);"
               "CREATE TABLE moz_keywords (id INTEGER PRIMARY KEY, keyword TEXT, place_id INTEGER, post_data "
               "TEXT)")
        << "书签根目录";
    // Contains "roots", so it goes to the JSON reader and isn't quietly read as HTML.
    QTest::newRow("JSON cut off") << "Bookmarks"
                                  << bytes("{\"checksum\": \"ab\", \"roots\": {\"bookmark_bar\": {")
                                  << "JSON";
    // The doubled backslash puts \q into the file, which is no escape in JSON.
    QTest::newRow("a bad escape") << "Bookmarks" << bytes("{\"roots\": {\"other\": {\"name\": \"a\\qb\"}}}")
                                  << "bad escape";
    // The roots are empty here too, yet the stray brace is what must be reported: text after the
    // end is noticed before the missing bar.
    QTest::newRow("text after the end")
        << "Bookmarks" << bytes("{\"roots\": {}} {") << "unexpected character";
    // Well-formed JSON that lacks just the bar. The expected word means "bookmarks bar".
    QTest::newRow("roots without the bookmarks bar")
        << "Bookmarks" << bytes("{\"roots\": {\"other\": {}}}") << "书签栏";
}

void TestBrowserStores::damagedStores()
{
    QFETCH(QString, name);
    QFETCH(std::function<void(const QString&)>, write);
    QFETCH(QString, reason);

    QTemporaryDir profile;
    const QString path = profile.filePath(name);
    write(path);
    TBookMarkParser parser;
    try {
        readBookmarkSource(parser, path);
        // Reached only when nothing was thrown; it fails the row and leaves the function.
        QFAIL("read without an error");
    } catch (const BookmarkFileError& e) {
        // The message shows the path in the platform's own form, so the path is converted before
        // the search; on Windows that means backslashes.
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
    // A failed read must leave no items behind, not even those read before the damage was met.
    QCOMPARE(parser.tree().count(), 0);
}

QTEST_GUILESS_MAIN(TestBrowserStores)
#include "TestBrowserStores.moc"
