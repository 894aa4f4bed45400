/*
 * Keeps one entry per link row of a parsed bookmark tree and turns a LinkId into a position in
 * that list by subtracting the current file's first id. reset() builds the entries, and the other
 * methods then read or alter them in place until the next reset. Removal only sets a flag on the
 * tree's item, so positions hold and an undo just clears the flag. Removals and restores are
 * signalled at once, while changes to ticks, notes and URLs collect in m_changed and go out as one
 * linksChanged.
 */
#include "session/BookmarkSession.h"

#include "bookmarks/TBookMarkParser.h"

BookmarkSession::BookmarkSession(QObject* parent) : QObject(parent) {}

// Defined here because deleting the parser through its unique_ptr needs the complete type, which
// the header only forward-declares.
BookmarkSession::~BookmarkSession() = default;

const BookMarkTree& BookmarkSession::items() const
{
    // Static, since the caller gets a reference that must outlive this call.
    static const BookMarkTree Empty;
    return m_parser ? m_parser->tree() : Empty;
}

void BookmarkSession::reset(std::unique_ptr<TBookMarkParser> parsed)
{
    m_parser = std::move(parsed);
    m_links.clear();
    m_links.shrink_to_fit();
    m_folders.clear();
    m_splitTitles.clear();
    // Numbering goes on where the last file stopped: if that one had ids 0 to 2, this one starts
    // at 3, and a stale id 2 gives index -1, which the lookups reject.
    m_firstId = m_nextId;
    if (m_parser) {
        const BookMarkTree& tree = m_parser->tree();
        // Covers folders with children too: they get no row below, and idOf() needs their -1.
        tree.forEachItem([](TBookmark* item, int) {
            item->Removed = false;
            item->LinkIndex = -1;
        });
        // The count includes folders that get no row, so this is an upper bound; the surplus is
        // given back after the pass.
        m_links.reserve(size_t(tree.count()));
        forEachLinkRow(tree, m_firstId, [this](const LinkRow& row) {
            auto* item = const_cast<TBookmark*>(row.item);
            const size_t index = m_links.size();
            item->LinkIndex = qint32(index);
            // Only neighbouring rows share a path. Rows in A, A\B and A again store three paths,
            // the last a repeat, which spares a lookup.
            if (m_folders.empty() || m_folders.back() != row.folder)
                m_folders.push_back(row.folder);
            // A split drops at least the backslash, so a differing length proves one: "a\b" has 3
            // characters, its title "b" has 1.
            const bool split = row.title.size() != item->Name.size();
            if (split)
                m_splitTitles.emplace(index, row.title);
            m_links.push_back({item, nullptr, quint32(m_folders.size() - 1), false, split});
        });
        m_links.shrink_to_fit();
    }
    m_nextId = m_firstId + LinkId(m_links.size());
    // Ids still waiting belong to the old file. A flush already queued then finds the list empty
    // and emits nothing.
    m_changed.clear();
    setModified(false);
    Q_EMIT sessionReset();
}

void BookmarkSession::clear()
{
    reset(nullptr);
}

LinkId BookmarkSession::idOf(const TBookmark* item) const
{
    // The index alone is not enough: the entry must point back to this very item, or an item of
    // another tree with an index in range would pass for a link here.
    if (!item || item->LinkIndex < 0 || size_t(item->LinkIndex) >= m_links.size() ||
        m_links[size_t(item->LinkIndex)].item != item)
        return -1;
    return m_firstId + item->LinkIndex;
}

BookmarkSession::Entry* BookmarkSession::entry(LinkId id)
{
    // With first id 10 and 4 links, ids 10 to 13 give 0 to 3; 9 gives -1 and 14 gives 4, both
    // refused. The pointer returned holds only until the next reset().
    const LinkId index = id - m_firstId;
    if (index < 0 || index >= LinkId(m_links.size()))
        return nullptr;
    return &m_links[size_t(index)];
}

const BookmarkSession::Entry* BookmarkSession::entry(LinkId id) const
{
    return const_cast<BookmarkSession*>(this)->entry(id);
}

const TBookmark* BookmarkSession::item(LinkId id) const
{
    const Entry* e = entry(id);
    return e ? e->item : nullptr;
}

BookmarkSession::LinkRow BookmarkSession::row(LinkId id) const
{
    LinkRow row;
    const LinkId index = id - m_firstId;
    if (index < 0 || index >= LinkId(m_links.size()))
        return row;
    const Entry& entry = m_links[size_t(index)];
    row.id = id;
    row.item = entry.item;
    row.folder = m_folders[entry.folder];
    row.title = titleOf(entry, size_t(index));
    return row;
}

QString BookmarkSession::folderOf(LinkId id) const
{
    const LinkId index = id - m_firstId;
    return index >= 0 && index < LinkId(m_links.size()) ? m_folders[m_links[size_t(index)].folder]
                                                        : QString();
}

QString BookmarkSession::titleOf(LinkId id) const
{
    const LinkId index = id - m_firstId;
    return index >= 0 && index < LinkId(m_links.size()) ? titleOf(m_links[size_t(index)], size_t(index))
                                                        : QString();
}

void BookmarkSession::remove(const QList<LinkId>& ids)
{
    QList<LinkId> removed;
    removed.reserve(ids.size());
    for (const LinkId id : ids) {
        auto* it = const_cast<TBookmark*>(item(id));
        if (!it || it->Removed)
            continue;
        // Set inside the loop, so an id listed twice is reported once.
        it->Removed = true;
        removed.append(id);
    }
    if (removed.isEmpty())
        return;
    setModified(true);
    Q_EMIT linksRemoved(removed);
}

void BookmarkSession::restore(const QList<LinkId>& ids)
{
    QList<LinkId> restored;
    for (const LinkId id : ids) {
        auto* it = const_cast<TBookmark*>(item(id));
        if (!it || !it->Removed)
            continue;
        it->Removed = false;
        restored.append(id);
    }
    if (!restored.isEmpty())
        Q_EMIT linksRestored(restored);
}

void BookmarkSession::removeFolders(const QList<const TBookmark*>& folders)
{
    QList<const TBookmark*> removed;
    for (const TBookmark* folder : folders) {
        if (!folder || folder->Removed)
            continue;
        // Only the folder's own flag is set; the items inside keep theirs. The pointer is used
        // without a lookup, so it must belong to the current tree.
        const_cast<TBookmark*>(folder)->Removed = true;
        removed.append(folder);
    }
    if (removed.isEmpty())
        return;
    setModified(true);
    Q_EMIT foldersRemoved(removed);
}

void BookmarkSession::restoreFolders(const QList<const TBookmark*>& folders)
{
    QList<const TBookmark*> restored;
    for (const TBookmark* folder : folders) {
        if (!folder || !folder->Removed)
            continue;
        const_cast<TBookmark*>(folder)->Removed = false;
        restored.append(folder);
    }
    if (!restored.isEmpty())
        Q_EMIT foldersRestored(restored);
}

void BookmarkSession::setModified(bool modified)
{
    if (m_modified == modified)
        return;
    m_modified = modified;
    Q_EMIT modifiedChanged(modified);
}

bool BookmarkSession::setUrl(LinkId id, const QString& url)
{
    Entry* e = entry(id);
    if (!e)
        return false;
    // An unchanged URL still counts as success, but neither signals nor marks anything modified.
    if (e->item->URL == url)
        return true;
    e->item->URL = url;
    changed(id);
    setModified(true);
    return true;
}

bool BookmarkSession::isTicked(LinkId id) const
{
    const Entry* e = entry(id);
    return e && e->ticked;
}

void BookmarkSession::setTicked(LinkId id, bool ticked)
{
    Entry* e = entry(id);
    if (!e || e->ticked == ticked)
        return;
    e->ticked = ticked;
    changed(id);
}

QList<LinkId> BookmarkSession::tickedLinks() const
{
    QList<LinkId> ids;
    for (size_t i = 0; i < m_links.size(); ++i) {
        // A removed link keeps its tick for a later restore(), so it has to be filtered out here.
        if (m_links[i].ticked && !m_links[i].item->Removed)
            ids.append(m_firstId + LinkId(i));
    }
    return ids;
}

const CheckNotes* BookmarkSession::checkNotes(LinkId id) const
{
    const Entry* e = entry(id);
    return e ? e->notes.get() : nullptr;
}

void BookmarkSession::setAttemptNote(LinkId id, int attempt, const AttemptNote& note)
{
    Entry* e = entry(id);
    if (!e || attempt < 1 || attempt > 3)
        return;
    if (!e->notes)
        e->notes = std::make_unique<CheckNotes>();
    // Attempts 1 to 3 land in slots 0 to 2. The verdict stays as it was until setVerdict().
    e->notes->attempts[size_t(attempt - 1)] = note;
    changed(id);
}

void BookmarkSession::setVerdict(LinkId id, Verdict verdict, const QString& reason, const QString& deadReason,
                                 const QString& movedTo)
{
    Entry* e = entry(id);
    if (!e)
        return;
    if (!e->notes)
        e->notes = std::make_unique<CheckNotes>();
    // All four fields are overwritten, so an argument left out empties what an earlier verdict
    // stored; the attempts stay.
    e->notes->verdict = verdict;
    e->notes->reason = reason;
    e->notes->deadReason = deadReason;
    e->notes->movedTo = movedTo;
    changed(id);
}

void BookmarkSession::clearCheckNotes()
{
    for (size_t i = 0; i < m_links.size(); ++i) {
        if (m_links[i].notes) {
            m_links[i].notes.reset();
            changed(m_firstId + LinkId(i));
        }
    }
}

void BookmarkSession::clearCheckNotes(const std::vector<LinkId>& ids)
{
    for (const LinkId id : ids) {
        Entry* e = entry(id);
        if (e && e->notes) {
            e->notes.reset();
            changed(id);
        }
    }
}

void BookmarkSession::changed(LinkId id)
{
    // Repeats are kept: three attempt notes and a verdict before one flush list the id four times.
    m_changed.append(id);
    if (m_flushQueued || m_changesHeld)
        return;
    m_flushQueued = true;
    // Runs once control is back in the event loop, so a burst of changes shares one call. With
    // this as context, the call is dropped if the session is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Lowered before the flush, so a change made by a slot of linksChanged can queue the
            // next one.
            m_flushQueued = false;
            flushChanges();
        },
        Qt::QueuedConnection);
}

void BookmarkSession::setChangesHeld(bool held)
{
    // Holding stops new flushes from being queued; one queued earlier still runs.
    m_changesHeld = held;
    if (!held)
        flushChanges();
}

void BookmarkSession::flushChanges()
{
    if (m_changed.isEmpty())
        return;
    QList<LinkId> ids;
    // Emptied before emitting, so changes made by slots gather in a fresh list and not in the one
    // being delivered.
    ids.swap(m_changed);
    Q_EMIT linksChanged(ids);
}
