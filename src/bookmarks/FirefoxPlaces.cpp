/*
 * Reads a Firefox bookmarks database into a BookMarkTree. read decides how to open the file (a
 * private copy when a write-ahead log lies beside it, otherwise the file itself as immutable) and
 * hands the connection to Reader. Reader first loads everything into memory: the rows sorted so
 * that each folder's children form one contiguous span, and keywords, tags and descriptions in
 * hashes by place or item id. Only then does it build the tree from those spans. Failures to open,
 * prepare or step travel as Damaged and leave read as BookmarkFileError, with the tree emptied.
 */
#include "bookmarks/FirefoxPlaces.h"

#include "bookmarks/BookMarkTree.h"
#include "bookmarks/StoreItems.h"
#include "bookmarks/TBookMarkParser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// A store that could not be read; what() of this is turned into the user's message.
struct Damaged
{
    QString what;
};

struct CloseDatabase
{
    // sqlite3_close refuses while statements are still open, so every Rows has to be gone by then;
    // Reader keeps them as locals of its loading methods.
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

struct FinalizeStatement
{
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// One statement, stepped row by row.
class Rows
{
public:
    // Prepares sql or throws Damaged with SQLite's own message. A column that the store lacks
    // shows up here, before any row is read.
    Rows(sqlite3* db, const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
            throw Damaged{QString::fromUtf8(sqlite3_errmsg(db))};
        m_statement.reset(statement);
        m_db = db;
    }
    // Parameter numbers start at 1, the column numbers of the getters below at 0.
    void bind(int index, qint64 value) { sqlite3_bind_int64(m_statement.get(), index, value); }
    // Steps to the next row and returns false after the last. Any other result, such as a corrupt
    // page met halfway, throws, so that a damaged store does not pass for a shorter one.
    bool next()
    {
        const int result = sqlite3_step(m_statement.get());
        if (result == SQLITE_ROW)
            return true;
        if (result != SQLITE_DONE)
            throw Damaged{QString::fromUtf8(sqlite3_errmsg(m_db))};
        return false;
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement.get(), column); }
    bool isNull(int column) const { return sqlite3_column_type(m_statement.get(), column) == SQLITE_NULL; }
    QString string(int column) const
    {
        // The text is fetched before its length, because sqlite3_column_bytes gives the size of
        // the form the value was last converted to. NULL becomes a null QString.
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement.get(), column));
        return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement.get(), column)) : QString();
    }

private:
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> m_statement;
    // Not owned, and needed only for the error message of a failed step.
    sqlite3* m_db = nullptr;
};

// The values of the type column in moz_bookmarks; they are fixed by the file format.
enum ItemType
{
    TypeBookmark = 1,
    TypeFolder = 2,
    TypeSeparator = 3
};

// One item joined with the URL of its place. An item without a place has placeId 0 and a null url,
// since SQLite reads a NULL column as the integer 0.
struct Row
{
    qint64 id;
    qint64 placeId;
    qint64 parent;
    qint64 position;
    int type;
    QString title;
    QString url;
    qint64 added;
    qint64 modified;
};

struct Keyword
{
    QString keyword;
    QString postData;
};

// Firefox's dates are microseconds since 1970.
qint64 unixSeconds(qint64 prTime)
{
    // The integer division drops the fraction: 1700000000123456 becomes 1700000000.
    return prTime / 1000000;
}

class Reader
{
public:
    Reader(sqlite3* db, BookMarkTree& tree) : m_db(db), m_tree(tree) {}

    // The tables are checked before a query relies on them. writeRoots comes last because it needs
    // the spans, root ids and hashes that the other steps fill.
    void read()
    {
        requireTables();
        readRows();
        readKeywords();
        readTags();
        readDescriptions();
        writeRoots();
    }

private:
    void requireTables()
    {
        Rows tables(m_db, "SELECT name FROM sqlite_master WHERE type = 'table'");
        QStringList names;
        while (tables.next())
            names << tables.string(0);
        for (const char* name : {"moz_bookmarks", "moz_places", "moz_keywords"}) {
            if (!names.contains(QLatin1StringView(name)))
                throw Damaged{QCoreApplication::translate("FirefoxPlaces", "缺少表 %1，不是 Firefox 的书签库")
                                  .arg(QLatin1StringView(name))};
        }
        // readDescriptions joins the two, so both must be there. Their absence is no error; the
        // items then simply have no descriptions.
        m_hasAnnotations = names.contains(QLatin1StringView("moz_items_annos")) &&
                           names.contains(QLatin1StringView("moz_anno_attributes"));
    }

    // Every item, each folder's children together in their order. The table is read in the order
    // it is stored and sorted here, which is faster than following the index of positions.
    void readRows()
    {
        // The LEFT JOIN keeps folders and separators, which refer to no place; an inner join would
        // drop them.
        Rows rows(m_db, "SELECT b.id, b.type, b.parent, b.position, b.title, b.dateAdded, b.lastModified, "
                        "b.fk, p.url FROM moz_bookmarks b LEFT JOIN moz_places p ON p.id = b.fk");
        while (rows.next()) {
            m_rows.push_back({rows.integer(0), rows.integer(7), rows.integer(2), rows.integer(3),
                              int(rows.integer(1)), rows.string(4), rows.string(8),
                              unixSeconds(rows.integer(5)), unixSeconds(rows.integer(6))});
        }
        // Equal positions are ordered by id, so that the result does not depend on how std::sort
        // treats ties.
        std::sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) {
            return a.parent != b.parent       ? a.parent < b.parent
                   : a.position != b.position ? a.position < b.position
                                              : a.id < b.id;
        });
        // Each run of equal parents becomes one span: parents 1, 1, 1, 5, 5 give 1 the span {0, 3}
        // and 5 the span {3, 2}. A folder without children gets no entry, which writeRoots and
        // addChildren rely on. m_rows must not be reordered or shortened after this.
        for (qsizetype i = 0; i < qsizetype(m_rows.size());) {
            const qint64 parent = m_rows[size_t(i)].parent;
            const qsizetype first = i;
            while (i < qsizetype(m_rows.size()) && m_rows[size_t(i)].parent == parent)
                ++i;
            m_children.insert(parent, {first, i - first});
        }
        Rows roots(m_db, "SELECT guid, id FROM moz_bookmarks WHERE guid IN ('root________', 'menu________', "
                         "'toolbar_____', 'unfiled_____', 'mobile______', 'tags________')");
        while (roots.next())
            m_rootIds.insert(roots.string(0), roots.integer(1));
    }

    // An item gets a single SHORTCUTURL, so of several keywords for one place the one with the
    // lowest id is kept.
    void readKeywords()
    {
        Rows rows(m_db, "SELECT place_id, keyword, post_data FROM moz_keywords ORDER BY id");
        while (rows.next()) {
            if (!m_keywords.contains(rows.integer(0)))
                m_keywords.insert(rows.integer(0), {rows.string(1), rows.string(2)});
        }
    }

    // A tag is a folder under the tags root; a bookmark of a place inside it tags the place.
    void readTags()
    {
        const qint64 tagsRoot = m_rootIds.value(QStringLiteral("tags________"), -1);
        // A bookmark t inside a folder f under the tags root gives the pair of t's place and f's
        // title. A page tagged news and linux thus collects both titles, in the order of the
        // tagging entries' ids.
        Rows rows(m_db, "SELECT t.fk, f.title FROM moz_bookmarks t JOIN moz_bookmarks f ON f.id = t.parent "
                        "WHERE f.parent = ?1 AND t.type = 1 ORDER BY t.id");
        rows.bind(1, tagsRoot);
        while (rows.next())
            m_tags[rows.integer(0)] << rows.string(1);
    }

    // Descriptions live in the item annotations of stores written before Firefox dropped them.
    void readDescriptions()
    {
        if (!m_hasAnnotations)
            return;
        // Keyed by item, unlike keywords and tags, so two bookmarks of one page keep their own
        // descriptions.
        Rows rows(m_db, "SELECT a.item_id, a.content FROM moz_items_annos a "
                        "JOIN moz_anno_attributes n ON n.id = a.anno_attribute_id "
                        "WHERE n.name = 'bookmarkProperties/description'");
        while (rows.next())
            m_descriptions.insert(rows.integer(0), rows.string(1));
    }

    // Goes through the root's children in their stored order and lays each folder out by its guid.
    // The menu's items go straight to the top level, the tags root is left out because readTags
    // has already turned it into tag lists, and other folders appear only if they have children.
    void writeRoots()
    {
        const qint64 root = m_rootIds.value(QStringLiteral("root________"), -1);
        if (root < 0 || !m_rootIds.contains(QStringLiteral("menu________")))
            throw Damaged{QCoreApplication::translate("FirefoxPlaces", "缺少书签根目录")};
        const Span roots = m_children.value(root);
        for (qsizetype i = roots.first; i < roots.first + roots.count; ++i) {
            const Row& row = m_rows[size_t(i)];
            // A reverse lookup over at most six entries. A folder with none of the known guids
            // gives a null string, passes all the branches below and keeps its own title.
            const QString guid = m_rootIds.key(row.id);
            if (guid == QLatin1StringView("tags________") || row.type != TypeFolder)
                continue;
            if (guid == QLatin1StringView("menu________")) {
                addChildren(row.id, nullptr);
                continue;
            }
            if (!m_children.contains(row.id))
                continue;
            // addItem sets the stored title and the dates; the branches below then replace the
            // name and append their mark after the dates.
            TBookmark* folder = addItem(row, nullptr);
            if (guid == QLatin1StringView("toolbar_____")) {
                folder->Name = QStringLiteral("Bookmarks Toolbar");
                folder->Attributes.append("PERSONAL_TOOLBAR_FOLDER", "true");
            } else if (guid == QLatin1StringView("unfiled_____")) {
                folder->Name = QStringLiteral("Other Bookmarks");
                folder->Attributes.append("UNFILED_BOOKMARKS_FOLDER", "true");
            } else if (guid == QLatin1StringView("mobile______")) {
                folder->Name = QStringLiteral("Mobile Bookmarks");
                // Our own mark, which browsers pass over on import: the mobile bookmarks of
                // several sources become one folder.
                folder->Attributes.append("MOBILE_BOOKMARKS_FOLDER", "true");
            }
            addChildren(row.id, folder);
        }
    }

    // The items under folder, depth first, without recursion.
    void addChildren(qint64 folder, TBookmark* parent)
    {
        // A folder being walked. next and end are indices into m_rows, and parent is the tree item
        // its children go under, null for the top level.
        struct Frame
        {
            qsizetype next, end;
            TBookmark* parent;
        };
        std::vector<Frame> stack;
        // A folder without children is not pushed, so a new frame has at least one row left.
        const auto push = [&](qint64 id, TBookmark* item) {
            const auto span = m_children.constFind(id);
            if (span != m_children.cend())
                stack.push_back({span->first, span->first + span->count, item});
        };
        push(folder, parent);
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.end) {
                stack.pop_back();
                continue;
            }
            // next is advanced before anything is pushed, because push may reallocate the stack
            // and leave frame dangling. row stays valid, as m_rows does not change here.
            const Row& row = m_rows[size_t(frame.next++)];
            TBookmark* item = addItem(row, frame.parent);
            // The new frame lies on top, so the subfolder is finished before its next sibling is
            // added.
            if (row.type == TypeFolder)
                push(row.id, item);
        }
    }

    // Appends one item as the last child of parent and fills it from the row and the hashes.
    // Callers therefore add siblings in their order, and a folder before its contents. A separator
    // gets only its type and name.
    TBookmark* addItem(const Row& row, TBookmark* parent)
    {
        TBookmark* item = m_tree.insertLastChild(parent);
        if (row.type == TypeSeparator) {
            item->BookMarkType = btSeparator;
            item->Name = StoreItems::separatorName();
            return item;
        }
        item->Name = row.title;
        // The same list serves one item after another, so it must be cleared or the previous
        // item's attributes would carry over.
        BookmarkAttributes& a = m_scratch;
        a.clear();
        if (row.type == TypeFolder) {
            item->BookMarkType = btFolder;
        } else {
            item->BookMarkType = btUrl;
            item->URL = row.url;
            a.appendUrl("HREF");
        }
        StoreItems::appendDate(a, "ADD_DATE", row.added);
        StoreItems::appendDate(a, "LAST_MODIFIED", row.modified);
        if (row.type != TypeFolder) {
            // Keywords and tags belong to the place, so two bookmarks of the same page both
            // receive them.
            const auto keyword = m_keywords.constFind(row.placeId);
            if (keyword != m_keywords.cend()) {
                a.appendText(QStringLiteral("SHORTCUTURL"), keyword->keyword);
                if (!keyword->postData.isEmpty())
                    a.appendText(QStringLiteral("POST_DATA"), keyword->postData);
            }
            const auto tags = m_tags.constFind(row.placeId);
            if (tags != m_tags.cend())
                a.appendText(QStringLiteral("TAGS"), tags->join(QLatin1Char(',')));
        }
        item->Attributes.assignExact(a);
        const auto description = m_descriptions.constFind(row.id);
        if (description != m_descriptions.cend()) {
            // Line breaks are first reduced to \n and then expanded. Expanding at once would turn
            // an existing \r\n into \r\r\n.
            QString lines = description->trimmed();
            lines.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));
            item->Description = lines.replace(QLatin1Char('\n'), QLatin1StringView("\r\n"));
        }
        return item;
    }

    // A run of rows in m_rows. The default is empty, which is what m_children.value gives
    // writeRoots for a root without children.
    struct Span
    {
        qsizetype first = 0;
        qsizetype count = 0;
    };

    sqlite3* m_db;
    BookMarkTree& m_tree;
    bool m_hasAnnotations = false;
    BookmarkAttributes m_scratch;
    std::vector<Row> m_rows;
    QHash<qint64, Span> m_children;
    QHash<QString, qint64> m_rootIds;
    QHash<qint64, Keyword> m_keywords;
    QHash<qint64, QStringList> m_tags;
    QHash<qint64, QString> m_descriptions;
};

// A copy of the store and of its write-ahead log in dir, so that the store itself is neither
// locked nor written (opening a store replays its log into it), and a store that a running
// Firefox holds is read with what its log holds.
QString copyStore(const QString& path, const QTemporaryDir& dir)
{
    const QString copy = dir.filePath(QStringLiteral("places.sqlite"));
    const auto copyFile = [&](const QString& from, const QString& to) {
        QFile file(from);
        if (!file.copy(to))
            throw BookmarkFileError(QCoreApplication::translate("FirefoxPlaces", "无法复制书签库“%1”：%2")
                                        .arg(StoreItems::shownPath(from), file.errorString()));
    };
    copyFile(path, copy);
    // SQLite looks for the log under the database's name plus -wal, so the copy must be named that
    // way or its content would be ignored. The shared-memory index is not copied, as SQLite
    // rebuilds it from the log.
    const QString log = path + QStringLiteral("-wal");
    if (QFileInfo(log).isFile())
        copyFile(log, copy + QStringLiteral("-wal"));
    return copy;
}

} // namespace

bool FirefoxPlaces::looksLike(const QByteArray& head)
{
    // The length is given because the signature's closing NUL byte is part of it; measured as a C
    // string it would end after 15 bytes.
    return head.startsWith(QByteArrayView("SQLite format 3\0", 16));
}

void FirefoxPlaces::read(BookMarkTree& tree, const QString& path)
{
    tree.clear();
    if (!QFileInfo(path).isFile())
        throw BookmarkFileError(QCoreApplication::translate("BookmarkFile", "无法打开文件“%1”：%2")
                                    .arg(StoreItems::shownPath(path),
                                         QCoreApplication::translate("FirefoxPlaces", "不是普通文件")));
    // A store with a write-ahead log beside it is in use (Firefox runs), or was left so by a
    // Firefox that did not close properly: it is read from a copy, log and all. Any other store is
    // read where it is, as an immutable file, which takes no lock and leaves nothing beside it.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quorvane-places-XXXXXX"));
    const bool inUse = QFileInfo(path + QStringLiteral("-wal")).exists();
    if (inUse && !dir.isValid())
        throw BookmarkFileError(QCoreApplication::translate("FirefoxPlaces", "无法复制书签库“%1”：%2")
                                    .arg(StoreItems::shownPath(path), dir.errorString()));
    // immutable can only be given in a URI. The path is percent-encoded for it, as a question mark
    // in a folder name would otherwise start the parameters too early.
    const QByteArray name =
        inUse ? QFile::encodeName(copyStore(path, dir))
              : QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + "?immutable=1";
    // The copy is opened for writing because SQLite has to create the log's index beside it.
    const int flags = inUse ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
    try {
        sqlite3* handle = nullptr;
        const int opened = sqlite3_open_v2(name.constData(), &handle, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        // Takes the handle before the result is checked, since SQLite may hand one out that needs
        // closing even when opening failed. It is destroyed before dir, so the copy is closed
        // before its directory is removed.
        Database db(handle);
        if (opened != SQLITE_OK)
            throw Damaged{QString::fromUtf8(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(opened))};
        // Read through a mapping of the file rather than a copy of each page.
        sqlite3_exec(handle, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr);
        Reader(db.get(), tree).read();
    } catch (const Damaged& e) {
        tree.clear();
        throw BookmarkFileError(StoreItems::damaged(path, e.what));
    } catch (...) {
        // Other exceptions, such as std::bad_alloc, pass through unchanged, but they too leave an
        // empty tree.
        tree.clear();
        throw;
    }
}
