#include "export/DeadLinkRecord.h"

#include <memory>

BookmarkWriter::Keep DeadLinkRecord::keep(const BookmarkSession& session, const QSet<LinkId>& more) const
{
    // The recorded items and the folders around them; each chain is climbed only until it meets
    // one that is known already.
    auto members = std::make_shared<QSet<const TBookmark*>>();
    const BookMarkTree& items = session.items();
    const auto addWithFolders = [&](LinkId id) {
        const TBookmark* item = session.item(id);
        if (!item || members->contains(item))
            return;
        members->insert(item);
        for (const TBookmark* up = items.parent(item); up && !members->contains(up); up = items.parent(up))
            members->insert(up);
    };
    for (auto it = m_removed.cbegin(); it != m_removed.cend(); ++it)
        addWithFolders(it.key());
    for (const LinkId id : more)
        addWithFolders(id);
    return [members](const TBookmark& item) { return members->contains(&item); };
}
