#pragma once

#include <QByteArray>
#include <QString>

class BookMarkTree;

// The places.sqlite of a Firefox profile: its bookmarks, keywords and tags.
namespace FirefoxPlaces {

// Whether the first bytes of a file are those of an SQLite database.
bool looksLike(const QByteArray& head);

// Reads the store at path into tree (emptied first) as Firefox's HTML export lays it out: the
// bookmarks menu's items at the top level, then the bookmarks toolbar (PERSONAL_TOOLBAR_FOLDER),
// the other bookmarks (UNFILED_BOOKMARKS_FOLDER) and the mobile bookmarks as folders when they
// hold anything; separators, dates in Unix seconds (ADD_DATE, LAST_MODIFIED), keywords
// (SHORTCUTURL, POST_DATA), tags (TAGS) and, in stores old enough to keep them, descriptions.
// The store is never written nor locked. One in use by a running Firefox (its write-ahead log
// beside it) is read from a copy of both, so that it reads with its newest bookmarks. Throws
// BookmarkFileError, leaving the tree empty, when the file cannot be copied or is not such a store.
void read(BookMarkTree& tree, const QString& path);

} // namespace FirefoxPlaces
