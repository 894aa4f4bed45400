#include "bookmarks/BookmarkImport.h"

#include "bookmarks/LinkListing.h"
#include "bookmarks/TBookMarkParser.h"
#include "export/WriterState.h"
#include "platform/LinkGridModel.h"
#include "store/TDataModule1.h"

#include <vector>

BookmarkImport::BookmarkImport(TDataModule1* store, CheckTreeModel& folderTree, LinkGridModel& grid,
                               ImportHost& host)
    : m_store(store), m_folderTree(folderTree), m_grid(grid), m_host(host)
{
    m_folderTree.setExpandingHandler([this](CheckTreeModel::Node* node) { expandNode(node); });
}

BookmarkImport::~BookmarkImport()
{
    m_folderTree.setExpandingHandler({});
}

std::pair<QString, QString> BookmarkImport::SplitFolderPath(QChar delimiter, const QString& path)
{
    const int at = path.lastIndexOf(delimiter);
    if (at < 0)
        return {QString(), path};
    return {path.left(at), path.mid(at + 1)};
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
    // parser's items as they were.
    std::unique_ptr<TBookMarkParser> parsed = newParser();
    parsed->ParseBookMarkFile(path);
    m_host.setProgressVisible(true);
    std::unordered_map<const TBookmark*, qint64> ids;
    const qint32 firstId = LastLinkLevel;
    try {
        SqliteTransaction transaction(db().con1);
        db().StmtClearAll();
        storeItemLinks(parsed->tree(), ids);
        transaction.commit();
    } catch (...) {
        LastLinkLevel = firstId;
        m_host.setProgressVisible(false);
        throw;
    }

    // From here on the session is replaced.
    m_grid.clearDataCells();
    m_host.setFolderTreeVisible(false);
    m_folderTree.clear();
    m_parser = std::move(parsed);
    buildTree();
    for (int i = 0; i < m_folderTree.count(); ++i) {
        CheckTreeModel::Node* node = m_folderTree.nodeAt(i);
        const auto id = ids.find(static_cast<const TBookmark*>(m_folderTree.data(node)));
        if (id != ids.end())
            m_folderTree.setId(node, id->second);
    }
    reviewAndList();
    if (!m_parser->warnings().empty())
        m_host.importWarnings(path, m_parser->warnings());
}

std::unique_ptr<TBookMarkParser> BookmarkImport::newParser()
{
    auto parser = std::make_unique<TBookMarkParser>();
    parser->setBlockHook([this] { m_host.processEvents(); });
    return parser;
}

void BookmarkImport::storeItemLinks(const BookMarkTree& items,
                                    std::unordered_map<const TBookmark*, qint64>& ids)
{
    // The rows storeTreeLinks() makes of a folder tree built from these items, in the same
    // order and with the same folder paths, made before the tree is.
    SqliteQuery::BusyScope busyPointer;
    m_host.progressMax(items.count());
    QString path;
    std::vector<int> pathLengths{0}; // the path's length at each level
    items.forEachItem([&](const TBookmark* item, int level) {
        pathLengths.resize(size_t(level) + 1);
        path.truncate(pathLengths.back());
        if (items.hasChildren(item)) {
            if (!path.isEmpty())
                path += QLatin1Char('\\');
            path += item->Name;
            pathLengths.push_back(int(path.size()));
            return;
        }
        QString folder;
        QString title;
        const int at = int(item->Name.lastIndexOf(QLatin1Char('\\')));
        if (at < 0) {
            folder = path;
            title = item->Name;
        } else {
            folder = path.isEmpty() ? item->Name.left(at) : path + QLatin1Char('\\') + item->Name.left(at);
            title = item->Name.mid(at + 1);
        }
        m_host.progress(LastLinkLevel);
        db().StmtInsertLink(QString::number(LastLinkLevel), folder, title, item->URL);
        ids.emplace(item, LastLinkLevel);
        ++LastLinkLevel;
        m_host.processEvents();
    });
}

void BookmarkImport::clearSession()
{
    m_grid.clearDataCells();
    m_host.setFolderTreeVisible(false);
    m_host.setProgressVisible(true);
    db().StmtClearAll();
    m_folderTree.clear();
}

void BookmarkImport::parse(const QString& path)
{
    if (!m_parser)
        m_parser = newParser();
    m_parser->ParseBookMarkFile(path);
}

void BookmarkImport::buildTree()
{
    // The tree reports nothing to its view until every node exists; it is hidden anyway.
    UpdateScope<CheckTreeModel> suspended(m_folderTree);
    m_folderTree.clear();
    if (!m_parser)
        return;
    const auto& items = m_parser->tree();
    m_host.progressMax(items.count());
    for (TBookmark* item = items.firstItem(); item; item = items.nextSibling(item)) {
        m_host.progress(m_folderTree.count());
        CheckTreeModel::Node* node = m_folderTree.addRoot(item->Name, item);
        m_folderTree.setHasChildren(node, items.hasChildren(item));
    }
    m_folderTree.expandAll();
}

void BookmarkImport::expandNode(CheckTreeModel::Node* node)
{
    if (!node || m_folderTree.childCount(node) > 0 || !m_parser)
        return;
    auto* item = static_cast<TBookmark*>(m_folderTree.data(node));
    if (!item)
        return;
    const auto& items = m_parser->tree();
    for (TBookmark* child = items.firstChild(item); child; child = items.nextSibling(child)) {
        m_host.progress(m_folderTree.count());
        CheckTreeModel::Node* added = m_folderTree.addChild(node, child->Name, child);
        m_folderTree.setHasChildren(added, items.hasChildren(child));
        m_host.processEvents();
    }
}

void BookmarkImport::storeLinks()
{
    storeTreeLinks(QString(), m_folderTree.firstNode());
}

void BookmarkImport::storeTreeLinks(const QString& prefix, CheckTreeModel::Node* node)
{
    UpdateScope<LinkGridModel> gridSuspended(m_grid);
    SqliteQuery::BusyScope busyPointer;
    m_host.progressMax(m_folderTree.count());

    // Walks the sibling chain and every folder below it with an explicit stack, so that deep
    // nesting in a file cannot exhaust the call stack. The folder path grows and shrinks in one
    // buffer as the walk goes down and up.
    QString path = prefix;
    struct Frame
    {
        CheckTreeModel::Node* next;
        int pathLength;
    };
    std::vector<Frame> stack;
    stack.push_back({node, static_cast<int>(path.size())});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        CheckTreeModel::Node* current = frame.next;
        if (!current) {
            stack.pop_back();
            if (!stack.empty())
                path.truncate(stack.back().pathLength);
            continue;
        }
        frame.next = m_folderTree.nextSibling(current);
        path.truncate(frame.pathLength);
        const QString text = m_folderTree.text(current);
        if (m_folderTree.hasChildren(current)) {
            if (!path.isEmpty())
                path += QLatin1Char('\\');
            path += text;
            stack.push_back({m_folderTree.firstChild(current), static_cast<int>(path.size())});
            continue;
        }
        // Same split as SplitFolderPath("\", path + "\" + text) without building the joined text.
        QString folder;
        QString title;
        const int at = text.lastIndexOf(QLatin1Char('\\'));
        if (at < 0) {
            folder = path;
            title = text;
        } else {
            folder = path.isEmpty() ? text.left(at) : path + QLatin1Char('\\') + text.left(at);
            title = text.mid(at + 1);
        }
        m_host.progress(LastLinkLevel);
        auto* item = static_cast<TBookmark*>(m_folderTree.data(current));
        db().StmtInsertLink(QString::number(LastLinkLevel), folder, title, item ? item->URL : QString());
        m_folderTree.setId(current, LastLinkLevel);
        ++LastLinkLevel;
        m_host.processEvents();
    }
}

void BookmarkImport::reviewAndList()
{
    m_host.reviewStarting();
    DuplicateReview review(db(), m_folderTree, m_host);
    std::vector<DuplicateRow> rows = review.collect();
    if (DuplicateReview::worthReviewing(rows)) {
        UpdateScope<CheckTreeModel> treeSuspended(m_folderTree);
        if (m_host.confirmDuplicates(rows))
            review.deleteTicked(rows);
    }
    m_host.folderTreeChanged();
    m_host.setFolderTreeVisible(true);
    listStoredLinks(db(), m_grid, m_host);
}
