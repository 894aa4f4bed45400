#pragma once

#include "export/DeadLinkRecord.h"
#include "session/BookmarkSession.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class TDataModule1;
class WorkHost;

// Dead-link removal without its button: the links to remove (the ticked ones) leave the
// session, which tells its views, and are added, each inside its chain of folders, to the
// dead-link file, each with the reason the check run recorded and the time of its removal as
// lines of its description. The file is written first; only once it is on disk does anything
// leave.
//
// The file only grows (DeadLinkFile): each removal adds its own links to what the file holds,
// those of earlier removals and earlier sessions; a link goes in once.
class DeadLinkRemoval
{
public:
    // With a store, the removed links' rows leave it as well (one transaction per removal), so
    // that the store keeps mirroring the session.
    DeadLinkRemoval(BookmarkSession& session, WorkHost& host, TDataModule1* store = nullptr);
    ~DeadLinkRemoval();
    DeadLinkRemoval(const DeadLinkRemoval&) = delete;
    DeadLinkRemoval& operator=(const DeadLinkRemoval&) = delete;

    // Where the links went: the file, and the one named that was passed by (not a bookmark file
    // that can be read whole) with the reason; nothing passed by when passedOver is empty.
    struct Written
    {
        QString path;
        QString passedOver;
        QString passedOverReason;
        int linksAdded = 0;
        // What the file held before and what this removal wrote into it, so that the removal can
        // be undone while the file is as it left it. Nothing written: both empty.
        bool existed = false;
        QByteArray before;
        QByteArray after;
    };
    // btn3Click: the links recorded, the file written, then the links removed and the
    // confirmation shown. Throws WriterError when there is no link to write ("Invalid index") or
    // the file cannot be written; nothing is removed then.
    Written run(const QString& path, const QList<LinkId>& links);
    // Undoes a removal: the file gets back what it held before, as long as it still holds what
    // the removal wrote (false otherwise, and the file stays), the links leave the record and
    // return to the session. Throws WriterError when the file cannot be put back.
    bool undo(const Written& written, const QList<LinkId>& links);
    // Adds the links of rows that are not in the file yet to the dead-link file at path (or the
    // name beside it), whole or not at all. With allowEmpty, rows without a link to add are no
    // error: a missing file is written as a document without bookmarks, an existing one is left
    // as it is; without it they fail with "Invalid index" before any file is touched.
    Written writeFile(const QString& path, const QList<LinkId>& links, bool allowEmpty = false);
    // Files that a name beside an unreadable dead-link file must not be (a command's other
    // outputs and its input).
    void setFilesToAvoid(const QStringList& files) { m_avoid = files; }
    // Records the links with their reasons, and takes them out of the store and the session.
    void removeLinks(const QList<LinkId>& links);
    // Puts the store rows of links back, in one transaction, as the import stored them.
    static void restoreStoreRows(TDataModule1& store, const BookmarkSession& session,
                                 const QList<LinkId>& links);

    // Every link removed since the session's last import.
    const DeadLinkRecord& record() const { return m_record; }

    // The confirmation shown once the file at path is written.
    static QString savedMessage(const QString& path);
    // ... and once the links went to a name beside a file that was passed by.
    static QString savedMessage(const Written& written);

private:
    QString reasonOf(LinkId id) const;

    BookmarkSession& m_session;
    WorkHost& m_host;
    TDataModule1* m_store;
    DeadLinkRecord m_record;
    QStringList m_avoid;
    QMetaObject::Connection m_sessionReset;
};
