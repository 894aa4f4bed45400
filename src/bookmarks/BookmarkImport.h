#pragma once

#include "bookmarks/DuplicateReview.h"
#include "bookmarks/ParseWarning.h"
#include "bookmarks/WorkHost.h"
#include "platform/CheckTreeModel.h"
#include "session/BookmarkSession.h"

#include <QString>

#include <memory>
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

// The import: a bookmark file becomes the session's bookmarks, the store's rows (one per link
// row, with its folder path, title and URL), the folder tree (one node per item, in the file's
// shape) and, through the duplicate review and the listing, the rows of the link grid.
class BookmarkImport
{
public:
    // `store` may be null (the database did not open): every import then fails at its first
    // statement. Registers itself as the folder tree's expanding handler.
    BookmarkImport(TDataModule1* store, BookmarkSession& session, CheckTreeModel& folderTree,
                   LinkGridModel& grid, ImportHost& host);
    ~BookmarkImport();
    BookmarkImport(const BookmarkImport&) = delete;
    BookmarkImport& operator=(const BookmarkImport&) = delete;

    // The whole import of the file at path. The file is parsed into a parser of its own and its
    // rows stored in one transaction first; only then are the session, the grid and the folder
    // tree replaced (buildTree, reviewAndList). A failure before that (the file cannot be read
    // whole, the store cannot take the rows) leaves everything as it was. Once the listing is
    // done, the parser's warnings go to the host.
    void run(const QString& path);

    // Builds the folder tree from the session's items, every node expanded.
    void buildTree();
    // The duplicate review, then the listing of the session's links (the window's `dup`).
    void reviewAndList();

    // The folder tree's expanding handler: adds the node's children the first time.
    void expandNode(CheckTreeModel::Node* node);

    // Data rows of the link grid after the listing.
    int listedLinks() const;

    // Which views the import fills besides the session and the store; both unless told. A
    // program that shows neither (the command line) saves the time and memory they take.
    void setViews(bool folderTree, bool grid)
    {
        m_fillsFolderTree = folderTree;
        m_fillsGrid = grid;
    }

private:
    TDataModule1& db() { return requireStore(m_store); }
    std::unique_ptr<TBookMarkParser> newParser();
    // One store row per link row of items, in the file's order, with the ids the session will
    // give them.
    void storeLinks(const BookMarkTree& items);
    CheckTreeModel::Node* addNode(CheckTreeModel::Node* parent, TBookmark* item);

    TDataModule1* m_store;
    BookmarkSession& m_session;
    CheckTreeModel& m_folderTree;
    LinkGridModel& m_grid;
    ImportHost& m_host;
    bool m_fillsFolderTree = true;
    bool m_fillsGrid = true;
};
