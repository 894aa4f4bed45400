#pragma once

#include "bookmarks/DuplicateReview.h"
#include "bookmarks/ParseWarning.h"
#include "bookmarks/WorkHost.h"
#include "platform/CheckTreeModel.h"

#include <QString>

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class BookMarkTree;
class LinkGridModel;
struct TBookmark;
class TBookMarkParser;
class TDataModule1;

// What the import needs of whoever drives it, besides the progress of every long job.
class ImportHost : public WorkHost
{
public:
    // The folder tree is hidden while it is rebuilt and shown again once the review is over.
    virtual void setFolderTreeVisible(bool visible) = 0;
    // The review begins: the window takes the focus.
    virtual void reviewStarting() = 0;
    // Offers the duplicates with the rule's ticks, which the answer may change. True deletes the
    // rows ticked then; false deletes nothing.
    virtual bool confirmDuplicates(std::vector<DuplicateRow>& rows) = 0;
    // The import of path is done, and its file looked doubtful (cut off, bytes replaced, no
    // bookmark in it): the host tells the user. Not called for a file without doubts.
    virtual void importWarnings(const QString& path, const ParseWarnings& warnings) = 0;
};

// The import: a bookmark file becomes the folder tree (one node per item, in the file's shape),
// the store (one row per node without children, with its folder path, title and URL) and,
// through the duplicate review and the listing, the rows of the link grid.
//
// The steps are public so that their order can be changed in one place: run() empties the
// session before it parses, and a parse replaces the items the old folder tree points into.
class BookmarkImport
{
public:
    // `store` may be null (the database did not open): every import then fails at its first
    // statement. Registers itself as the folder tree's expanding handler.
    BookmarkImport(TDataModule1* store, CheckTreeModel& folderTree, LinkGridModel& grid, ImportHost& host);
    ~BookmarkImport();
    BookmarkImport(const BookmarkImport&) = delete;
    BookmarkImport& operator=(const BookmarkImport&) = delete;

    // The whole import of the file at path. The file is parsed into a parser of its own and its
    // rows stored in one transaction first; only then are the grid, the folder tree and the
    // parser replaced (buildTree, reviewAndList). A failure before that (the file cannot be read
    // whole, the store cannot take the rows) leaves the session as it was. Once the listing is
    // done, the parser's warnings go to the host.
    void run(const QString& path);

    // Empties the grid's data cells, the store and the folder tree, which is hidden meanwhile.
    void clearSession();
    // Parses the file into the parser's item tree; throws BookmarkFileError when it cannot be read.
    void parse(const QString& path);
    // Builds the folder tree from the parsed items, every node expanded.
    void buildTree();
    // One store row per node without children, numbered on from LastLinkLevel.
    void storeLinks();
    // The duplicate review, then the listing of what the store holds (the window's `dup`).
    void reviewAndList();

    // The folder tree's expanding handler: adds the node's children the first time.
    void expandNode(CheckTreeModel::Node* node);
    // Stores the chain of siblings from node on, with everything below it; prefix is the
    // folder path of the chain's parent.
    void storeTreeLinks(const QString& prefix, CheckTreeModel::Node* node);
    // Splits path at the last delimiter into folder part and title; no delimiter: ("", path).
    static std::pair<QString, QString> SplitFolderPath(QChar delimiter, const QString& path);

    // Data rows of the link grid after the listing.
    int listedLinks() const;
    // The parser of the last import; null before the first one.
    const TBookMarkParser* parser() const { return m_parser.get(); }

private:
    TDataModule1& db() { return requireStore(m_store); }
    std::unique_ptr<TBookMarkParser> newParser();
    // One store row per item without children, in tree order, numbered on from LastLinkLevel;
    // ids receives each such item's row id.
    void storeItemLinks(const BookMarkTree& items, std::unordered_map<const TBookmark*, qint64>& ids);

    TDataModule1* m_store;
    CheckTreeModel& m_folderTree;
    LinkGridModel& m_grid;
    ImportHost& m_host;
    std::unique_ptr<TBookMarkParser> m_parser;
};
