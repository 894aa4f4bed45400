#include "export/DeadLinkRemoval.h"

#include "bookmarks/WorkHost.h"
#include "export/DeadLinkFile.h"
#include "export/SaveAs.h"
#include "platform/LinkGridModel.h"
#include "platform/TreeOps.h"

#include <QCoreApplication>
#include <QDateTime>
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

QString DeadLinkRemoval::savedMessage(const Written& written)
{
    if (written.passedOver.isEmpty())
        return savedMessage(written.path);
    return QCoreApplication::translate("DeadLinkRemoval",
                                       "“%1”不是可以读取的书签文件（%2），没有改动它；失效链接已另存在 %3 中")
        .arg(QDir::toNativeSeparators(written.passedOver), written.passedOverReason,
             QDir::toNativeSeparators(QFileInfo(written.path).absoluteFilePath()));
}

bool DeadLinkRemoval::hasTickedRows() const
{
    for (int r = 1; r < m_grid.gridRowCount(); ++r) {
        if (m_grid.isChecked(r))
            return true;
    }
    return false;
}

int DeadLinkRemoval::tickedRowCount() const
{
    int ticked = 0;
    for (int r = 1; r < m_grid.gridRowCount(); ++r)
        ticked += m_grid.isChecked(r) ? 1 : 0;
    return ticked;
}

void DeadLinkRemoval::run(const QString& path)
{
    m_host.setProgressVisible(true);
    const std::vector<TickedRow> rows = tickedRows();
    // The file is written first, atomically; only once it is safely on disk do the rows leave.
    // A file that cannot be written removes nothing.
    const Written written = writeFile(path, rows);
    removeRows(rows);
    m_host.showMessage(savedMessage(written));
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

DeadLinkRemoval::Written DeadLinkRemoval::writeFile(const QString& path, const std::vector<TickedRow>& rows,
                                                    bool allowEmpty)
{
    // The links of earlier removals of this session are in the file already.
    DeadLinkRecord now;
    for (const TickedRow& row : rows) {
        if (row.id >= 0 && !m_record.contains(row.id) && !now.contains(row.id))
            now.add(row.id, reasonOf(row.row));
    }
    const BookmarkWriter::Keep keep = now.keep(m_session);
    // Nothing to write is said before any file is touched.
    if (!allowEmpty && !BookmarkWriter(m_session).hasContent(keep))
        throw WriterError(QStringLiteral("Invalid index"));

    DeadLinkFile file(
        path, [this] { m_host.processEvents(); }, m_avoid);
    const QString removedAt = DeadLinkFile::removalTimeLine(QDateTime::currentDateTime());
    Written written{file.path(), file.passedOver(), file.passedOverReason(), 0};
    written.linksAdded = file.add(m_session, keep, [&](LinkId id) {
        const QString reason = now.reason(id);
        return reason.isEmpty() ? removedAt : reason + QLatin1String("\r\n") + removedAt;
    });
    if (written.linksAdded == 0 && file.exists())
        return written;
    file.save(SaveAs::writerHooks(m_host), [this] { m_host.processEvents(); });
    return written;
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
