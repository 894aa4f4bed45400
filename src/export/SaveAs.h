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
    // Saves the lines written last at path, whole or not at all, and confirms with the number of
    // links written (not folders or separators). Throws WriterError when path is one of the
    // program's own files or the file cannot be written; the file that was there then stays as
    // it was.
    void save(const QString& path);
    // The files that save() refuses to overwrite.
    void setProgramFiles(const QList<BookmarkWriter::ProgramFile>& files) { m_programFiles = files; }

    // The writer's hooks for a host: its events before every node, its progress bar.
    static BookmarkWriter::Hooks writerHooks(WorkHost& host);

private:
    TDataModule1* m_store;
    QStringList& m_lines;
    WorkHost& m_host;
    QList<BookmarkWriter::ProgramFile> m_programFiles;
    int m_linksWritten = 0;
};
