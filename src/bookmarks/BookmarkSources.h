#pragma once

#include <QString>

class TBookMarkParser;

// The kinds of source a bookmark file can be, told apart by content, not by name.
enum class BookmarkSourceKind
{
    Html,              // a Netscape bookmark file, and anything that is none of the others
    FirefoxPlaces,     // an SQLite database: a Firefox profile's places.sqlite
    ChromiumBookmarks, // JSON with "roots": the Bookmarks file of a Chromium-family profile
};

BookmarkSourceKind bookmarkSourceKind(const QString& path);

// Reads one source of bookmarks into parser's tree: a Netscape bookmark file, a Firefox
// places.sqlite or a Chromium-family Bookmarks file, whichever its content is. A browser's store
// gives the tree that the browser's own HTML export of it would. Throws BookmarkFileError, and
// leaves the tree empty, when the source cannot be read whole.
void readBookmarkSource(TBookMarkParser& parser, const QString& path);
