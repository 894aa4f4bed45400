#include "bookmarks/BookmarkImport.h"

#include "bookmarks/LinkListing.h"
#include "bookmarks/TBookMarkParser.h"
#include "platform/LinkGridModel.h"
#include "store/TDataModule1.h"

BookmarkImport::BookmarkImport(TDataModule1* store, BookmarkSession& session, CheckTreeModel& folderTree,
                               LinkGridModel& grid, ImportHost& host)
    : m_store(store), m_session(session), m_folderTree(folderTree), m_grid(grid), m_host(host)
{
    m_folderTree.setExpandingHandler([this](CheckTreeModel::Node* node) { expandNode(node); });
}

BookmarkImport::~BookmarkImport()
{
    m_folderTree.setExpandingHandler({});
}

int BookmarkImport::listedLinks() const
{
    return m_grid.gridRowCount() - 1;
}

void BookmarkImport::run(const QString& path)
{
    // The whole file is read, and its rows stored, before anything of the session changes: a
    // file that cannot be read whole, or a store that cannot take the rows (a full disk, another
    // program holding it), leaves the tree, the grid with its ticks and marks, the store and the
    // session as they were.
    std::unique_ptr<TBookMarkParser> parsed = newParser();
    parsed->ParseBookMarkFile(path);
    m_host.setProgressVisible(true);
    try {
        SqliteTransaction transaction(db().con1);
        db().beginBulkLoad();
        db().StmtClearAll();
        storeLinks(parsed->tree());
        db().endBulkLoad();
        transaction.commit();
    } catch (...) {
        m_host.setProgressVisible(false);
        throw;
    }

    // From here on the session is replaced.
    m_grid.clearDataCells();
    m_host.setFolderTreeVisible(false);
    m_folderTree.clear();
    m_session.reset(std::move(parsed));
    if (m_fillsFolderTree)
        buildTree();
    reviewAndList();
    if (!m_session.parser()->warnings().empty())
        m_host.importWarnings(path, m_session.parser()->warnings());
}

std::unique_ptr<TBookMarkParser> BookmarkImport::newParser()
{
    auto parser = std::make_unique<TBookMarkParser>();
    parser->setBlockHook([this] { m_host.processEvents(); });
    return parser;
}

void BookmarkImport::storeLinks(const BookMarkTree& items)
{
    SqliteQuery::BusyScope busyPointer;
    m_host.progressMax(items.count());
    int done = 0;
    BookmarkSession::forEachLinkRow(items, m_session.nextLinkId(), [&](const BookmarkSession::LinkRow& row) {
        m_host.progress(done++);
        db().StmtInsertLink(QString::number(row.id), row.folder, row.title, row.item->URL);
        m_host.processEvents();
    });
}

CheckTreeModel::Node* BookmarkImport::addNode(CheckTreeModel::Node* parent, TBookmark* item)
{
    const auto& items = m_session.items();
    m_host.progress(m_folderTree.count());
    CheckTreeModel::Node* node =
        parent ? m_folderTree.addChild(parent, item->Name, item) : m_folderTree.addRoot(item->Name, item);
    m_folderTree.setHasChildren(node, items.hasChildren(item));
    const LinkId id = m_session.idOf(item);
    if (id >= 0)
        m_folderTree.setId(node, id);
    return node;
}

void BookmarkImport::buildTree()
{
    // The tree reports nothing to its view until every node exists; it is hidden anyway.
    UpdateScope<CheckTreeModel> suspended(m_folderTree);
    m_folderTree.clear();
    const auto& items = m_session.items();
    m_host.progressMax(items.count());
    for (TBookmark* item = items.firstItem(); item; item = items.nextSibling(item)) {
        if (!BookmarkSession::isRemoved(*item))
            addNode(nullptr, item);
    }
    m_folderTree.expandAll();
}

void BookmarkImport::expandNode(CheckTreeModel::Node* node)
{
    if (!node || m_folderTree.childCount(node) > 0)
        return;
    auto* item = static_cast<TBookmark*>(m_folderTree.data(node));
    if (!item)
        return;
    const auto& items = m_session.items();
    for (TBookmark* child = items.firstChild(item); child; child = items.nextSibling(child)) {
        if (BookmarkSession::isRemoved(*child))
            continue;
        addNode(node, child);
        m_host.processEvents();
    }
}

void BookmarkImport::reviewAndList()
{
    m_host.reviewStarting();
    DuplicateReview review(db(), m_session, m_folderTree, m_host);
    std::vector<DuplicateRow> rows = review.collect();
    if (DuplicateReview::worthReviewing(rows)) {
        UpdateScope<CheckTreeModel> treeSuspended(m_folderTree);
        if (m_host.confirmDuplicates(rows))
            review.deleteTicked(rows);
    }
    m_host.folderTreeChanged();
    m_host.setFolderTreeVisible(true);
    if (m_fillsGrid)
        listSessionLinks(m_session, m_grid, m_host);
    else
        m_host.setProgressVisible(false);
}
