#pragma once

#include "export/BookmarkWriter.h"

#include <QString>
#include <QStringList>

class CheckTreeModel;
class TDataModule1;
class WorkHost;

// Save as without its dialog: the folder tree written as a bookmark document into the output
// lines, then those lines saved where whoever drives it chose, with a confirmation.
class SaveAs
{
public:
    // `store` may be null (the database did not open): writing then fails with the store's error.
    SaveAs(TDataModule1* store, QStringList& outLines, WorkHost& host);

    // Throws WriterError("Invalid index") for an empty tree.
    void writeDocument(CheckTreeModel& tree);
    // Saves the lines written last at path and confirms with the number of links written (not
    // folders or separators). Throws WriterError when the file cannot be written.
    void save(const QString& path);

    // The writer's hooks for a host: its events before every node, its progress bar.
    static BookmarkWriter::Hooks writerHooks(WorkHost& host);

private:
    TDataModule1* m_store;
    QStringList& m_lines;
    WorkHost& m_host;
    int m_linksWritten = 0;
};
