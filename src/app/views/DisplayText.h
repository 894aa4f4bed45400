#pragma once

#include <QChar>
#include <QString>

// What the views are handed to show of a cell's or a node's text. A view lays out and paints
// the whole text of every cell it draws, and sizes columns from it: a title of a megabyte
// costs seconds per repaint. The models keep the text whole and hand out at most
// DisplayTextLimit characters, the last of them "…" when the text was cut.
namespace DisplayText {

constexpr qsizetype Limit = 2000;

inline QString cut(const QString& text)
{
    if (text.size() <= Limit)
        return text;
    qsizetype keep = Limit - 1;
    // Half a surrogate pair would draw as a box.
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

} // namespace DisplayText
