#include "export/SaveAs.h"

#include "bookmarks/WorkHost.h"
#include "store/SqliteQuery.h"

SaveAs::SaveAs(TDataModule1* store, QStringList& outLines, WorkHost& host)
    : m_store(store), m_lines(outLines), m_host(host)
{
}

void SaveAs::writeDocument(CheckTreeModel& tree)
{
    SqliteQuery::BusyScope busyPointer;
    m_linksWritten = 0;
    m_linksWritten =
        BookmarkWriter(m_lines, requireStore(m_store), writerHooks(m_host)).WriteBookmarkDocument(tree);
}

void SaveAs::save(const QString& path)
{
    BookmarkWriter::refuseProgramFiles(path, m_programFiles);
    BookmarkWriter::SaveLines(m_lines, path, [this] { m_host.processEvents(); });
    m_host.showMessage(QString::number(m_linksWritten) + QStringLiteral(" 个有效书签已保存在 ") + path +
                       QStringLiteral(" 文件中."));
}

BookmarkWriter::Hooks SaveAs::writerHooks(WorkHost& host)
{
    BookmarkWriter::Hooks hooks;
    hooks.processEvents = [&host] { host.processEvents(); };
    hooks.setProgressPos = [&host](int pos) { host.progress(pos); };
    return hooks;
}
