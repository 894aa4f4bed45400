#pragma once

#include "bookmarks/TBookMarkParser.h"
#include "session/BookmarkSession.h"

#include <QBuffer>
#include <QByteArray>
#include <QStringList>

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

// Fills session with one link per URL, titled "link N", in one folder-less list.
inline void loadSessionWithUrls(BookmarkSession& session, const QStringList& urls)
{
    QByteArray html = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
    for (qsizetype i = 0; i < urls.size(); ++i) {
        QString url = urls[i];
        url.replace(QLatin1String("&"), QLatin1String("&amp;"))
            .replace(QLatin1String("\""), QLatin1String("&quot;"));
        html += "<DT><A HREF=\"" + url.toUtf8() + "\">link " + QByteArray::number(i + 1) + "</A>\n";
    }
    html += "</DL><p>\n";
    loadSessionFromHtml(session, html);
}
