#include "session/BookmarkSession.h"

#include "bookmarks/TBookMarkParser.h"

BookmarkSession::BookmarkSession(QObject* parent) : QObject(parent) {}

BookmarkSession::~BookmarkSession() = default;

const BookMarkTree& BookmarkSession::items() const
{
    static const BookMarkTree Empty;
    return m_parser ? m_parser->tree() : Empty;
}

void BookmarkSession::reset(std::unique_ptr<TBookMarkParser> parsed)
{
    m_parser = std::move(parsed);
    m_links.clear();
    m_firstId = m_nextId;
    if (m_parser) {
        const BookMarkTree& tree = m_parser->tree();
        tree.forEachItem([](TBookmark* item, int) {
            item->Removed = false;
            item->LinkIndex = -1;
        });
        forEachLinkRow(tree, m_firstId, [this](const LinkRow& row) {
            auto* item = const_cast<TBookmark*>(row.item);
            item->LinkIndex = qint32(m_links.size());
            m_links.push_back({item, row.folder, row.title});
        });
    }
    m_nextId = m_firstId + LinkId(m_links.size());
    setModified(false);
    Q_EMIT sessionReset();
}

void BookmarkSession::clear()
{
    reset(nullptr);
}

LinkId BookmarkSession::idOf(const TBookmark* item) const
{
    if (!item || item->LinkIndex < 0 || size_t(item->LinkIndex) >= m_links.size() ||
        m_links[size_t(item->LinkIndex)].item != item)
        return -1;
    return m_firstId + item->LinkIndex;
}

const TBookmark* BookmarkSession::item(LinkId id) const
{
    const LinkId index = id - m_firstId;
    if (index < 0 || index >= LinkId(m_links.size()))
        return nullptr;
    return m_links[size_t(index)].item;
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
    row.folder = entry.folder;
    row.title = entry.title;
    return row;
}

QString BookmarkSession::folderOf(LinkId id) const
{
    const LinkId index = id - m_firstId;
    return index >= 0 && index < LinkId(m_links.size()) ? m_links[size_t(index)].folder : QString();
}

QString BookmarkSession::titleOf(LinkId id) const
{
    const LinkId index = id - m_firstId;
    return index >= 0 && index < LinkId(m_links.size()) ? m_links[size_t(index)].title : QString();
}

void BookmarkSession::remove(const QList<LinkId>& ids)
{
    QList<LinkId> removed;
    removed.reserve(ids.size());
    for (const LinkId id : ids) {
        auto* it = const_cast<TBookmark*>(item(id));
        if (!it || it->Removed)
            continue;
        it->Removed = true;
        removed.append(id);
    }
    if (removed.isEmpty())
        return;
    setModified(true);
    Q_EMIT linksRemoved(removed);
}

void BookmarkSession::setModified(bool modified)
{
    if (m_modified == modified)
        return;
    m_modified = modified;
    Q_EMIT modifiedChanged(modified);
}
