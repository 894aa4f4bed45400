/*
 * Builds bookmark trees in memory and writes them out in two browser formats, for code that reads
 * such stores. The small helper functions make FakeItem values, and both writers walk these trees
 * from parent to child, in the order of the children. FakePlaces writes rows into an SQLite file
 * as items are added, and keeps maps of the places, tag folders and positions handed out so far,
 * so that later items fit in with earlier ones. FakeChromium builds the whole JSON text in one
 * call and returns it. SQLite failures in FakePlaces are thrown as std::runtime_error, so a broken
 * fixture shows up at once.
 */
#pragma once

// Browser stores made on the spot: a places.sqlite with the tables and columns a current Firefox
// writes, and a Bookmarks file as a current Chromium writes it. Dates are given in Unix seconds
// and stored in the browsers' units with a fraction of a second added, which reading drops.

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <sqlite3.h>

#include <stdexcept>
#include <vector>

// One item for both writers, each of which takes the fields its format has: FakeChromium doesn't
// write postData or tags, and FakePlaces::add() leaves out the description, which describe()
// stores separately.
struct FakeItem
{
    enum Kind
    {
        Link,
        Folder,
        Separator
    };
    Kind kind = Link;
    QString title;
    QString url;
    qint64 added = 0;    // Unix seconds
    qint64 modified = 0; // Unix seconds
    QString keyword;     // Firefox's keyword, Vivaldi's nickname
    QString postData;
    QStringList tags;
    QString description; // Vivaldi only
    // Children in display order; std::vector may hold the type that is still being defined.
    std::vector<FakeItem> children;
};

inline FakeItem fakeLink(const QString& title, const QString& url, qint64 added, qint64 modified = 0)
{
    FakeItem item;
    item.title = title;
    item.url = url;
    item.added = added;
    item.modified = modified;
    return item;
}

inline FakeItem fakeFolder(const QString& title, qint64 added, qint64 modified,
                           std::vector<FakeItem> children)
{
    FakeItem item;
    item.kind = FakeItem::Folder;
    item.title = title;
    item.added = added;
    item.modified = modified;
    item.children = std::move(children);
    return item;
}

inline FakeItem fakeSeparator(qint64 added)
{
    FakeItem item;
    item.kind = FakeItem::Separator;
    item.added = added;
    // A separator gets one date for both fields, as its caller gives just the one.
    item.modified = added;
    return item;
}

// A places.sqlite with Firefox's roots; items are added under them. Open until destroyed; with
// wal, in write-ahead-log mode holding its lock as Firefox does, and nothing checkpointed.
class FakePlaces
{
public:
    explicit FakePlaces(const QString& path, bool wal = false)
    {
        if (sqlite3_open(path.toUtf8().constData(), &m_db) != SQLITE_OK)
            throw std::runtime_error("cannot create the store");
        // Set before the tables are created, so these and all later rows stay in the log. While
        // this object lives, a reader that looks at the main file alone doesn't find them.
        if (wal)
            exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; PRAGMA locking_mode = EXCLUSIVE");
        exec("CREATE TABLE moz_origins (id INTEGER PRIMARY KEY, prefix TEXT NOT NULL, host TEXT NOT NULL, "
             "frecency INTEGER NOT NULL, recalc_frecency INTEGER NOT NULL DEFAULT 0, alt_frecency INTEGER, "
             "recalc_alt_frecency INTEGER NOT NULL DEFAULT 0, UNIQUE (prefix, host));"
             "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, "
             "rev_host LONGVARCHAR, visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL, "
             "typed INTEGER DEFAULT 0 NOT NULL, frecency INTEGER DEFAULT -1 NOT NULL, last_visit_date "
             "INTEGER, "
             "guid TEXT, foreign_count INTEGER DEFAULT 0 NOT NULL, url_hash INTEGER DEFAULT 0 NOT NULL, "
             "description TEXT, preview_image_url TEXT, site_name TEXT, "
             "origin_id INTEGER REFERENCES moz_origins(id), recalc_frecency INTEGER NOT NULL DEFAULT 0, "
             "alt_frecency INTEGER, recalc_alt_frecency INTEGER NOT NULL DEFAULT 0);"
             "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL, "
             "parent INTEGER, position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT, "
             "dateAdded INTEGER, lastModified INTEGER, guid TEXT, syncStatus INTEGER NOT NULL DEFAULT 0, "
             "syncChangeCounter INTEGER NOT NULL DEFAULT 1);"
             "CREATE TABLE moz_keywords (id INTEGER PRIMARY KEY AUTOINCREMENT, keyword TEXT UNIQUE, "
             "place_id INTEGER, post_data TEXT);"
             "CREATE INDEX moz_bookmarks_itemindex ON moz_bookmarks (fk, type);"
             "CREATE INDEX moz_bookmarks_parentindex ON moz_bookmarks (parent, position);"
             "CREATE UNIQUE INDEX moz_bookmarks_guid_uniqueindex ON moz_bookmarks (guid);"
             "CREATE UNIQUE INDEX moz_places_guid_uniqueindex ON moz_places (guid);"
             "CREATE INDEX moz_places_url_hashindex ON moz_places (url_hash);"
             "CREATE UNIQUE INDEX moz_keywords_placepostdata_uniqueindex ON moz_keywords (place_id, "
             "post_data);");
        // The roots, titled as current versions store them.
        m_root = insertItem(2, 0, 0, QStringLiteral("root________"), QString(), 0, 0);
        for (const char* guid :
             {"menu________", "toolbar_____", "tags________", "unfiled_____", "mobile______"}) {
            const QString g = QString::fromLatin1(guid);
            // The title is the guid up to its first underscore, so "toolbar_____" is titled
            // "toolbar". The roots get positions 0 to 4 in the order of the list.
            m_roots.insert(
                g, insertItem(2, 0, m_root, g, g.section(QLatin1Char('_'), 0, 0), 1600000000, 1600000000));
        }
    }
    // Closing the last connection makes SQLite move the log into the main file and delete it. To
    // meet a store with a live log, a test must read it while this object exists.
    ~FakePlaces() { sqlite3_close(m_db); }
    FakePlaces(const FakePlaces&) = delete;
    FakePlaces& operator=(const FakePlaces&) = delete;

    void exec(const char* sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            // The text is copied first because SQLite allocated it and it has to be freed before
            // the throw.
            const std::string message = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(message);
        }
    }
    sqlite3* handle() const { return m_db; }
    // Returns 0 for a guid that isn't one of the five roots, the top root included; items added
    // under 0 would hang outside the tree.
    qint64 root(const char* guid) const { return m_roots.value(QString::fromLatin1(guid)); }

    // Adds item under parent and returns its id.
    qint64 add(qint64 parent, const FakeItem& item)
    {
        // Separators and folders return from inside the switch; links leave it and go on below, as
        // they also need a place, a keyword and tags.
        switch (item.kind) {
        case FakeItem::Separator:
            return insertItem(3, 0, parent, nextGuid(), QString(), item.added, item.modified);
        case FakeItem::Folder: {
            // The folder goes in before its children, since they need its id as their parent.
            const qint64 id = insertItem(2, 0, parent, nextGuid(), item.title, item.added, item.modified);
            for (const FakeItem& child : item.children)
                add(id, child);
            return id;
        }
        case FakeItem::Link:
            break;
        }
        // Links with the same address share one row in moz_places. Keywords and tags are tied to
        // that row, and so to the address and not to the single bookmark.
        const qint64 place = placeOf(item.url);
        const qint64 id = insertItem(1, place, parent, nextGuid(), item.title, item.added, item.modified);
        // The keyword column is unique, so using one keyword for two links throws. A null postData
        // is stored as NULL.
        if (!item.keyword.isEmpty())
            run("INSERT INTO moz_keywords (keyword, place_id, post_data) VALUES (?1, ?2, ?3)",
                {item.keyword, QString::number(place), item.postData});
        // A tag is a folder under the tags root, made once for each name, holding an untitled link
        // to the same place. A link tagged "a" and "b" thus gets two more rows besides its own.
        // The id returned is that of the bookmark itself.
        for (const QString& tag : item.tags) {
            if (!m_tagFolders.contains(tag))
                m_tagFolders.insert(
                    tag, insertItem(2, 0, root("tags________"), nextGuid(), tag, item.added, item.added));
            insertItem(1, place, m_tagFolders.value(tag), nextGuid(), QString(), item.added, item.added);
        }
        return id;
    }
    // The description of an item as stores written before Firefox 62 keep it: an annotation.
    void describe(qint64 item, const QString& description)
    {
        // The tables and the attribute name are created on the first call and left alone by later
        // ones, so several items can be described. Each call adds one annotation, found through
        // the attribute's name.
        exec(
            "CREATE TABLE IF NOT EXISTS moz_anno_attributes (id INTEGER PRIMARY KEY, name VARCHAR(32) UNIQUE "
            "NOT NULL);"
            "CREATE TABLE IF NOT EXISTS moz_items_annos (id INTEGER PRIMARY KEY, item_id INTEGER NOT NULL, "
            "anno_attribute_id INTEGER, content LONGVARCHAR, flags INTEGER DEFAULT 0, expiration INTEGER "
            "DEFAULT 0, type INTEGER DEFAULT 0, dateAdded INTEGER DEFAULT 0, lastModified INTEGER DEFAULT 0);"
            "INSERT OR IGNORE INTO moz_anno_attributes (name) VALUES ('bookmarkProperties/description')");
        run("INSERT INTO moz_items_annos (item_id, anno_attribute_id, content) VALUES (?1, (SELECT id FROM "
            "moz_anno_attributes WHERE name = 'bookmarkProperties/description'), ?2)",
            {QString::number(item), description});
    }
    void add(const char* rootGuid, const std::vector<FakeItem>& items)
    {
        for (const FakeItem& item : items)
            add(root(rootGuid), item);
    }

private:
    // Runs sql with texts bound to ?1, ?2...; a null text binds NULL.
    qint64 run(const char* sql, const QStringList& values)
    {
        // SQLite compiles just the first statement of a text, so sql must hold a single one;
        // exec() is there for several.
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        // SQLITE_STATIC makes SQLite use these bytes without copying them, so they have to stay
        // alive and unchanged until the statement is finalized.
        std::vector<QByteArray> texts;
        for (const QString& value : values)
            texts.push_back(value.toUtf8());
        for (int i = 0; i < int(texts.size()); ++i) {
            // A null string becomes NULL and an empty one becomes ''. Numbers are passed as text
            // as well, and the INTEGER columns turn them back into integers. Parameters count from
            // 1, hence i + 1.
            if (values[i].isNull())
                sqlite3_bind_null(statement, i + 1);
            else
                sqlite3_bind_text(statement, i + 1, texts[size_t(i)].constData(),
                                  int(texts[size_t(i)].size()), SQLITE_STATIC);
        }
        const int result = sqlite3_step(statement);
        sqlite3_finalize(statement);
        // The first step must finish the statement, so one that returns rows counts as a failure
        // here. Finalizing first doesn't lose the error text, as it reports the same failure
        // again.
        if (result != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        return sqlite3_last_insert_rowid(m_db);
    }

    qint64 insertItem(int type, qint64 place, qint64 parent, const QString& guid, const QString& title,
                      qint64 added, qint64 modified)
    {
        // Positions count from 0 within each parent, in the order of insertion.
        const int position = m_positions.value(parent, 0);
        m_positions.insert(parent, position + 1);
        // Seconds become microseconds with a different fraction for each date: 1600000000 is
        // stored as 1600000000123456 when added and 1600000000654321 when modified. Place 0 means
        // none and is stored as NULL.
        return run(
            "INSERT INTO moz_bookmarks (type, fk, parent, position, title, dateAdded, lastModified, guid) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
            {QString::number(type), place ? QString::number(place) : QString(), QString::number(parent),
             QString::number(position), title, QString::number(added * 1000000 + 123456),
             QString::number(modified * 1000000 + 654321), guid});
    }

    qint64 placeOf(const QString& url)
    {
        // Looked up by the exact text, so two spellings of one address get two places.
        if (m_places.contains(url))
            return m_places.value(url);
        const QUrl parsed(url);
        const QString prefix = parsed.scheme() + QStringLiteral("://");
        // An origin that exists already is skipped, and then the id returned by run() belongs to
        // an earlier insert. It is therefore not used; the next statement finds the origin by
        // prefix and host.
        run("INSERT OR IGNORE INTO moz_origins (prefix, host, frecency) VALUES (?1, ?2, 1)",
            {prefix, parsed.host()});
        const qint64 id =
            run("INSERT INTO moz_places (url, title, rev_host, guid, foreign_count, url_hash, origin_id) "
                "VALUES (?1, ?2, ?3, ?4, 1, ?5, "
                "(SELECT id FROM moz_origins WHERE prefix = ?6 AND host = ?7))",
                {url, QStringLiteral("page title"), parsed.host() + QLatin1Char('.'), nextGuid(),
                 QString::number(qHash(url) & 0xffffffff), prefix, parsed.host()});
        m_places.insert(url, id);
        return id;
    }

    // Eight letters and four digits make 12 characters, the length of the root guids above:
    // fakeguid0001, fakeguid0002 and so on. Bookmarks and places draw from the same counter, which
    // keeps both unique indexes satisfied.
    QString nextGuid() { return QStringLiteral("fakeguid%1").arg(++m_guids, 4, 10, QLatin1Char('0')); }

    sqlite3* m_db = nullptr;
    qint64 m_root = 0;
    int m_guids = 0;
    QHash<QString, qint64> m_roots;
    QHash<QString, qint64> m_places;
    QHash<QString, qint64> m_tagFolders;
    // The next free position for each parent id; a parent not listed yet starts at 0.
    QHash<qint64, int> m_positions;
};

// A Bookmarks file's JSON as Chromium writes it, the roots titled as Chrome titles them.
class FakeChromium
{
public:
    // The ids go on counting if json() is called again on the same object, so a second text has
    // different ids and guids for the same items.
    QByteArray json(const std::vector<FakeItem>& bar, const std::vector<FakeItem>& other,
                    const std::vector<FakeItem>& synced)
    {
        QJsonObject roots;
        roots.insert(QStringLiteral("bookmark_bar"),
                     node(fakeFolder(QStringLiteral("Bookmarks bar"), 1600000000, 1600000100, bar)));
        roots.insert(QStringLiteral("other"),
                     node(fakeFolder(QStringLiteral("Other bookmarks"), 1600000000, 0, other)));
        roots.insert(QStringLiteral("synced"),
                     node(fakeFolder(QStringLiteral("Mobile bookmarks"), 1600000000, 0, synced)));
        QJsonObject file;
        file.insert(QStringLiteral("checksum"), QStringLiteral("4b9a3ec0d3d5b0a54b3f7b4b8e9b7e4f"));
        file.insert(QStringLiteral("roots"), roots);
        file.insert(QStringLiteral("version"), 1);
        return QJsonDocument(file).toJson(QJsonDocument::Indented);
    }

private:
    // Chromium counts microseconds from the start of 1601, which is 11644473600 seconds before
    // 1970. So 1600000000 becomes "13244473600654321"; a number of this size would lose digits as
    // a double, but here it is text. Zero means no date and stays "0".
    static QString chromeTime(qint64 unixSeconds)
    {
        return unixSeconds ? QString::number((unixSeconds + 11644473600) * 1000000 + 654321)
                           : QStringLiteral("0");
    }

    QJsonObject node(const FakeItem& item)
    {
        QJsonObject n;
        n.insert(QStringLiteral("date_added"), chromeTime(item.added));
        n.insert(QStringLiteral("date_last_used"), QStringLiteral("0"));
        // Raises the counter that the id below uses too, so the guid has to be made first. An item
        // is numbered before its children: the bar folder is 1 and its first child 2.
        n.insert(QStringLiteral("guid"),
                 QStringLiteral("00000000-0000-4000-a000-%1").arg(++m_ids, 12, 10, QLatin1Char('0')));
        n.insert(QStringLiteral("id"), QString::number(m_ids));
        n.insert(QStringLiteral("name"), item.title);
        // The meta_info object is written only if it has something to hold, so plain items come
        // out without it.
        if (!item.keyword.isEmpty() || !item.description.isEmpty()) {
            QJsonObject meta;
            if (!item.keyword.isEmpty())
                meta.insert(QStringLiteral("Nickname"), item.keyword);
            if (!item.description.isEmpty())
                meta.insert(QStringLiteral("Description"), item.description);
            n.insert(QStringLiteral("meta_info"), meta);
        }
        if (item.kind == FakeItem::Folder) {
            QJsonArray children;
            for (const FakeItem& child : item.children)
                children.append(node(child));
            n.insert(QStringLiteral("children"), children);
            n.insert(QStringLiteral("date_modified"), chromeTime(item.modified));
            n.insert(QStringLiteral("type"), QStringLiteral("folder"));
        } else {
            n.insert(QStringLiteral("type"), QStringLiteral("url"));
            n.insert(QStringLiteral("url"), item.url);
        }
        return n;
    }

    int m_ids = 0;
};
