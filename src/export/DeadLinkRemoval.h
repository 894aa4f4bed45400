#pragma once

#include "export/DeadLinkRecord.h"
#include "platform/CheckTreeModel.h"

#include <QList>
#include <QString>

#include <vector>

class LinkGridModel;
class WorkHost;

// Dead-link removal without its button: every ticked row of the link grid leaves the session,
// the grid and the folder tree, and the removed links are written, each inside its chain of
// folders, to the dead-link file, each with the reason the check run recorded as a line of its
// description. The file is written first; only once it is on disk does anything leave.
//
// The file keeps every link removed since the session's last import, not only this removal's:
// each removal's file holds the earlier ones' links too, inside their folders.
class DeadLinkRemoval
{
public:
    DeadLinkRemoval(BookmarkSession& session, CheckTreeModel& folderTree, LinkGridModel& grid,
                    WorkHost& host);
    ~DeadLinkRemoval();
    DeadLinkRemoval(const DeadLinkRemoval&) = delete;
    DeadLinkRemoval& operator=(const DeadLinkRemoval&) = delete;

    // Some row of the grid is ticked.
    bool hasTickedRows() const;

    // btn3Click: the ticked rows recorded, the file written, then the rows removed and the
    // confirmation shown. Throws WriterError when nothing was ticked ("Invalid index") or the
    // file cannot be written; nothing is removed then.
    void run(const QString& path);
    // The ticked rows, last row first, with the link each stands for.
    struct TickedRow
    {
        int row;
        LinkId id;
    };
    std::vector<TickedRow> tickedRows() const;
    // Writes the record with the links of rows added (the dead-link file as it will stand) to
    // path, whole or not at all. With allowEmpty a file without any link is written as a
    // document without bookmarks instead of failing with "Invalid index".
    void writeFile(const QString& path, const std::vector<TickedRow>& rows, bool allowEmpty = false);
    // Records the rows' links with their reasons, and takes them out of the session, the folder
    // tree and the grid.
    void removeRows(const std::vector<TickedRow>& rows);

    // Every link removed since the session's last import.
    const DeadLinkRecord& record() const { return m_record; }

    // The confirmation shown once the file at path is written.
    static QString savedMessage(const QString& path);

private:
    QString reasonOf(int row) const;

    BookmarkSession& m_session;
    CheckTreeModel& m_folderTree;
    LinkGridModel& m_grid;
    WorkHost& m_host;
    DeadLinkRecord m_record;
    QMetaObject::Connection m_sessionReset;
};
