#pragma once

#include <QString>

class TBookMarkParser;

// Reads one source of bookmarks into parser's tree: a Netscape bookmark file. Throws
// BookmarkFileError, and leaves the tree empty, when the source cannot be read whole.
void readBookmarkSource(TBookMarkParser& parser, const QString& path);
