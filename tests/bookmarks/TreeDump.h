#pragma once

#include "bookmarks/BookMarkTree.h"

#include <QString>
#include <QStringList>

// One line per item in tree order, two spaces of indent per level:
//   F Title +folded {description} @add/modified/visited
//   U Title <url> ...
//   S ----- seperator -----
// Optional parts appear only when the field is set.
inline QString dumpTree(const BookMarkTree& tree)
{
    QStringList lines;
    tree.forEachItem([&](const TBookmark* item, int level) {
        static const char kinds[] = {'?', 'F', 'U', 'S'};
        QString line = QString(level * 2, QLatin1Char(' ')) + QLatin1Char(kinds[item->BookMarkType & 3]);
        line += QLatin1Char(' ') + item->Name;
        if (!item->URL.isEmpty())
            line += QStringLiteral(" <%1>").arg(item->URL);
        if (item->Folded)
            line += QStringLiteral(" +folded");
        if (!item->Description.isEmpty())
            line += QStringLiteral(" {%1}").arg(item->Description);
        if (!item->AddDate.isEmpty() || !item->LastModified.isEmpty() || !item->LastVisited.isEmpty())
            line += QStringLiteral(" @%1/%2/%3").arg(item->AddDate, item->LastModified, item->LastVisited);
        lines << line;
    });
    return lines.join(QLatin1Char('\n'));
}
