#pragma once

#include "session/BookmarkSession.h"

#include <QList>
#include <QString>

class TDataModule1;

// Links that the last check found moved for good, and giving them the URLs they moved to.
namespace MovedLinks {

// A link's URL as it stands and the one it moved to.
struct Change
{
    LinkId id = -1;
    QString from;
    QString to;
};

// Every link that has not left and still holds the URL its last check found moved, in the file's
// order.
QList<Change> found(const BookmarkSession& session);

// Gives every link of changes its new URL, or with back its old one again: the store's rows
// first, whole or not at all (a store that cannot take the change leaves the links as they
// are), then the session's items, whose other attributes stay. store may be null.
void apply(BookmarkSession& session, TDataModule1* store, const QList<Change>& changes, bool back = false);

} // namespace MovedLinks
