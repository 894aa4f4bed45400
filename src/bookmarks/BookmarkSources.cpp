#include "bookmarks/BookmarkSources.h"

#include "bookmarks/TBookMarkParser.h"

void readBookmarkSource(TBookMarkParser& parser, const QString& path)
{
    parser.ParseBookMarkFile(path);
}
