// The import: a bookmark file becomes the folder tree, the store rows and, through the
// duplicate review, the rows of the link grid.

#include "TfrmMain.h"

#include "EventPump.h"
#include "TfrmMainScopes.h"
#include "Tfrmdup.h"
#include "bookmarks/TBookMarkParser.h"
#include "export/WriterState.h"
#include "platform/CheckTreeModel.h"
#include "platform/LinkGridModel.h"
#include "platform/TreeOps.h"
#include "store/TDataModule1.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTreeView>

#include <stdexcept>
#include <vector>

// Cuts at the last delimiter: with a backslash, A\B\C gives the folder A\B and the title C.
// Without a delimiter the folder is empty and the whole path is the title.
std::pair<QString, QString> TfrmMain::SplitFolderPath(QChar delimiter, const QString& path)
{
    const int at = path.lastIndexOf(delimiter);
    if (at < 0)
        return {QString(), path};
    return {path.left(at), path.mid(at + 1)};
}

// Throws while no store is open, so callers can use the reference without a check of their own.
TDataModule1& TfrmMain::db()
{
    if (!m_store)
        throw std::runtime_error("SQLite error: database is not open");
    return *m_store;
}

void TfrmMain::Load_chrome()
{
    // An import replaces the grid's rows, which a check run addresses by number.
    if (actionsBlocked())
        return;
    BusyScope busy(*this);

    m_gridModel->clearDataCells();
    rCheckTreeView1->hide();
    pb1->show();
    db().StmtClearAll();

    {
        // The tree reports nothing to its view until every node exists; it is hidden anyway.
        UpdateScope<CheckTreeModel> suspended(*m_folderModel);
        // The old nodes carry pointers to items of the parser's tree, so they go before the parser
        // reads another file.
        m_folderModel->clear();
        if (!Parser) {
            Parser = std::make_unique<TBookMarkParser>();
            Parser->setBlockHook([] { EventPump::pump(); });
        }
        Parser->ParseBookMarkFile(Edit1->text());
        // Set only once the parse has returned; if it throws, the earlier path stays.
        m_bookmarkFile = Edit1->text();
        const auto& items = Parser->tree();
        progressMax(items.count());
        for (TBookmark* item = items.firstItem(); item; item = items.nextSibling(item)) {
            progress(m_folderModel->count());
            CheckTreeModel::Node* node = m_folderModel->addRoot(item->Name, item);
            m_folderModel->setHasChildren(node, items.hasChildren(item));
        }
        // Only the top level exists so far. Expanding runs the handler below, which adds the
        // deeper levels; StoreTreeLinks walks these nodes, so a folder left unfilled would lose
        // its links.
        m_folderModel->expandAll([this](CheckTreeModel::Node* node) { rCheckTreeView1Expanding(node); });
    }

    StoreTreeLinks(QString(), m_folderModel->firstNode());
    dup();

    const int n = m_gridModel->gridRowCount() - 1;
    RzStatusPane1->setText(QStringLiteral(" 已解析 ") + QString::number(n) + QStringLiteral(" 个书签"));
    Label3->setText(QString::number(n));
}

// Adds the direct children of one node, from the item its data points to. A node that already has
// children is left alone, so a second expansion adds nothing twice.
void TfrmMain::rCheckTreeView1Expanding(CheckTreeModel::Node* node)
{
    if (!node || m_folderModel->childCount(node) > 0 || !Parser)
        return;
    auto* item = static_cast<TBookmark*>(m_folderModel->data(node));
    if (!item)
        return;
    const auto& items = Parser->tree();
    for (TBookmark* child = items.firstChild(item); child; child = items.nextSibling(child)) {
        progress(m_folderModel->count());
        CheckTreeModel::Node* added = m_folderModel->addChild(node, child->Name, child);
        m_folderModel->setHasChildren(added, items.hasChildren(child));
        EventPump::pump();
    }
}

// Writes one store row for each node without children, starting at node and going on through its
// siblings; prefix is the folder path they lie in. Folders with children get no row and only
// lengthen the path.
void TfrmMain::StoreTreeLinks(const QString& prefix, CheckTreeModel::Node* node)
{
    UpdateScope<LinkGridModel> gridSuspended(*m_gridModel);
    SqliteQuery::BusyScope busyPointer;
    progressMax(m_folderModel->count());

    // Walks the sibling chain and every folder below it with an explicit stack, so that deep
    // nesting in a file cannot exhaust the call stack. The folder path grows and shrinks in one
    // buffer as the walk goes down and up.
    QString path = prefix;
    struct Frame
    {
        // The node to visit next on this level, null once the level is done.
        CheckTreeModel::Node* next;
        // Length of path for this level's own folder, to which it is cut back after a subfolder.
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
        // Moved on before anything is pushed: push_back may reallocate the stack, after which
        // frame must not be used.
        frame.next = m_folderModel->nextSibling(current);
        path.truncate(frame.pathLength);
        const QString text = m_folderModel->text(current);
        if (m_folderModel->hasChildren(current)) {
            if (!path.isEmpty())
                path += QLatin1Char('\\');
            path += text;
            stack.push_back({m_folderModel->firstChild(current), static_cast<int>(path.size())});
            continue;
        }
        // Same split as SplitFolderPath("\", path + "\" + text) without building the joined text.
        QString folder;
        QString title;
        // A title may hold backslashes itself: under the folder News, the text AC\DC is stored
        // with the folder News\AC and the title DC.
        const int at = text.lastIndexOf(QLatin1Char('\\'));
        if (at < 0) {
            folder = path;
            title = text;
        } else {
            folder = path.isEmpty() ? text.left(at) : path + QLatin1Char('\\') + text.left(at);
            title = text.mid(at + 1);
        }
        progress(LastLinkLevel);
        auto* item = static_cast<TBookmark*>(m_folderModel->data(current));
        db().StmtInsertLink(QString::number(LastLinkLevel), folder, title, item ? item->URL : QString());
        // The node gets the same number as its row, which lets dup() find the node of a row it
        // deletes.
        m_folderModel->setId(current, LastLinkLevel);
        ++LastLinkLevel;
        EventPump::pump();
    }
}

// Offers the duplicates found in the store for review, deletes the ticked ones from the store and
// marks their nodes, then shows the tree and fills the link grid. It needs the rows and node ids
// from StoreTreeLinks.
void TfrmMain::dup()
{
    activateWindow();

    auto* frmdup = new Tfrmdup(this);
    std::unique_ptr<Tfrmdup> owner(frmdup);
    DuplicateGridModel& grid = frmdup->grid();
    {
        UpdateScope<DuplicateGridModel> suspended(grid);
        SqliteQuery::BusyScope busyPointer;
        QString previousUrl;
        SqliteQuery& q = db().StmtSelectDuplicates();
        progressMax(q.recordCount());
        while (!q.eof()) {
            progress(q.recNo());
            DuplicateGridModel::Row row;
            row.url = q.fieldByName(QStringLiteral("url"));
            // Ticks a row whose URL equals that of the row just before it, so equal URLs must
            // arrive next to each other: a, a, a, b, b ticks the second, third and fifth rows.
            row.checked = row.url == previousUrl;
            row.type = q.fieldByName(QStringLiteral("type"));
            row.name = q.fieldByName(QStringLiteral("name"));
            row.id = q.fieldByName(QStringLiteral("id"));
            // Taken before the row is moved into the grid, which may leave row.url empty.
            previousUrl = row.url;
            grid.appendRow(std::move(row));
            q.next();
            EventPump::pump();
        }
    }

    // The count includes the header row, so 3 means two duplicates; with fewer there is no pair to
    // review and the dialog is not shown.
    if (grid.gridRowCount() >= 3) {
        UpdateScope<CheckTreeModel> treeSuspended(*m_folderModel);
        if (frmdup->showModal() == QDialog::Accepted) {
            SqliteQuery::BusyScope busyPointer;
            progressMax(grid.gridRowCount() - 1);
            int counter = 0;
            // Runs from the last row up to row 1, as row 0 is the header; a separate counter lets
            // the progress still rise.
            for (int r = grid.gridRowCount() - 1; r >= 1; --r) {
                progress(counter++);
                const DuplicateGridModel::Row& row = grid.row(r);
                if (row.checked) {
                    db().StmtDeleteById(row.id);
                    // The ticked row's own node goes, found by the id the import gave it; only a
                    // row without such a node falls back to the last node with its title.
                    bool ok = false;
                    const qint64 id = row.id.toLongLong(&ok);
                    if (ok)
                        FindAndMarkNodeById(*m_folderModel, id, false);
                    else
                        FindAndMarkNode(*m_folderModel, row.name, false);
                }
                EventPump::pump();
            }
        }
        // The dialog goes before the tree reports its changes. The grid reference belongs to the
        // dialog and must not be used from here on.
        owner.reset();
        treeSuspended.release();
    } else {
        owner.reset();
    }
    expandFolderTreeView();
    rCheckTreeView1->show();

    listLinks();
}

// Fills the grid from the store, not from the parsed tree, so rows deleted in the review no longer
// appear.
void TfrmMain::listLinks()
{
    UpdateScope<LinkGridModel> suspended(*m_gridModel);
    SqliteQuery::BusyScope busyPointer;
    SqliteQuery& q = db().StmtSelectAll();
    progressMax(q.recordCount());
    // Keeps the header row alone, so the listing replaces earlier rows instead of adding to them.
    m_gridModel->setGridRowCount(1);
    while (!q.eof()) {
        progress(q.recNo());
        m_gridModel->appendListedRow(
            q.fieldByName(QStringLiteral("type")), q.fieldByName(QStringLiteral("name")),
            q.fieldByName(QStringLiteral("url")), q.fieldByName(QStringLiteral("id")).toLongLong());
        q.next();
        EventPump::pump();
    }
    pb1->hide();
}
