#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

class CheckTreeModel;
class LinkGridModel;
class TDataModule1;
class WorkHost;

// Dead-link removal without its button: every ticked row of the link grid leaves the grid, its
// node leaves the folder tree, and the removed links are written, each inside its chain of
// folders, to the dead-link file, each with the reason the check run recorded as a line of its
// description. The store keeps every row; the file takes its URLs from there.
//
// The three steps are public so that their order can be changed in one place; run() marks,
// removes, then writes.
class DeadLinkRemoval
{
public:
    // `store` may be null (the database did not open): writing then fails with the store's error.
    DeadLinkRemoval(CheckTreeModel& folderTree, CheckTreeModel& scratchTree, LinkGridModel& grid,
                    TDataModule1* store, QStringList& outLines, WorkHost& host);

    // btn3Click: markTickedRows, removeRows, writeMarked(path), then the confirmation.
    // Throws WriterError("Invalid index") when nothing was marked; the removals stand then.
    void run(const QString& path);

    // The scratch tree becomes an unticked copy of the folder tree in which the node of every
    // ticked row is ticked with its ancestors (found by the id the import gave both; a row
    // without an id falls back to the last node with its title). Returns the ticked rows, last
    // row first.
    std::vector<int> markTickedRows();
    // Deletes each row's node from the folder tree and the row from the grid; rows last first.
    void removeRows(const std::vector<int>& rows);
    // Prunes the scratch tree to its ticked nodes and saves them as a bookmark file at path.
    void writeMarked(const QString& path);

    // The confirmation shown once the file at path is written.
    static QString savedMessage(const QString& path);

private:
    CheckTreeModel& m_folderTree;
    CheckTreeModel& m_scratchTree;
    LinkGridModel& m_grid;
    TDataModule1* m_store;
    QStringList& m_lines;
    WorkHost& m_host;
    // Why each marked row's link was judged dead, by the id of its node.
    QHash<qint64, QString> m_reasons;
};
