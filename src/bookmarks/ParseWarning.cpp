/*
 * Turns a parser warning into one translated sentence, chosen by its kind and filled with the
 * numbers that kind carries.
 */
#include "bookmarks/ParseWarning.h"

#include <QCoreApplication>

QString ParseWarning::message() const
{
    switch (kind) {
    case Kind::CutOffTag:
        return QCoreApplication::translate(
                   "ParseWarning", "文件在第 %1 行第 %2 列开始的标记中结束，可能被截断了，最后的书签可能缺失")
            .arg(line)
            .arg(column);
    case Kind::CutOffAttributeValue:
        return QCoreApplication::translate(
                   "ParseWarning",
                   "文件在第 %1 行第 %2 列开始的标记的属性值中结束，可能被截断了，最后的书签可能缺失")
            .arg(line)
            .arg(column);
    case Kind::CutOffComment:
        return QCoreApplication::translate(
                   "ParseWarning", "文件在第 %1 行第 %2 列开始的注释中结束，可能被截断了，后面的书签可能缺失")
            .arg(line)
            .arg(column);
    case Kind::CutOffTitle:
        return QCoreApplication::translate(
                   "ParseWarning",
                   "文件在第 %1 行第 %2 列开始的书签的标题中结束，可能被截断了，这个标题可能不完整")
            .arg(line)
            .arg(column);
    case Kind::InvalidBytes:
        return QCoreApplication::translate("ParseWarning",
                                           "文件中有 %1 个字节不符合它声明的字符集，已被替换为“�”")
            .arg(count);
    case Kind::NoBookmarks:
        return QCoreApplication::translate(
            "ParseWarning", "文件中没有任何书签（链接或文件夹），它可能不是浏览器导出的书签文件");
    }
    // Reached only by a value outside the enumeration, since every kind above returns.
    return QString();
}
