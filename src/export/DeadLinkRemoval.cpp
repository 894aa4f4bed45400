#include "export/DeadLinkRemoval.h"

#include "bookmarks/WorkHost.h"
#include "export/SaveAs.h"
#include "platform/LinkGridModel.h"
#include "platform/TreeOps.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

DeadLinkRemoval::DeadLinkRemoval(BookmarkSession& session, CheckTreeModel& folderTree, LinkGridModel& grid,
                                 WorkHost& host)
    : m_session(session), m_folderTree(folderTree), m_grid(grid), m_host(host)
{
    // A new file starts a new record: the earlier links belong to a file no longer open.
    m_sessionReset = QObject::connect(&m_session, &BookmarkSession::sessionReset, &m_session,
                                      [this] { m_record.clear(); });
}

DeadLinkRemoval::~DeadLinkRemoval()
{
    QObject::disconnect(m_sessionReset);
}

QString DeadLinkRemoval::savedMessage(const QString& path)
{
    const QFileInfo file(path);
    const QString shown = QDir::toNativeSeparators(file.absolutePath()) + QDir::separator() + file.fileName();
    return QCoreApplication::translate("DeadLinkRemoval", "失效链接已保存在 %1 中").arg(shown);
}

bool DeadLinkRemoval::hasTickedRows() const
{
    for (int r = 1; r < m_grid.gridRowCount(); ++r) {
        if (m_grid.isChecked(r))
            return true;
    }
    return false;
}

void DeadLinkRemoval::run(const QString& path)
{
    m_host.setProgressVisible(true);
    const std::vector<TickedRow> rows = tickedRows();
    // The file is written first, atomically; only once it is safely on disk do the rows leave.
    // A file that cannot be written removes nothing.
    writeFile(path, rows);
    removeRows(rows);
    m_host.showMessage(savedMessage(path));
    m_host.setProgressVisible(false);
}

std::vector<DeadLinkRemoval::TickedRow> DeadLinkRemoval::tickedRows() const
{
    std::vector<TickedRow> rows;
    m_host.progressMax(m_grid.gridRowCount() - 1);
    int counter = 0;
    for (int r = m_grid.gridRowCount() - 1; r >= 1; --r) {
        m_host.progress(counter++);
        if (m_grid.isChecked(r)) {
            LinkId id = m_grid.rowId(r);
            if (id < 0) {
                // A row without an id stands for the last node with its title, as the tree
                // operations find it.
                if (CheckTreeModel::Node* node =
                        m_folderTree.lastNodeWithTitle(m_grid.cell(LinkGridModel::TitleColumn, r)))
                    id = m_folderTree.id(node);
            }
            rows.push_back({r, id});
        }
        m_host.processEvents();
    }
    return rows;
}

QString DeadLinkRemoval::reasonOf(int row) const
{
    const LinkGridModel::CheckNotes* notes = m_grid.checkNotes(row);
    return notes ? notes->deadReason : QString();
}

void DeadLinkRemoval::writeFile(const QString& path, const std::vector<TickedRow>& rows, bool allowEmpty)
{
    QSet<LinkId> now;
    QHash<LinkId, QString> reasons;
    for (const TickedRow& row : rows) {
        if (row.id >= 0 && !m_record.contains(row.id)) {
            now.insert(row.id);
            reasons.insert(row.id, reasonOf(row.row));
        }
    }
    BookmarkWriter::Hooks hooks = SaveAs::writerHooks(m_host);
    hooks.linkNote = [this, &reasons](LinkId id) {
        const auto found = reasons.constFind(id);
        return found != reasons.cend() ? found.value() : m_record.reason(id);
    };
    BookmarkWriter writer(m_session, hooks);
    const BookmarkWriter::Keep keep = m_record.keep(m_session, now);
    // Nothing to write is said before any file is touched.
    if (!allowEmpty && !writer.hasContent(keep))
        throw WriterError(QStringLiteral("Invalid index"));
    BookmarkWriter::saveFile(
        path, [&](QIODevice& device) { writer.WriteBookmarkDocument(device, keep, allowEmpty); },
        [this] { m_host.processEvents(); });
}

void DeadLinkRemoval::removeRows(const std::vector<TickedRow>& rows)
{
    QList<LinkId> ids;
    {
        UpdateScope<CheckTreeModel> folderSuspended(m_folderTree);
        UpdateScope<LinkGridModel> gridSuspended(m_grid);
        for (const TickedRow& row : rows) {
            if (row.id >= 0) {
                if (!m_record.contains(row.id))
                    m_record.add(row.id, reasonOf(row.row));
                ids.append(row.id);
                FindAndMarkNodeById(m_folderTree, row.id, false);
            } else {
                FindAndMarkNode(m_folderTree, m_grid.cell(LinkGridModel::TitleColumn, row.row), false);
            }
            m_grid.removeGridRow(row.row);
            m_host.processEvents();
        }
        gridSuspended.release();
        // A folder whose last child went has no children any more, so this adds nothing back.
        m_folderTree.expandAll();
    }
    m_session.remove(ids);
    m_host.folderTreeChanged();
}
