#include "export/DeadLinkRemoval.h"

#include "bookmarks/WorkHost.h"
#include "checker/CheckReport.h"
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
    removeRows(markTickedRows());
    writeMarked(path);
    m_host.showMessage(savedMessage(path));
    m_host.setProgressVisible(false);
}

std::vector<int> DeadLinkRemoval::markTickedRows()
{
    m_scratchTree.copyFrom(m_folderTree);
    UpdateScope<CheckTreeModel> scratchSuspended(m_scratchTree);
    std::vector<int> rows;
    m_reasons.clear();
    m_host.progressMax(m_grid.gridRowCount() - 1);
    int counter = 0;
    for (int r = m_grid.gridRowCount() - 1; r >= 1; --r) {
        m_host.progress(counter++);
        if (m_grid.isChecked(r)) {
            const qint64 id = m_grid.rowId(r);
            if (id >= 0) {
                FindAndMarkNodeById(m_scratchTree, id, true);
                const QString reason = CheckReport::deadReason(m_grid.checkNotes(r));
                if (!reason.isEmpty())
                    m_reasons.insert(id, reason);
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
    {
        SqliteQuery::BusyScope busyPointer;
        BookmarkWriter::Hooks hooks = SaveAs::writerHooks(m_host);
        hooks.linkNote = [this](qint64 id) { return m_reasons.value(id); };
        BookmarkWriter(m_lines, requireStore(m_store), hooks).WriteBookmarkDocument(m_scratchTree);
    }
    BookmarkWriter::SaveLines(m_lines, path);
}
