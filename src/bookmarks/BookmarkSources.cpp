#include "bookmarks/BookmarkSources.h"

#include "bookmarks/ChromiumBookmarks.h"
#include "bookmarks/FirefoxPlaces.h"
#include "bookmarks/TBookMarkParser.h"

#include <QFile>

BookmarkSourceKind bookmarkSourceKind(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return BookmarkSourceKind::Html; // the HTML reader says why it cannot be read
    const QByteArray head = file.read(4096);
    if (FirefoxPlaces::looksLike(head))
        return BookmarkSourceKind::FirefoxPlaces;
    if (ChromiumBookmarks::looksLike(head))
        return BookmarkSourceKind::ChromiumBookmarks;
    return BookmarkSourceKind::Html;
}

void readBookmarkSource(TBookMarkParser& parser, const QString& path)
{
    switch (bookmarkSourceKind(path)) {
    case BookmarkSourceKind::FirefoxPlaces:
        FirefoxPlaces::read(parser.mutableTree(), path);
        return;
    case BookmarkSourceKind::ChromiumBookmarks:
        ChromiumBookmarks::read(parser.mutableTree(), path);
        return;
    case BookmarkSourceKind::Html:
        break;
    }
    parser.ParseBookMarkFile(path);
}
