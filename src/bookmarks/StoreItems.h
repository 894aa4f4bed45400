#pragma once

#include "bookmarks/BookMarkTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <charconv>

// What the readers of the browsers' own stores share: items made the way the browser's HTML
// export writes them, so that the tree read from a store is the tree its export gives.
namespace StoreItems {

// The title a separator gets from the HTML parser.
inline QString separatorName()
{
    return QStringLiteral("----- seperator -----");
}

// The path as messages show it.
inline QString shownPath(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// A date attribute in Unix seconds, as the exports write them; nothing for an unknown date.
inline void appendDate(BookmarkAttributes& attributes, const char* name, qint64 unixSeconds)
{
    if (unixSeconds <= 0)
        return;
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, unixSeconds);
    attributes.append(QByteArrayView(name), QByteArrayView(digits, end.ptr - digits));
}

// The store could be opened but not read as the kind of store it looked like: the message
// names the file and what is wrong with it.
inline QString damaged(const QString& path, const QString& what)
{
    return QCoreApplication::translate("StoreItems", "无法读取浏览器书签“%1”：%2").arg(shownPath(path), what);
}

} // namespace StoreItems
