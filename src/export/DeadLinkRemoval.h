#pragma once

#include "export/DeadLinkRecord.h"
#include "platform/CheckTreeModel.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

class BookMarkTree;
class LinkGridModel;
class TDataModule1;
class WorkHost;

// Dead-link removal without its button: every ticked row of the link grid leaves the grid, its
// node leaves the folder tree, and the removed links are written, each inside its chain of
// folders, to the dead-link file, each with the reason the check run recorded as a line of its
// description. The store keeps every row; the file takes its URLs from there.
//
// The three steps are public so that their order can be changed in one place; run() marks,
// writes, and removes only once the file is on disk. Once told the session's items
// (startSession), run() keeps in the file every link removed since then, not only this
// removal's: each removal's file holds the earlier ones' links too, inside their folders.
class DeadLinkRemoval
{
public:
    // `store` may be null (the database did not open): writing then fails with the store's error.
    DeadLinkRemoval(CheckTreeModel& folderTree, CheckTreeModel& scratchTree, LinkGridModel& grid,
                    TDataModule1* store, QStringList& outLines, WorkHost& host);

    // btn3Click: markTickedRows, the file written, removeRows, then the confirmation. Throws
    // WriterError when nothing was marked ("Invalid index") or the file cannot be written; nothing
    // is removed then.
    void run(const QString& path);
    // A new import: the items the folder tree refers to (null: none), and an empty record.
    void startSession(const BookMarkTree* items);
    // Every link removed by run() since the last startSession().
    const DeadLinkRecord& record() const { return m_record; }

    // The scratch tree becomes an unticked copy of the folder tree in which the node of every
    // ticked row is ticked with its ancestors (found by the id the import gave both; a row
    // without an id falls back to the last node with its title). Returns the ticked rows, last
    // row first.
    std::vector<int> markTickedRows();
    // Deletes each row's node from the folder tree and the row from the grid; rows last first.
    void removeRows(const std::vector<int>& rows);
    // Prunes the scratch tree to its ticked nodes and saves them as a bookmark file at path.
    void writeMarked(const QString& path);
    // Saves the scratch tree as it stands as a bookmark file at path, whole or not at all.
    void writeTree(const QString& path);

    // The confirmation shown once the file at path is written.
    static QString savedMessage(const QString& path);

private:
    // The folder tree's node of a grid row: by the row's id, or the last node with its title.
    CheckTreeModel::Node* nodeOfRow(int row) const;

    CheckTreeModel& m_folderTree;
    CheckTreeModel& m_scratchTree;
    LinkGridModel& m_grid;
    TDataModule1* m_store;
    QStringList& m_lines;
    WorkHost& m_host;
    const BookMarkTree* m_items = nullptr;
    DeadLinkRecord m_record;
    // Why each removed link was judged dead, by the id of its node, for the whole session.
    QHash<qint64, QString> m_reasons;
};
