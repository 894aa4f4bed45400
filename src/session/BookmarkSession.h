#pragma once

#include "bookmarks/BookMarkTree.h"
#include "session/LinkCheck.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class TBookMarkParser;

// A link's id, stable for as long as the session lives: the store's row id and the key by which
// the views, the check run and the dead-link file refer to a link.
using LinkId = qint64;

// The bookmarks being cleaned: the items of the imported file in their order, a LinkId for every
// item that stands as a link row of its own (links, separators and folders that were empty in
// the file), which of those are ticked, what the last check found out about each, and which have
// left the bookmarks. The import, the duplicate review, the check run, the removal and the writer
// all work on it; the views present it and learn of changes in batches.
class BookmarkSession : public QObject
{
    Q_OBJECT
public:
    explicit BookmarkSession(QObject* parent = nullptr);
    ~BookmarkSession() override;

    // What the store and the link grid show of a link row: the path of its folders joined by
    // backslashes and its title. A backslash inside the title moves the part before it into
    // the folder path, as the store has always kept such titles.
    struct LinkRow
    {
        LinkId id = -1;
        const TBookmark* item = nullptr;
        QString folder;
        QString title;
    };

    // Splits path at the last delimiter into folder part and title; no delimiter: ("", path).
    static std::pair<QString, QString> SplitFolderPath(QChar delimiter, const QString& path)
    {
        const qsizetype at = path.lastIndexOf(delimiter);
        if (at < 0)
            return {QString(), path};
        return {path.left(at), path.mid(at + 1)};
    }

    // Calls visit(const LinkRow&) for every item without children, in the file's order, with the
    // ids reset() gives them when firstId is nextLinkId().
    template <typename Visit>
    static void forEachLinkRow(const BookMarkTree& items, LinkId firstId, Visit&& visit);

    // The id the first link of the next reset() gets: ids are never given twice by one session.
    LinkId nextLinkId() const { return m_nextId; }

    // Takes over a parsed file; its links get ids from nextLinkId() on, in the file's order.
    void reset(std::unique_ptr<TBookMarkParser> parsed);
    void clear();

    // The parser of the current file; null before the first reset() and after clear().
    const TBookMarkParser* parser() const { return m_parser.get(); }
    const BookMarkTree& items() const;
    bool isEmpty() const { return items().count() == 0; }

    // Link rows of the current file, removed ones included.
    int linkCount() const { return int(m_links.size()); }
    LinkId firstLinkId() const { return m_firstId; }
    // -1 for an item that is not a link row.
    LinkId idOf(const TBookmark* item) const;
    // Null for an id that is not one of the current file's.
    const TBookmark* item(LinkId id) const;
    LinkRow row(LinkId id) const;
    // The folder path and title of a link row; empty for an unknown id.
    QString folderOf(LinkId id) const;
    QString titleOf(LinkId id) const;

    // Calls visit(const LinkRow&) for every link row that has not left, in the file's order.
    template <typename Visit> void forEachKeptLink(Visit&& visit) const
    {
        LinkRow row;
        for (size_t i = 0; i < m_links.size(); ++i) {
            const Entry& entry = m_links[i];
            if (entry.item->Removed)
                continue;
            row.id = m_firstId + LinkId(i);
            row.item = entry.item;
            row.folder = m_folders[entry.folder];
            row.title = titleOf(entry, i);
            visit(std::as_const(row));
        }
    }

    // Takes links out of the bookmarks; unknown ids and links removed before are passed over.
    // Tells linksRemoved the ids removed now, once, when there are any.
    void remove(const QList<LinkId>& ids);
    static bool isRemoved(const TBookmark& item) { return item.Removed; }
    // Takes links that left back into the bookmarks, with their ticks and notes (an undo); ids
    // that did not leave are passed over. Tells linksRestored the ids taken back, once.
    void restore(const QList<LinkId>& ids);
    // Takes folders out of the bookmarks with everything in them (folders that a removal left
    // without links); the link rows inside leave through remove() first. Folders that left
    // before are passed over; foldersRemoved tells the others, once.
    void removeFolders(const QList<const TBookmark*>& folders);
    // Takes them back (an undo); foldersRestored tells which, once.
    void restoreFolders(const QList<const TBookmark*>& folders);

    // Gives a link another URL, every other attribute of its item kept; tells linksChanged about
    // it like a change of tick, and marks the bookmarks modified. What the last check found out
    // stays: the link's verdict holds for the new URL as well. False for an unknown id.
    bool setUrl(LinkId id, const QString& url);

    // --- ticks: the links marked for removal ---
    bool isTicked(LinkId id) const;
    // Unknown ids are passed over.
    void setTicked(LinkId id, bool ticked);
    // The ticked links that have not left, in the file's order.
    QList<LinkId> tickedLinks() const;

    // --- what the last check found out ---
    // Null while no run recorded anything about the link since the notes were last cleared.
    const CheckNotes* checkNotes(LinkId id) const;
    void setAttemptNote(LinkId id, int attempt, const AttemptNote& note); // attempt 1..3
    // movedTo: where a valid link has moved for good (CheckNotes::movedTo), empty for none.
    void setVerdict(LinkId id, Verdict verdict, const QString& reason = {}, const QString& deadReason = {},
                    const QString& movedTo = {});
    // Forgets the notes of every link (a new run starts); ticks stay.
    void clearCheckNotes();
    // Forgets the notes of these links only (a run over part of the list starts).
    void clearCheckNotes(const std::vector<LinkId>& ids);

    // Tells linksChanged about the changes to ticks and notes made since the last time, if any.
    // Changes are told without being asked as soon as the event loop turns, unless they are held;
    // a caller that makes many changes in one go asks once it is done.
    void flushChanges();
    // While held, changes wait for flushChanges(); letting go tells what waited. A check run
    // holds them, so that the views repaint a few times a second rather than at every answer.
    void setChangesHeld(bool held);

    // Whether the bookmarks differ from what was last read or saved: set when links are removed
    // (a duplicate deleted, a dead link removed), cleared by reset() and by setModified(false)
    // once they are saved. The dead-link file is no save of the bookmarks.
    bool isModified() const { return m_modified; }
    void setModified(bool modified);

Q_SIGNALS:
    // A new file, or none: every earlier id is gone.
    void sessionReset();
    void linksRemoved(const QList<LinkId>& ids);
    void linksRestored(const QList<LinkId>& ids);
    void foldersRemoved(const QList<const TBookmark*>& folders);
    void foldersRestored(const QList<const TBookmark*>& folders);
    // The ticks or check notes of these links changed.
    void linksChanged(const QList<LinkId>& ids);
    void modifiedChanged(bool modified);

private:
    std::unique_ptr<TBookMarkParser> m_parser;
    // Small, as there is one per link.
    struct Entry
    {
        TBookmark* item;
        std::unique_ptr<CheckNotes> notes;
        quint32 folder; // in m_folders
        bool ticked;
        bool splitTitle; // a backslash split the item's name: the title is in m_splitTitles
    };
    QString titleOf(const Entry& entry, size_t index) const
    {
        return entry.splitTitle ? m_splitTitles.at(index) : entry.item->Name;
    }
    Entry* entry(LinkId id);
    const Entry* entry(LinkId id) const;
    void changed(LinkId id);
    std::vector<Entry> m_links;
    // The folder paths of the links, each once for a run of links in one folder.
    std::vector<QString> m_folders;
    std::unordered_map<size_t, QString> m_splitTitles;
    LinkId m_firstId = 0;
    LinkId m_nextId = 0;
    bool m_modified = false;
    QList<LinkId> m_changed;
    bool m_flushQueued = false;
    bool m_changesHeld = false;
};

template <typename Visit>
void BookmarkSession::forEachLinkRow(const BookMarkTree& items, LinkId firstId, Visit&& visit)
{
    LinkRow row;
    row.id = firstId;
    QString path;
    std::vector<qsizetype> pathLengths{0}; // the path's length at each level
    items.forEachItem([&](const TBookmark* item, int level) {
        pathLengths.resize(size_t(level) + 1);
        path.truncate(pathLengths.back());
        if (items.hasChildren(item)) {
            if (!path.isEmpty())
                path += QLatin1Char('\\');
            path += item->Name;
            pathLengths.push_back(path.size());
            return;
        }
        // A backslash inside the title moves the part before it into the folder path.
        auto [prefix, title] = SplitFolderPath(QLatin1Char('\\'), item->Name);
        if (title.size() == item->Name.size())
            row.folder = path;
        else
            row.folder = path.isEmpty() ? prefix : path + QLatin1Char('\\') + prefix;
        row.title = std::move(title);
        row.item = item;
        visit(std::as_const(row));
        ++row.id;
    });
}
