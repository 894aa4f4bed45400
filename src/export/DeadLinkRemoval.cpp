/*
 * Removes dead links from the session and can take the removal back. run() writes the links to the
 * dead-link file, then deletes them from the store, records them and removes them from the
 * session. The Written it returns holds the file's bytes before and after, which undo() needs to
 * put the file back. The record of links already filed is shared by these steps and keeps a link
 * from being added twice; a session reset empties it.
 */
#include "export/DeadLinkRemoval.h"

#include "bookmarks/WorkHost.h"
#include "export/DeadLinkFile.h"
#include "export/SaveAs.h"
#include "store/TDataModule1.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

DeadLinkRemoval::DeadLinkRemoval(BookmarkSession& session, WorkHost& host, TDataModule1* store)
    : m_session(session), m_host(host), m_store(store)
{
    // A new file starts a new record: the earlier links belong to a file no longer open.
    m_sessionReset = QObject::connect(&m_session, &BookmarkSession::sessionReset, &m_session,
                                      [this] { m_record.clear(); });
}

// The connection's context is the session, not this object, so it would outlive this object and
// call the lambda with a dangling this.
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

// Names both files when the requested one was passed by, so the user learns where the links really
// went.
QString DeadLinkRemoval::savedMessage(const Written& written)
{
    if (written.passedOver.isEmpty())
        return savedMessage(written.path);
    return QCoreApplication::translate("DeadLinkRemoval",
                                       "“%1”不是可以读取的书签文件（%2），没有改动它；失效链接已另存在 %3 中")
        .arg(QDir::toNativeSeparators(written.passedOver), written.passedOverReason,
             QDir::toNativeSeparators(QFileInfo(written.path).absoluteFilePath()));
}

DeadLinkRemoval::Written DeadLinkRemoval::run(const QString& path, const QList<LinkId>& links)
{
    m_host.setProgressVisible(true);
    // The file is written first, atomically; only once it is safely on disk do the links leave.
    // A file that cannot be written removes nothing.
    const Written written = writeFile(path, links);
    removeLinks(links);
    m_host.showMessage(savedMessage(written));
    m_host.setProgressVisible(false);
    return written;
}

// Puts the file back first, then the store, the record and the session. If the file step throws,
// the links stay removed everywhere. Returns false when the file was left alone because its
// content is no longer what the removal wrote; the links come back all the same.
bool DeadLinkRemoval::undo(const Written& written, const QList<LinkId>& links)
{
    bool fileBack = true;
    // Empty when the removal wrote nothing to the file, so there is nothing to put back and the
    // result stays true.
    if (!written.after.isEmpty()) {
        QFile file(written.path);
        const bool unchanged = file.open(QIODevice::ReadOnly) && file.readAll() == written.after;
        file.close();
        if (!unchanged) {
            // No file was there before the removal, so undoing it means deleting the file rather
            // than emptying it.
            fileBack = false;
        } else if (!written.existed) {
            if (!file.remove())
                throw WriterError(
                    QStringLiteral("Cannot remove file \"%1\". %2").arg(written.path, file.errorString()));
        } else {
            // A short write has to be thrown as DeviceError: saveFile() then gives up the
            // temporary file and the present one stays.
            BookmarkWriter::saveFile(written.path, [&](QIODevice& device) {
                if (device.write(written.before) != written.before.size())
                    throw BookmarkWriter::DeviceError(device.errorString());
            });
        }
    }
    if (m_store)
        restoreStoreRows(*m_store, m_session, links);
    for (const LinkId id : links)
        m_record.remove(id);
    m_session.restore(links);
    return fileBack;
}

// Empty for a link without check notes; writeFile() then puts down the removal time alone.
QString DeadLinkRemoval::reasonOf(LinkId id) const
{
    const CheckNotes* notes = m_session.checkNotes(id);
    return notes ? notes->deadReason : QString();
}

DeadLinkRemoval::Written DeadLinkRemoval::writeFile(const QString& path, const QList<LinkId>& links,
                                                    bool allowEmpty)
{
    // The links of earlier removals of this session are in the file already.
    DeadLinkRecord now;
    // Skips negative ids, links already recorded and repeats: for 5, 5, -1, 7 with 7 recorded
    // earlier, only 5 goes in.
    for (const LinkId id : links) {
        if (id >= 0 && !m_record.contains(id) && !now.contains(id))
            now.add(id, reasonOf(id));
    }
    // The choice goes by the addresses of the session's own items, so it holds only for this
    // session while those items live.
    const BookmarkWriter::Keep keep = now.keep(m_session);
    // Nothing to write is said before any file is touched.
    if (!allowEmpty && !BookmarkWriter(m_session).hasContent(keep))
        throw WriterError(QStringLiteral("Invalid index"));

    // May settle on another name than path, so from here on written.path is the one to use.
    DeadLinkFile file(
        path, [this] { m_host.processEvents(); }, m_avoid);
    const QString removedAt = DeadLinkFile::removalTimeLine(QDateTime::currentDateTime());
    Written written;
    written.path = file.path();
    written.passedOver = file.passedOver();
    written.passedOverReason = file.passedOverReason();
    written.linksAdded = file.add(m_session, keep, [&](LinkId id) {
        const QString reason = now.reason(id);
        return reason.isEmpty() ? removedAt : reason + QLatin1String("\r\n") + removedAt;
    });
    // An existing file that gains nothing is not rewritten. before and after stay empty, which
    // tells undo() to leave it alone. With allowEmpty and no file yet, the code goes on and
    // creates one without bookmarks.
    if (written.linksAdded == 0 && file.exists())
        return written;
    written.existed = QFile::exists(written.path);
    // Has to be read before save() replaces the content; undo() writes these bytes back.
    if (written.existed) {
        QFile before(written.path);
        if (before.open(QIODevice::ReadOnly))
            written.before = before.readAll();
    }
    file.save(SaveAs::writerHooks(m_host), [this] { m_host.processEvents(); });
    // Read back from disk, so undo() can compare the file byte for byte and notice a later change.
    QFile after(written.path);
    if (after.open(QIODevice::ReadOnly))
        written.after = after.readAll();
    return written;
}

// Inserts the rows again in one transaction; an id for which the session has no item is skipped.
void DeadLinkRemoval::restoreStoreRows(TDataModule1& store, const BookmarkSession& session,
                                       const QList<LinkId>& links)
{
    SqliteTransaction transaction(store.con1);
    for (const LinkId id : links) {
        const BookmarkSession::LinkRow row = session.row(id);
        if (row.item)
            store.StmtInsertLink(QString::number(id), row.folder, row.title, row.item->URL);
    }
    transaction.commit();
}

void DeadLinkRemoval::removeLinks(const QList<LinkId>& links)
{
    // The store first, whole or not at all: a store that cannot take the change leaves the
    // links where they are.
    if (m_store) {
        SqliteTransaction transaction(m_store->con1);
        for (const LinkId id : links)
            m_store->StmtDeleteById(QString::number(id));
        transaction.commit();
    }
    // Recorded only after the store has committed. An id recorded earlier keeps the reason it was
    // first given.
    for (const LinkId id : links) {
        if (id >= 0 && !m_record.contains(id))
            m_record.add(id, reasonOf(id));
    }
    m_session.remove(links);
}
