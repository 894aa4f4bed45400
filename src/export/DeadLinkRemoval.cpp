#include "export/DeadLinkRemoval.h"

#include "bookmarks/BookMarkTree.h"
#include "bookmarks/WorkHost.h"
#include "export/BookmarkWriter.h"
#include "export/SaveAs.h"
#include "platform/CheckTreeModel.h"
#include "platform/LinkGridModel.h"
#include "platform/TreeOps.h"
#include "store/SqliteQuery.h"

#include <QDir>
#include <QFileInfo>

DeadLinkRemoval::DeadLinkRemoval(CheckTreeModel& folderTree, CheckTreeModel& scratchTree, LinkGridModel& grid,
                                 TDataModule1* store, QStringList& outLines, WorkHost& host)
    : m_folderTree(folderTree), m_scratchTree(scratchTree), m_grid(grid), m_store(store), m_lines(outLines),
      m_host(host)
{
}

QString DeadLinkRemoval::savedMessage(const QString& path)
{
    const QFileInfo file(path);
    return QStringLiteral("失效链接已保存在 ") + QDir::toNativeSeparators(file.absolutePath()) +
           QDir::separator() + file.fileName() + QStringLiteral(" 中");
}

void DeadLinkRemoval::run(const QString& path)
{
    m_host.setProgressVisible(true);
    const std::vector<int> rows = markTickedRows();
    // The file is written first, atomically; only once it is safely on disk do the rows leave the
    // grid and their nodes the folder tree. A file that cannot be written removes nothing.
    if (m_items && !rows.empty()) {
        QHash<const TBookmark*, qint64> removed = m_record.items();
        for (const int r : rows) {
            if (CheckTreeModel::Node* node = nodeOfRow(r))
                removed.insert(static_cast<const TBookmark*>(m_folderTree.data(node)), m_folderTree.id(node));
        }
        DeadLinkRecord::buildTree(*m_items, removed, m_scratchTree);
        writeTree(path);
        removeRows(rows);
        for (auto it = removed.cbegin(); it != removed.cend(); ++it)
            m_record.add(it.key(), it.value());
    } else {
        writeMarked(path);
        removeRows(rows);
    }
    m_host.showMessage(savedMessage(path));
    m_host.setProgressVisible(false);
}

void DeadLinkRemoval::startSession(const BookMarkTree* items)
{
    m_items = items;
    m_record.clear();
    m_reasons.clear();
}

CheckTreeModel::Node* DeadLinkRemoval::nodeOfRow(int row) const
{
    const qint64 id = m_grid.rowId(row);
    if (id >= 0)
        return m_folderTree.nodeById(id);
    // The last node in tree order with the row's title, as FindAndMarkNode takes it.
    const QString title = m_grid.cell(LinkGridModel::TitleColumn, row);
    const auto folded = [](const QString& text) {
        QString out = text;
        for (QChar& c : out) {
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                c = QChar(c.unicode() - 'a' + 'A');
        }
        return out;
    };
    const QString wanted = folded(title);
    for (int i = m_folderTree.count() - 1; i >= 0; --i) {
        CheckTreeModel::Node* node = m_folderTree.nodeAt(i);
        if (folded(m_folderTree.text(node)) == wanted)
            return node;
    }
    return nullptr;
}

std::vector<int> DeadLinkRemoval::markTickedRows()
{
    m_scratchTree.copyFrom(m_folderTree);
    UpdateScope<CheckTreeModel> scratchSuspended(m_scratchTree);
    std::vector<int> rows;
    m_host.progressMax(m_grid.gridRowCount() - 1);
    int counter = 0;
    for (int r = m_grid.gridRowCount() - 1; r >= 1; --r) {
        m_host.progress(counter++);
        if (m_grid.isChecked(r)) {
            const qint64 id = m_grid.rowId(r);
            if (id >= 0) {
                FindAndMarkNodeById(m_scratchTree, id, true);
                // Kept for the session: later removals write this link again.
                const LinkGridModel::CheckNotes* notes = m_grid.checkNotes(r);
                if (notes && !notes->deadReason.isEmpty())
                    m_reasons.insert(id, notes->deadReason);
            } else
                FindAndMarkNode(m_scratchTree, m_grid.cell(LinkGridModel::TitleColumn, r), true);
            rows.push_back(r);
        }
        m_host.processEvents();
    }
    return rows;
}

void DeadLinkRemoval::removeRows(const std::vector<int>& rows)
{
    {
        UpdateScope<CheckTreeModel> folderSuspended(m_folderTree);
        UpdateScope<LinkGridModel> gridSuspended(m_grid);
        for (const int r : rows) {
            const qint64 id = m_grid.rowId(r);
            if (id >= 0)
                FindAndMarkNodeById(m_folderTree, id, false);
            else
                FindAndMarkNode(m_folderTree, m_grid.cell(LinkGridModel::TitleColumn, r), false);
            m_grid.removeGridRow(r);
            m_host.processEvents();
        }
        gridSuspended.release();
        // A folder whose last child went has no children any more, so this adds nothing back.
        m_folderTree.expandAll();
    }
    m_host.folderTreeChanged();
}

void DeadLinkRemoval::writeMarked(const QString& path)
{
    PruneUncheckedNodes(
        m_scratchTree, [this](int max) { m_host.progressMax(max); },
        [this](int pos) {
            m_host.progress(pos);
            m_host.processEvents();
        });
    writeTree(path);
}

void DeadLinkRemoval::writeTree(const QString& path)
{
    {
        SqliteQuery::BusyScope busyPointer;
        BookmarkWriter::Hooks hooks = SaveAs::writerHooks(m_host);
        hooks.linkNote = [this](qint64 id) { return m_reasons.value(id); };
        BookmarkWriter(m_lines, requireStore(m_store), hooks).WriteBookmarkDocument(m_scratchTree);
    }
    BookmarkWriter::SaveLines(m_lines, path, [this] { m_host.processEvents(); });
}
