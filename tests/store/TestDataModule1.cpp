// The store's six statements against a database made from the real schema, their errors, and
// the import's bulk load.

#include "DataModule1Fixture.h"
#include "store/TDataModule1.h"

#include <QtTest>

#include <functional>

using Statement = std::function<void(TDataModule1&)>;
// Registering the function type with Qt's meta-type system lets a call travel as a cell of a
// QtTest data table: addColumn stores it by type and QFETCH takes it out again by the same type.
Q_DECLARE_METATYPE(Statement)

class TestDataModule1 : public QObject, private DataModule1Fixture
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this before each test function and again before each data row, so no row sees
    // what an earlier one stored.
    void init();
    void roundTrip_data();
    void roundTrip();
    void selectDuplicates_data();
    void selectDuplicates();
    void findByNameDeliversAllInInsertionOrder();
    void selectAllDeleteAndClear();
    void emptyTable();
    void missingTable_data();
    void missingTable();
    void notOpen_data();
    void notOpen();
    void bulkLoadKeepsTheIndexes();
    void cacheSizeComesBack_data();
    void cacheSizeComesBack();
    void equalDuplicatesStayInInsertionOrder();
};

namespace {

// Every row of the open query as "id,type,name,url".
QStringList rowsOf(SqliteQuery& q)
{
    // Reading starts at the row the query stands on and leaves it at the end, so check
    // recordCount() or recNo() first if the position matters. Values are joined without escaping:
    // an empty url shows as a trailing comma, as in "3,f,Empty folder,", and test data must keep
    // commas out of its values.
    QStringList rows;
    for (; !q.eof(); q.next()) {
        rows << QStringList{q.fieldByName("id"), q.fieldByName("type"), q.fieldByName("name"),
                            q.fieldByName("url")}
                    .join(QLatin1Char(','));
    }
    return rows;
}

// Shared by missingTable_data() and notOpen_data(), so a statement added to the store needs one
// new row here to be covered in both failure cases. The explicit Statement(...) is needed because
// the row operator deduces its type from the argument, and a bare lambda has a type of its own
// that does not match the column.
void addStatementRows()
{
    QTest::addColumn<Statement>("statement");
    QTest::newRow("StmtClearAll") << Statement([](TDataModule1& m) { m.StmtClearAll(); });
    QTest::newRow("StmtInsertLink") << Statement(
        [](TDataModule1& m) { m.StmtInsertLink("0", "f", "n", "u"); });
    QTest::newRow("StmtFindByName") << Statement([](TDataModule1& m) { m.StmtFindByName("n"); });
    QTest::newRow("StmtFindById") << Statement([](TDataModule1& m) { m.StmtFindById("0"); });
    QTest::newRow("StmtSelectDuplicates") << Statement([](TDataModule1& m) { m.StmtSelectDuplicates(); });
    QTest::newRow("StmtDeleteById") << Statement([](TDataModule1& m) { m.StmtDeleteById("0"); });
    QTest::newRow("StmtSelectAll") << Statement([](TDataModule1& m) { m.StmtSelectAll(); });
}

} // namespace

void TestDataModule1::init()
{
    freshDb();
}

void TestDataModule1::roundTrip_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("notFound"); // a title close to name that must find nothing

    // The title holds two apostrophes in a row and notFound holds one. Text pasted into SQL as a
    // literal would fold '' into ', and the two titles would then be mixed up.
    QTest::newRow("quotes") << "0"
                            << "Bob's \"stuff\""
                            << "It's Bob''s"
                            << "http://x/?q='a'"
                            << "It's Bob's";
    // These values look like SQL placeholders, among them :v1 and ?1. They must be stored as plain
    // text and not be replaced or bound a second time.
    QTest::newRow("colons and parameter names") << "1"
                                                << ":v1\\:v3"
                                                << ":v2 ?1 @a $b"
                                                << "http://h:8080/a:b;c"
                                                << ":v2";
    QTest::newRow("NUL characters") << QString::fromUtf8("2\0"
                                                         "9",
                                                         3)
                                    << QString::fromUtf8("a\0b", 3) << QString::fromUtf8("t\0x", 3)
                                    << QString::fromUtf8("http://x/\0y", 11) << "t";
    // Lookup by title distinguishes case: "Title" is stored and "title" must find nothing.
    QTest::newRow("letter case") << "3"
                                 << "A"
                                 << "Title"
                                 << "HTTP://X/A"
                                 << "title";
    // The emoji lies outside the basic plane, so it takes two QChars and four UTF-8 bytes.
    // notFound is the title's first word, so a match on part of a title would show.
    QTest::newRow("other scripts") << "4"
                                   << "书签栏\\Ünïcödé"
                                   << "ссылка 😀 リンク"
                                   << "http://例子.测试/路径"
                                   << "ссылка";
    // Empty strings are valid values, the id included: the row must be found and deleted by "". A
    // single space must not count as the empty title.
    QTest::newRow("empty values") << ""
                                  << ""
                                  << ""
                                  << ""
                                  << " ";
    // Trailing blanks count in a comparison, so "name" must not find "name ".
    QTest::newRow("trailing space") << "6"
                                    << "f"
                                    << "name "
                                    << "u"
                                    << "name";
}

void TestDataModule1::roundTrip()
{
    QFETCH(QString, id);
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(QString, url);
    QFETCH(QString, notFound);

    TDataModule1 store(dbPath());
    // This decoy goes in first. Its title is notFound plus "x", for example "namex" for "name", so
    // a lookup that accepted a prefix would find it and fail the count of 0 below. It also shows
    // later that deletion by id leaves other rows alone.
    store.StmtInsertLink("other", "other", notFound + "x", "other");
    store.StmtInsertLink(id, type, name, url);

    SqliteQuery& found = store.StmtFindByName(name);
    QCOMPARE(found.recordCount(), 1);
    QCOMPARE(found.fieldByName("url"), url);
    QCOMPARE(store.StmtFindByName(notFound).recordCount(), 0);
    QCOMPARE(store.StmtFindById(id).fieldByName("url"), url);

    SqliteQuery& all = store.StmtSelectAll();
    // The query opens on its first row, which is the decoy; the row under test was stored second.
    all.next();
    QCOMPARE(all.fieldByName("id"), id);
    QCOMPARE(all.fieldByName("type"), type);
    QCOMPARE(all.fieldByName("name"), name);
    QCOMPARE(all.fieldByName("url"), url);

    // One row has to remain, the decoy, whose id "other" differs from the ids in the data table.
    store.StmtDeleteById(id);
    QCOMPARE(store.StmtSelectAll().recordCount(), 1);
}

void TestDataModule1::selectDuplicates_data()
{
    // Links are "name|url", stored with ids 0, 1, 2... in this order and folder "f".
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QStringList>("expected"); // "id,type,name,url"

    QTest::newRow("no duplicates") << QStringList{"a|u1", "b|u2"} << QStringList{};
    // The ids are 0 for b, 1 for z, 2 for a and 3 for c. Sorting the shared url by title gives a,
    // b, c and so ids 2, 0, 3; z has a url of its own and drops out.
    QTest::newRow("same url ordered by title")
        << QStringList{"b|u", "z|other", "a|u", "c|u"} << QStringList{"2,f,a,u", "0,f,b,u", "3,f,c,u"};
    QTest::newRow("groups ordered by url, code points")
        << QStringList{"1|http://b", "2|http://a", "3|http://b", "4|http://a", "5|http://B", "6|http://B"}
        << QStringList{"4,f,5,http://B", "5,f,6,http://B", "1,f,2,http://a",
                       "3,f,4,http://a", "0,f,1,http://b", "2,f,3,http://b"};
    QTest::newRow("urls differing in case are distinct")
        << QStringList{"a|http://x/A", "b|http://x/a", "c|HTTP://x/a"} << QStringList{};
    // Entries with no url form a group like any other, and the empty string sorts before every
    // other url. Within that group "-" (45) comes before "E" (69).
    QTest::newRow("empty-url group first")
        << QStringList{"x|http://a", "----- seperator -----|", "y|http://a", "Empty folder|"}
        << QStringList{"1,f,----- seperator -----,", "3,f,Empty folder,", "0,f,x,http://a", "2,f,y,http://a"};
    // Code point order again, now for titles: B, a, b, hence ids 1, 2, 0. An order that ignores
    // case would put a first.
    QTest::newRow("titles compare case-sensitively")
        << QStringList{"b|u", "B|u", "a|u"} << QStringList{"1,f,B,u", "2,f,a,u", "0,f,b,u"};
}

void TestDataModule1::selectDuplicates()
{
    QFETCH(QStringList, links);
    QFETCH(QStringList, expected);
    TDataModule1 store(dbPath());
    for (int i = 0; i < links.size(); ++i) {
        // Each link has exactly one bar, so there are two parts; "Empty folder|" yields an empty
        // second one.
        const QStringList parts = links.at(i).split(QLatin1Char('|'));
        // An item without a URL comes with a null string, which must still group as ''.
        const QString url = parts.at(1).isEmpty() ? QString() : parts.at(1);
        store.StmtInsertLink(QString::number(i), "f", parts.at(0), url);
    }
    SqliteQuery& q = store.StmtSelectDuplicates();
    // The count is checked before rowsOf() moves the query to its end.
    QCOMPARE(q.recordCount(), expected.size());
    QCOMPARE(rowsOf(q), expected);
}

void TestDataModule1::bulkLoadKeepsTheIndexes()
{
    TDataModule1 store(dbPath());
    // This query runs on the store's own connection, so it also sees index changes that the open
    // transaction has not committed yet. Comparing the SQL along with the name catches an index
    // that comes back under its old name with another definition.
    const auto indexes = [&] {
        SqliteQuery q(store.con1);
        q.setSql(QStringLiteral(
            "select name || ': ' || sql as d from sqlite_master where type = 'index' order by name"));
        q.open();
        QStringList out;
        for (; !q.eof(); q.next())
            out << q.fieldByName(QStringLiteral("d"));
        return out;
    };
    const QStringList before = indexes();
    // Without this check, a schema with no indexes would let the later comparisons pass on two
    // empty lists.
    QCOMPARE(before.size(), 2);

    // A load that goes through gets the same indexes back, over the new rows.
    {
        SqliteTransaction transaction(store.con1);
        // The drop happens inside the transaction, which is what allows a failed load to bring the
        // indexes back.
        store.beginBulkLoad();
        QVERIFY(indexes().isEmpty());
        store.StmtClearAll();
        store.StmtInsertLink("7", "f", "T", "http://t");
        // The indexes are rebuilt before the commit, so the new rows and their indexes take effect
        // together.
        store.endBulkLoad();
        transaction.commit();
    }
    QCOMPARE(indexes(), before);
    // The row was stored while no index existed. Finding it by title and by id shows that the
    // rebuilt indexes cover it.
    QCOMPARE(rowsOf(store.StmtFindByName("T")), QStringList{"7,f,T,http://t"});
    QCOMPARE(store.StmtFindById("7").fieldByName(QStringLiteral("url")), QStringLiteral("http://t"));

    // A load that fails half way rolls the dropped indexes back with everything else.
    {
        // This block ends with neither endBulkLoad() nor commit(), as when an exception leaves it.
        // The transaction's destructor then undoes both the clear and the drop, and row 7 is still
        // there below.
        SqliteTransaction transaction(store.con1);
        store.beginBulkLoad();
        store.StmtClearAll();
    }
    QCOMPARE(indexes(), before);
    QCOMPARE(rowsOf(store.StmtFindByName("T")), QStringList{"7,f,T,http://t"});
}

void TestDataModule1::cacheSizeComesBack_data()
{
    // The start-up check, the bulk load and the duplicates run with a small cache; the store
    // runs with its own cache again after each, however it ended.
    QTest::addColumn<Statement>("work");
    // The check is run on the path the store already has open, so the store goes through its
    // start-up steps a second time.
    QTest::newRow("start-up check") << Statement([](TDataModule1& m) { m.openRepairing(m.con1.path()); });
    QTest::newRow("bulk load") << Statement([](TDataModule1& m) {
        SqliteTransaction transaction(m.con1);
        m.beginBulkLoad();
        m.StmtClearAll();
        m.StmtInsertLink("1", "f", "n", "u");
        m.endBulkLoad();
        transaction.commit();
    });
    // Here endBulkLoad() is not reached, so the normal end of a load cannot be what restores the
    // cache. The size is read after one more statement has run.
    QTest::newRow("bulk load that failed, then a statement") << Statement([](TDataModule1& m) {
        {
            SqliteTransaction transaction(m.con1);
            m.beginBulkLoad();
            m.StmtClearAll();
        }
        m.StmtSelectAll();
    });
    QTest::newRow("duplicates") << Statement([](TDataModule1& m) { m.StmtSelectDuplicates(); });
}

void TestDataModule1::cacheSizeComesBack()
{
    QFETCH(Statement, work);
    TDataModule1 store(dbPath());
    work(store);
    // SQLite keeps cache_size per connection, so it has to be asked on the store's own connection;
    // a second connection would report its own setting.
    SqliteQuery q(store.con1);
    q.setSql(QStringLiteral("PRAGMA cache_size"));
    q.open();
    QCOMPARE(q.fieldByName(QStringLiteral("cache_size")).toInt(), SqliteConnection::CachePages);
}

void TestDataModule1::equalDuplicatesStayInInsertionOrder()
{
    // Rows that agree in URL and title come in the order they were stored, so that the review
    // keeps the first of them, also when the sort runs over far more rows than the small cache
    // holds and SQLite sorts them in chunks.
    TDataModule1 store(dbPath());
    // The long folder text makes the rows wide: 60000 rows of 400 characters are 24 million
    // characters in this column alone.
    const QString folder(400, QLatin1Char('f'));
    // Keep this number free of the factor 7919. As the two share no factor, (i * 7919) % Rows
    // gives each id from 0 to 29999 once, starting 0, 7919, 15838, 23757, 1676. The largest
    // product, 29999 * 7919, is about 238 million and fits an int.
    constexpr int Rows = 30000;
    QStringList ids;
    {
        // One transaction for the 60000 inserts; a commit per insert would make the test very
        // slow.
        SqliteTransaction transaction(store.con1);
        for (int i = 0; i < Rows; ++i) {
            // Neither the text nor the number order of the ids is the order of insertion.
            const QString id = QString::number((i * 7919) % Rows);
            store.StmtInsertLink(id, folder, QStringLiteral("same"), QStringLiteral("http://same"));
            // A row with a url of its own follows each duplicate. The query has to leave these
            // out, and the duplicates do not lie next to each other in the table.
            store.StmtInsertLink(QStringLiteral("x") + id, folder, QStringLiteral("other"),
                                 QStringLiteral("http://single/") + id);
            ids << id;
        }
        transaction.commit();
    }
    SqliteQuery& q = store.StmtSelectDuplicates();
    QStringList order;
    for (; !q.eof(); q.next())
        order << q.fieldByName(QStringLiteral("id"));
    // ids was filled in the order of insertion, so equality means that no two equal rows changed
    // places and none was lost or repeated.
    QCOMPARE(order, ids);
}

void TestDataModule1::findByNameDeliversAllInInsertionOrder()
{
    TDataModule1 store(dbPath());
    // Ids are chosen so that neither their text nor their number order matches insertion.
    store.StmtInsertLink("10", "f", "T", "http://first");
    store.StmtInsertLink("2", "f", "X", "http://x");
    store.StmtInsertLink("9", "f", "T", "http://second");
    // The lower-case title must not be among the matches for "T".
    store.StmtInsertLink("1", "f", "t", "http://lower");

    SqliteQuery& q = store.StmtFindByName("T");
    QCOMPARE(q.recordCount(), 2);
    // Row numbers start at 1, and the query stands on its first row as soon as it is returned.
    QCOMPARE(q.recNo(), 1);
    QCOMPARE(rowsOf(q), (QStringList{"10,f,T,http://first", "9,f,T,http://second"}));
    // The writer's lookups alternate with the import's query without disturbing it.
    SqliteQuery& all = store.StmtSelectAll();
    // A lookup is made while the query over all rows is still open. That query must keep its count
    // of 4 and its place on the first row, id 10.
    QCOMPARE(store.StmtFindByName("X").fieldByName("url"), QStringLiteral("http://x"));
    QCOMPARE(all.recordCount(), 4);
    QCOMPARE(all.fieldByName("id"), QStringLiteral("10"));
}

void TestDataModule1::selectAllDeleteAndClear()
{
    TDataModule1 store(dbPath());
    const QStringList ids{"1", "10", "01", "2"};
    for (const QString& id : ids)
        store.StmtInsertLink(id, "f", "n" + id, "u");

    // Ids compare as exact text: "1" is neither "01" nor "10".
    store.StmtDeleteById("1");
    // No row has the id "3"; deleting it is no error and changes nothing, so 3 of the 4 rows
    // remain.
    store.StmtDeleteById("3");
    SqliteQuery& q = store.StmtSelectAll();
    QCOMPARE(q.recordCount(), 3);
    QCOMPARE(rowsOf(q), (QStringList{"10,f,n10,u", "01,f,n01,u", "2,f,n2,u"}));

    store.StmtClearAll();
    QCOMPARE(store.StmtSelectAll().recordCount(), 0);
    // The emptied table takes new rows at once, with no reopening.
    store.StmtInsertLink("7", "g", "after", "v");
    QCOMPARE(rowsOf(store.StmtSelectAll()), QStringList{"7,g,after,v"});
}

void TestDataModule1::emptyTable()
{
    TDataModule1 store(dbPath());
    // The three queries are open side by side and belong to the store, so the pointers stay valid
    // through the loop.
    for (SqliteQuery* q :
         {&store.StmtSelectAll(), &store.StmtSelectDuplicates(), &store.StmtFindByName("a")}) {
        QVERIFY(q->eof());
        QCOMPARE(q->recordCount(), 0);
        // With no rows the record number is 0, against 1 on the first row of a filled result, and
        // reading a field gives an empty string instead of an error.
        QCOMPARE(q->recNo(), 0);
        QCOMPARE(q->fieldByName("url"), QString());
    }
}

void TestDataModule1::missingTable_data()
{
    addStatementRows();
}

void TestDataModule1::missingTable()
{
    QFETCH(Statement, statement);
    // A database file that does not exist is created empty, without the table.
    const QString path = m_dir.filePath(QStringLiteral("new.db"));
    // The folder outlives a data row, so a file made by the row before must go first, or the check
    // that opening creates it would prove nothing.
    QFile::remove(path);
    TDataModule1 store(path);
    QVERIFY(QFile::exists(path));
    // Opening succeeded, so the error has to come from the statement itself.
    const QString message = errorOf([&] { statement(store); });
    QVERIFY2(message.startsWith("SQLite error: ") && message.contains("no such table: favorites"),
             qPrintable(message));
}

void TestDataModule1::notOpen_data()
{
    addStatementRows();
}

void TestDataModule1::notOpen()
{
    QFETCH(Statement, statement);
    // SQLite creates a missing file but not missing folders, so this path cannot be opened.
    const QString badPath = m_dir.filePath(QStringLiteral("missing/dir/favorites.db"));
    const QString cannotOpen =
        QStringLiteral("无法打开书签库“%1” (unable to open database file: No such file or directory)")
            .arg(QDir::toNativeSeparators(badPath));
    // A constructor that throws leaves no object behind, which is why the checks below start from
    // a store constructed without a path.
    QCOMPARE(errorOf([&] { TDataModule1 failed(badPath); }), cannotOpen);

    // Start-up keeps a store whose open failed; every statement then fails on its own.
    TDataModule1 store;
    QCOMPARE(errorOf([&] { store.open(badPath); }), cannotOpen);
    QCOMPARE(errorOf([&] { store.openRepairing(badPath); }), cannotOpen);
    QCOMPARE(errorOf([&] { statement(store); }), QStringLiteral("SQLite error: database is not open"));
    // The second call shows that the first failure changed nothing: the same error comes again.
    QCOMPARE(errorOf([&] { statement(store); }), QStringLiteral("SQLite error: database is not open"));
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestDataModule1)
#include "TestDataModule1.moc"
