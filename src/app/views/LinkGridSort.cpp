// Sorting the grid by a column: the rows are reordered and nothing else, so that every row keeps
// its link, its box and what was written into it.

#include "views/LinkGridModel.h"

#include <QCollator>

#include <algorithm>
#include <cmath>
#include <optional>

bool LinkGridModel::sortByColumn(int col, Qt::SortOrder order)
{
    if (col < 0 || col >= ColumnCount || gridRowCount() <= 2)
        return false;
    closeGap();

    enum Kind : quint8
    {
        Number,
        Text,
        Empty
    };
    // Text compares as people read it in the interface's language: letters without regard to
    // case, Chinese by its reading, and numbers inside the text by their value ("第2章" before
    // "第10章"). Each cell's key is made once, so that comparing is a plain comparison of keys.
    QCollator collator(m_sortLocale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    struct Key
    {
        Kind kind;
        double number;
        std::optional<QCollatorSortKey> text;
    };
    const size_t n = m_rows.size();
    std::vector<Key> keys(n);
    for (size_t i = 0; i < n; ++i) {
        const QString t = cellOf(m_rows[i], col);
        Key& k = keys[i];
        k.number = 0;
        if (t.isEmpty()) {
            k.kind = Empty;
            continue;
        }
        bool ok = false;
        const double v = t.toDouble(&ok);
        k.kind = ok && std::isfinite(v) ? Number : Text;
        k.number = v;
        if (k.kind == Text)
            k.text.emplace(collator.sortKey(t));
    }
    const bool ascending = order == Qt::AscendingOrder;
    auto ascendingLess = [](const Key& a, const Key& b) {
        if (a.kind != b.kind)
            return a.kind < b.kind;
        if (a.kind == Number)
            return a.number < b.number;
        return a.text->compare(*b.text) < 0;
    };
    std::vector<int> perm(n);
    for (size_t i = 0; i < n; ++i)
        perm[i] = int(i);
    std::stable_sort(perm.begin(), perm.end(), [&](int ia, int ib) {
        const Key& a = keys[size_t(ia)];
        const Key& b = keys[size_t(ib)];
        if (a.kind == Empty || b.kind == Empty)
            return a.kind != Empty && b.kind == Empty;
        return ascending ? ascendingLess(a, b) : ascendingLess(b, a);
    });

    const bool signal = m_updateDepth == 0;
    if (signal)
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Where each grid row goes.
    std::vector<int> newGrid(n);
    for (size_t i = 0; i < n; ++i)
        newGrid[size_t(perm[i])] = int(i) + 1;
    const QModelIndexList from = signal ? persistentIndexList() : QModelIndexList();
    std::vector<int> fromRows;
    for (const QModelIndex& i : from)
        fromRows.push_back(gridRowOf(i.row()));
    std::vector<Row> sorted;
    sorted.reserve(n);
    for (int i : perm)
        sorted.push_back(std::move(m_rows[size_t(i)]));
    m_rows.swap(sorted);
    m_gapBegin = m_gapEnd = m_rows.size();
    m_idIndexValid = false;
    remapShown(newGrid);
    if (signal) {
        QModelIndexList to;
        to.reserve(from.size());
        for (qsizetype k = 0; k < from.size(); ++k) {
            const int row = fromRows[size_t(k)];
            const int modelRow = row > 0 ? modelRowOf(newGrid[size_t(row - 1)]) : -1;
            to.append(modelRow >= 0 ? index(modelRow, from[k].column()) : QModelIndex());
        }
        changePersistentIndexList(from, to);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    } else {
        m_dirty = true;
    }
    return true;
}

bool LinkGridModel::headerClicked(int col)
{
    Qt::SortOrder order = Qt::AscendingOrder;
    if (col == m_lastSortColumn && m_lastSortOrder == Qt::AscendingOrder)
        order = Qt::DescendingOrder;
    if (!sortByColumn(col, order))
        return false;
    m_lastSortColumn = col;
    m_lastSortOrder = order;
    return true;
}
