#pragma once

#include <QByteArray>
#include <QString>

class BookMarkTree;

// The `Bookmarks` file of a Chrome, Chromium, Edge, Brave, Vivaldi or Opera profile: JSON with a
// "roots" object holding the bookmarks bar, the other bookmarks and the mobile ones.
namespace ChromiumBookmarks {

// Whether the first bytes of a file look like such a file: a JSON object with "roots" near its
// beginning (the browsers write the keys in order, "checksum" and "roots" first).
bool looksLike(const QByteArray& head);

// Reads the file at path into tree (emptied first) as the browser's HTML export lays it out:
// the bookmarks bar as a folder marked PERSONAL_TOOLBAR_FOLDER, the other bookmarks at the top
// level after it, the mobile bookmarks as a folder when there are any. Dates go to ADD_DATE and
// LAST_MODIFIED in Unix seconds; Vivaldi's nicknames and descriptions come along as SHORTCUTURL
// and the description. Throws BookmarkFileError, leaving the tree empty, when the file cannot be
// read or is not such a file.
void read(BookMarkTree& tree, const QString& path);

} // namespace ChromiumBookmarks
