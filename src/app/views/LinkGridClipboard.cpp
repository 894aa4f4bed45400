// The link grid's clipboard: copying, cutting and pasting ranges of cells as tab-separated text.

#include "views/LinkGridModel.h"

#include <algorithm>

namespace {

bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// A quote closes a quoted piece only in front of one of these characters or at the end of the
// text.
bool isPieceEnd(QChar c)
{
    return c == QLatin1Char('\t') || isLineEnd(c);
}

// Splits clipboard text into lines of tab-separated pieces; see pasteText() in the header.
std::vector<QStringList> splitClipboardText(const QString& text)
{
    std::vector<QStringList> lines;
    const int n = text.size();
    if (n == 0)
        return lines;
    QStringList pieces;
    int pos = 0;
    for (;;) {
        QString piece;
        bool quoted = false;
        // A line may end in a tab: its last piece is then empty and starts at the end of the text.
        if (pos < n && text[pos] == QLatin1Char('"')) {
            // Quotes inside the piece are not doubled, so the scan passes over any quote that is
            // not followed by a tab, a line end or the end of the text: in "a"b, CR, c" the second
            // quote is content and the last one closes.
            int close = pos + 1;
            while (close < n &&
                   !(text[close] == QLatin1Char('"') && (close + 1 == n || isPieceEnd(text[close + 1]))))
                ++close;
            if (close < n) {
                const QString inner = text.mid(pos + 1, close - pos - 1);
                // The quotes are dropped only when they protect a line break. A one-line piece
                // such as "a" is read again below as plain text and keeps its quotes.
                if (inner.contains(QLatin1Char('\r')) || inner.contains(QLatin1Char('\n'))) {
                    piece = inner;
                    pos = close + 1;
                    quoted = true;
                }
            }
        }
        if (!quoted) {
            int end = pos;
            while (end < n && !isPieceEnd(text[end]))
                ++end;
            piece = text.mid(pos, end - pos);
            pos = end;
        }
        pieces.append(piece);
        if (pos == n) {
            lines.push_back(pieces);
            break;
        }
        if (text[pos] == QLatin1Char('\t')) {
            ++pos;
            continue;
        }
        lines.push_back(pieces);
        pieces.clear();
        // CR LF counts as one line end; taken separately, the pair would add an empty line.
        if (text[pos] == QLatin1Char('\r') && pos + 1 < n && text[pos + 1] == QLatin1Char('\n'))
            ++pos;
        ++pos;
        // A line end that closes the text starts no further line: a, CR LF gives one line, while
        // a, CR LF, CR LF gives two, the second with a single empty piece.
        if (pos == n)
            break;
    }
    return lines;
}

} // namespace

// Puts the corners in order and cuts the range, in place, to the cells from row and column first
// onwards. With first = 1, columns 3 to 0 become 1 to 3. Returns false when nothing is left.
bool LinkGridModel::clipRange(int first, int* left, int* top, int* right, int* bottom) const
{
    if (*left > *right)
        std::swap(*left, *right);
    if (*top > *bottom)
        std::swap(*top, *bottom);
    *left = std::max(*left, first);
    *top = std::max(*top, first);
    *right = std::min(*right, ColumnCount - 1);
    *bottom = std::min(*bottom, gridRowCount() - 1);
    return *left <= *right && *top <= *bottom;
}

QString LinkGridModel::copyRange(int left, int top, int right, int bottom) const
{
    if (!clipRange(0, &left, &top, &right, &bottom))
        return QString();
    // Rows hidden by the filter are left out of the copy.
    const std::vector<int> rows = shownRowsIn(top, bottom);
    // A single row gets no line end, so one cell copies as its bare text; with several rows each
    // one ends in CR LF, the last included.
    const bool lineEnds = rows.size() > 1;
    QString out;
    for (const int row : rows) {
        for (int col = left; col <= right; ++col) {
            if (col > left)
                out += QLatin1Char('\t');
            const QString t = cell(col, row);
            if (t.contains(QLatin1Char('\r')))
                out += QLatin1Char('"') + t + QLatin1Char('"');
            else
                out += t;
        }
        if (lineEnds)
            out += QLatin1String("\r\n");
    }
    return out;
}

void LinkGridModel::cutRange(int left, int top, int right, int bottom)
{
    // Cut never empties the header row or the fixed column.
    if (!clipRange(1, &left, &top, &right, &bottom))
        return;
    // Hidden rows inside the range keep their text.
    for (const int row : shownRowsIn(top, bottom)) {
        Row& r = at(row);
        for (int col = left; col <= right; ++col)
            writeText(r, col, QString());
    }
    rangeChanged(left, top, right, bottom);
}

void LinkGridModel::pasteText(int left, int top, const QString& text)
{
    const std::vector<QStringList> lines = splitClipboardText(text);
    const int lastRow = gridRowCount() - 1;
    // The bounds start inside out, so the first cell written sets all four.
    int minCol = ColumnCount, maxCol = -1, minRow = lastRow + 1, maxRow = 0;
    // Lines that fall above the first data row are dropped; the others go into the rows shown
    // from there on.
    int shownIndex = shownFrom(std::max(top, 1));
    for (size_t li = 0; li < lines.size(); ++li) {
        if (top + int(li) < 1)
            continue;
        // With rows 2, 5 and 9 shown, a paste at row 5 fills 5 and 9; a third line gets -1 and
        // ends the paste.
        const int row = gridRowOf(shownIndex++);
        if (row < 0)
            break;
        const QStringList& pieces = lines[li];
        for (int pi = 0; pi < pieces.size(); ++pi) {
            const int col = left + pi;
            if (col >= ColumnCount)
                break;
            // Pieces that fall left of column 1 are dropped, not shifted: with left = 0 the second
            // piece goes to column 1.
            if (col < 1)
                continue;
            writeText(at(row), col, pieces[pi]);
            minCol = std::min(minCol, col);
            maxCol = std::max(maxCol, col);
            minRow = std::min(minRow, row);
            maxRow = std::max(maxRow, row);
        }
    }
    rangeChanged(minCol, minRow, maxCol, maxRow);
}
