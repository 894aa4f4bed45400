#pragma once

#include "export/BookmarkWriter.h"

#include <QString>

class WorkHost;

// Save as without its dialog: the session's bookmarks as they stand, written as a bookmark
// document where whoever drives it chose, with a confirmation. A save marks the session saved.
class SaveAs
{
public:
    SaveAs(BookmarkSession& session, WorkHost& host);

    // Throws WriterError("Invalid index") when there is nothing to save; asked before the
    // file is chosen.
    void checkContent() const;
    // Writes the document to path, whole or not at all, marks the session saved and confirms
    // with the number of links written (not folders or separators). Throws WriterError when
    // path is one of the program's own files or the file cannot be written; the file that was
    // there then stays as it was.
    void save(const QString& path);
    // The files that save() refuses to overwrite.
    void setProgramFiles(const QList<BookmarkWriter::ProgramFile>& files) { m_programFiles = files; }
    int linksWritten() const { return m_linksWritten; }

    // The writer's hooks for a host: its events before every item, its progress bar.
    static BookmarkWriter::Hooks writerHooks(WorkHost& host);

private:
    BookmarkSession& m_session;
    WorkHost& m_host;
    QList<BookmarkWriter::ProgramFile> m_programFiles;
    int m_linksWritten = 0;
};
