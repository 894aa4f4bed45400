#pragma once

#include "export/BookmarkWriter.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TBookMarkParser;

// The dead-link file, which only grows: what it holds is read first, the links of a removal are
// added to it, each inside its chain of folders, and the whole is written back, whole or not at
// all. The file's own items keep their places and their lines; a folder of the file whose path
// (the chain of folder titles) matches takes the new links after what it holds, and a folder it
// lacks is added at the end of its parent.
//
// A file that cannot be read whole as a bookmark file (not a bookmark file, unreadable, cut off,
// bytes its character set does not allow) is never written over: the links go to the first free
// name beside it, NAME-2.html, NAME-3.html ... , or to the first of those that is a bookmark file
// already, so that later removals find them again.
class DeadLinkFile
{
public:
    // Reads the file at path, or picks the name beside it as above; a name that is one of
    // avoid (a command's other outputs, its input) is passed by. processEvents runs while the
    // file is read. Throws WriterError when no name will do.
    explicit DeadLinkFile(const QString& path, const std::function<void()>& processEvents = {},
                          const QStringList& avoid = {});
    ~DeadLinkFile();
    DeadLinkFile(const DeadLinkFile&) = delete;
    DeadLinkFile& operator=(const DeadLinkFile&) = delete;

    // Where the links go, and whether a file is there already.
    QString path() const { return m_path; }
    bool exists() const { return m_exists; }
    // The file named at construction when it was passed by, and why; empty otherwise.
    QString passedOver() const { return m_passedOver; }
    QString passedOverReason() const { return m_passedOverReason; }

    // Adds the items of from that keep keeps: its folders merged into the file's by path, each
    // link row (an item without children) added at the end of its folder, with note(id), when
    // not empty, as the last lines of its description. Returns the number of link rows added.
    int add(const BookmarkSession& from, const BookmarkWriter::Keep& keep,
            const std::function<QString(LinkId)>& note);

    // Writes what the file holds now to path(), whole or not at all; throws WriterError as
    // BookmarkWriter::saveFile() does. Once only.
    void save(const BookmarkWriter::Hooks& hooks, const std::function<void()>& whileWriting = {});

    // The line of a removed link's description that says when it was removed, in the form of
    // the check's reason line: "检测时间: 2026-12-15 13:20" (local time).
    static QString removalTimeLine(const QDateTime& when);
    // NAME-n.EXT beside path.
    static QString nameBeside(const QString& path, int n);

private:
    // The file's folder below parent (null: the top) titled title; added when it has none.
    TBookmark* folderFor(TBookmark* parent, const TBookmark& like);

    QString m_path;
    bool m_exists = false;
    QString m_passedOver;
    QString m_passedOverReason;
    std::unique_ptr<TBookMarkParser> m_content;
    // Each parent's folders by title, the first of each title; filled when first asked.
    QHash<const TBookmark*, QHash<QString, TBookmark*>> m_folders;
};
