#pragma once

#include "bookmarks/BookMarkTree.h"

#include <QString>
#include <QStringList>

// One line per item in tree order, two spaces of indent per level:
//   F Title +folded {description} @add/modified/visited
//   U Title <url> ...
//   S ----- seperator -----
// Optional parts appear only when the field is set. With attributes, the dates are replaced by
// every attribute in order: [HREF="url" ADD_DATE="1" FOLDED].
inline QString dumpTree(const BookMarkTree& tree, bool withAttributes = false)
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
        if (withAttributes) {
            QStringList attributes;
            item->Attributes.forEach(item->URL, [&](const BookmarkAttributes::Attribute& a) {
                attributes << (a.HasValue ? QStringLiteral("%1=\"%2\"").arg(a.Name, a.Value) : a.Name);
            });
            if (!attributes.isEmpty())
                line += QStringLiteral(" [%1]").arg(attributes.join(QLatin1Char(' ')));
        } else if (!item->AddDate().isEmpty() || !item->LastModified().isEmpty() ||
                   !item->LastVisited().isEmpty()) {
            line +=
                QStringLiteral(" @%1/%2/%3").arg(item->AddDate(), item->LastModified(), item->LastVisited());
        }
        lines << line;
    });
    return lines.join(QLatin1Char('\n'));
}
