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
        tree.forEachItem([&](TBookmark* item, int) {
            item->Removed = false;
            if (tree.hasChildren(item)) {
                item->LinkIndex = -1;
                return;
            }
            item->LinkIndex = qint32(m_links.size());
            m_links.push_back(item);
        });
    }
    m_nextId = m_firstId + LinkId(m_links.size());
    Q_EMIT sessionReset();
}

void BookmarkSession::clear()
{
    reset(nullptr);
}

LinkId BookmarkSession::idOf(const TBookmark* item) const
{
    if (!item || item->LinkIndex < 0 || size_t(item->LinkIndex) >= m_links.size() ||
        m_links[size_t(item->LinkIndex)] != item)
        return -1;
    return m_firstId + item->LinkIndex;
}

const TBookmark* BookmarkSession::item(LinkId id) const
{
    const LinkId index = id - m_firstId;
    if (index < 0 || index >= LinkId(m_links.size()))
        return nullptr;
    return m_links[size_t(index)];
}

BookmarkSession::LinkRow BookmarkSession::row(LinkId id) const
{
    LinkRow row;
    const TBookmark* wanted = item(id);
    if (!wanted)
        return row;
    const BookMarkTree& tree = items();
    QStringList folders;
    for (const TBookmark* up = tree.parent(wanted); up; up = tree.parent(up))
        folders.prepend(up->Name);
    QString path = folders.join(QLatin1Char('\\'));
    const qsizetype at = wanted->Name.lastIndexOf(QLatin1Char('\\'));
    if (at >= 0) {
        path = path.isEmpty() ? wanted->Name.left(at) : path + QLatin1Char('\\') + wanted->Name.left(at);
        row.title = wanted->Name.mid(at + 1);
    } else {
        row.title = wanted->Name;
    }
    row.id = id;
    row.item = wanted;
    row.folder = path;
    return row;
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
    if (!removed.isEmpty())
        Q_EMIT linksRemoved(removed);
}
