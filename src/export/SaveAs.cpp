/*
 * Saves the session by passing a writer callback to the file-saving routine, after refusing
 * program files and empty content, and reports the number of links the callback returned.
 */
#include "export/SaveAs.h"

#include "bookmarks/WorkHost.h"

#include <QCoreApplication>

SaveAs::SaveAs(BookmarkSession& session, WorkHost& host) : m_session(session), m_host(host) {}

void SaveAs::checkContent() const
{
    if (!BookmarkWriter(m_session).hasContent())
        throw WriterError(QStringLiteral("Invalid index"));
}

void SaveAs::save(const QString& path)
{
    BookmarkWriter::refuseProgramFiles(path, m_programFiles);
    checkContent();
    m_linksWritten = 0;
    BookmarkWriter writer(m_session, writerHooks(m_host));
    BookmarkWriter::saveFile(
        path, [&](QIODevice& device) { m_linksWritten = writer.WriteBookmarkDocument(device); },
        [this] { m_host.processEvents(); });
    // Reached only when saveFile returns normally; an exception skips both this and the
    // confirmation, so the session's modified state is not cleared.
    m_session.setModified(false);
    m_host.showMessage(QCoreApplication::translate("SaveAs", "%1 个有效书签已保存在 %2 文件中.")
                           .arg(QString::number(m_linksWritten), path));
}

BookmarkWriter::Hooks SaveAs::writerHooks(WorkHost& host)
{
    // The hooks keep a reference to host, which must outlive them.
    BookmarkWriter::Hooks hooks;
    hooks.processEvents = [&host] { host.processEvents(); };
    hooks.setProgressPos = [&host](int pos) { host.setProgressPos(pos); };
    return hooks;
}
