#pragma once

#include "bookmarks/TBookMarkParser.h"
#include "session/BookmarkSession.h"

#include <QBuffer>
#include <QByteArray>

#include <memory>

// Fills session with the bookmark file given as text, as an import would.
inline void loadSessionFromHtml(BookmarkSession& session, const QByteArray& html)
{
    auto parser = std::make_unique<TBookMarkParser>();
    QBuffer buffer;
    buffer.setData(html);
    buffer.open(QIODevice::ReadOnly);
    parser->ParseBookMarkDevice(buffer);
    session.reset(std::move(parser));
}
