/*
 * Keeps the grid's rows in a vector with a movable gap and serves them to Qt views as a table.
 * Writers address rows by grid row; rowPtr() and at() turn that into a slot, and modelRowOf(),
 * gridRowOf() and shownFrom() translate to the Qt rows a filter leaves. Reads go through cellOf(),
 * colorOf() and tickedOf(), which put a row's own cells before its link's. Changes are signalled
 * at once, or between beginUpdate() and endUpdate() noted in m_dirty and reported as one reset.
 * Code that adds or drops rows must keep the gap, m_shown and the id index in step.
 */
#include "views/LinkGridModel.h"

#include "views/DisplayText.h"

#include <QCollator>
#include <QColor>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>

namespace {

Qt::Alignment columnAlignment(int col)
{
    if (col == 1 || col == 5 || col == 6)
        return Qt::AlignCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

} // namespace

LinkGridModel::LinkGridModel(QObject* parent) : QAbstractTableModel(parent)
{
    // tr() runs once here, so the titles keep the language in force at construction until
    // setCell() writes row 0.
    const std::array<QString, ColumnCount> header = {QString(),  tr("选择"),  tr("文件夹"), tr("名称"),
                                                     tr("网址"), tr("检测1"), tr("检测2"),  tr("检测3")};
    for (int col = 0; col < ColumnCount; ++col)
        writeText(m_header, col, header[size_t(col)]);
    m_rows.resize(InitialRowCount - 1);
    m_gapBegin = m_gapEnd = m_rows.size();
}

// Disconnects from the session while the members its signals work on still exist.
LinkGridModel::~LinkGridModel()
{
    setSession(nullptr);
}

// --- row storage ---

LinkGridModel::Row& LinkGridModel::at(int gridRow)
{
    // Example: with the gap at slots 3 and 4, grid row 3 is slot 2 and grid row 4 is slot 5.
    // Nothing is checked here, and row 0 would wrap around to a huge index, so callers pass rows
    // from 1 to dataCount().
    const size_t r = size_t(gridRow - 1);
    return m_rows[r < m_gapBegin ? r : r + (m_gapEnd - m_gapBegin)];
}

const LinkGridModel::Row& LinkGridModel::at(int gridRow) const
{
    const size_t r = size_t(gridRow - 1);
    return m_rows[r < m_gapBegin ? r : r + (m_gapEnd - m_gapBegin)];
}

LinkGridModel::Row* LinkGridModel::rowPtr(int gridRow)
{
    if (gridRow < 1 || gridRow > dataCount())
        return nullptr;
    return &at(gridRow);
}

const LinkGridModel::Row* LinkGridModel::rowPtr(int gridRow) const
{
    if (gridRow < 1 || gridRow > dataCount())
        return nullptr;
    return &at(gridRow);
}

// Moves the gap so that it starts before data row index pos (0-based); costs one row move per row
// passed over.
void LinkGridModel::moveGapTo(size_t pos)
{
    const size_t gap = m_gapEnd - m_gapBegin;
    if (gap == 0) {
        m_gapBegin = m_gapEnd = pos;
        return;
    }
    if (pos < m_gapBegin) {
        // Goes from the back, so that no row is overwritten before it has moved. With the gap at
        // slots 5 and 6 and pos 3, slot 4 moves to 6 and then slot 3 to 5. The slots left behind
        // keep their old ids, so a loop over m_rows that looks at ids needs closeGap() first.
        for (size_t i = m_gapBegin; i-- > pos;)
            m_rows[i + gap] = std::move(m_rows[i]);
    } else {
        for (size_t i = m_gapBegin; i < pos; ++i)
            m_rows[i] = std::move(m_rows[i + gap]);
    }
    m_gapBegin = pos;
    m_gapEnd = pos + gap;
}

// Walks the gap to the end and cuts it off, so that push_back() and resize() on m_rows act right
// behind the last data row. A Row pointer taken before may point to another row afterwards.
void LinkGridModel::closeGap()
{
    if (m_gapEnd == m_gapBegin && m_gapEnd == m_rows.size())
        return;
    moveGapTo(size_t(dataCount()));
    m_rows.resize(m_gapBegin);
    m_gapEnd = m_gapBegin;
}

// --- change reporting ---

void LinkGridModel::cellChanged(int col, int row, int role)
{
    if (m_updateDepth > 0) {
        m_dirty = true;
        return;
    }
    if (row == 0) {
        Q_EMIT headerDataChanged(Qt::Horizontal, col, col);
        return;
    }
    const int modelRow = modelRowOf(row);
    if (modelRow < 0)
        return;
    const QModelIndex i = index(modelRow, col);
    Q_EMIT dataChanged(i, i, {role});
}

void LinkGridModel::rangeChanged(int left, int top, int right, int bottom)
{
    if (left > right || top > bottom)
        return;
    if (m_updateDepth > 0) {
        m_dirty = true;
        return;
    }
    if (top == 0) {
        Q_EMIT headerDataChanged(Qt::Horizontal, left, right);
        top = 1;
    }
    // Narrows the range to shown rows. With grid rows 2, 5 and 9 shown, 3 to 8 gives first 1 and
    // last 1; 6 to 8 gives first 2 and last 1, so nothing is emitted.
    const int first = shownFrom(top);
    const int last = shownFrom(bottom + 1) - 1;
    if (first <= last)
        Q_EMIT dataChanged(index(first, left), index(last, right));
}

// Emits nothing itself; outside an update the caller has to tell the view.
void LinkGridModel::structureChanged()
{
    m_idIndexValid = false;
    if (m_updateDepth > 0)
        m_dirty = true;
}

void LinkGridModel::beginUpdate()
{
    ++m_updateDepth;
}

void LinkGridModel::endUpdate()
{
    // A call without a matching beginUpdate() is ignored, as the depth must not fall below zero.
    if (m_updateDepth == 0 || --m_updateDepth > 0)
        return;
    if (m_dirty) {
        m_dirty = false;
        beginResetModel();
        endResetModel();
    }
}

// --- grid API ---

int LinkGridModel::gridRowCount() const
{
    return dataCount() + 1;
}

void LinkGridModel::setGridRowCount(int n)
{
    n = std::max(n, 1);
    const int old = gridRowCount();
    if (n == old)
        return;
    const bool signal = m_updateDepth == 0;
    closeGap();
    if (n > old) {
        // New rows are alike: empty, without a link; under a filter all of them show or none.
        const bool shown = !m_filtered || matches(Row());
        // Taken before m_rows grows, while rowCount() still gives the old count. Going from 3 to 5
        // grid rows without a filter announces Qt rows 2 and 3. The id index stays valid, since
        // new rows carry no id.
        const int first = rowCount();
        const int last = first + (n - old) - 1;
        if (signal && shown)
            beginInsertRows(QModelIndex(), first, last);
        m_rows.resize(size_t(n - 1));
        m_gapBegin = m_gapEnd = m_rows.size();
        if (m_filtered && shown) {
            for (int row = old; row < n; ++row)
                m_shown.push_back(row);
        }
        if (signal && shown)
            endInsertRows();
        else if (!signal)
            m_dirty = true;
    } else {
        // The first Qt row to go, found before m_shown is cut. With grid rows 1, 4 and 6 shown and
        // n = 5 it is 2, so only row 6 leaves the view.
        const int first = shownFrom(n);
        const int last = rowCount() - 1;
        if (signal && first <= last)
            beginRemoveRows(QModelIndex(), first, last);
        m_rows.resize(size_t(n - 1));
        m_gapBegin = m_gapEnd = m_rows.size();
        if (m_filtered)
            m_shown.resize(size_t(first));
        m_idIndexValid = false;
        if (signal && first <= last)
            endRemoveRows();
        else if (!signal)
            m_dirty = true;
    }
}

QString LinkGridModel::cell(int col, int row) const
{
    if (col < 0 || col >= ColumnCount)
        return QString();
    if (row == 0)
        return cellOf(m_header, col);
    const Row* r = rowPtr(row);
    return r ? cellOf(*r, col) : QString();
}

// Writes into the row's own cells, not into the session. An empty text counts as written too and
// hides the link's text.
void LinkGridModel::setCell(int col, int row, const QString& text)
{
    if (col < 0 || col >= ColumnCount)
        return;
    Row* r = row == 0 ? &m_header : rowPtr(row);
    if (!r)
        return;
    writeText(*r, col, text);
    cellChanged(col, row, Qt::DisplayRole);
}

bool LinkGridModel::hasCheckBox(int row) const
{
    const Row* r = rowPtr(row);
    return r && r->box != Box::None;
}

bool LinkGridModel::isChecked(int row) const
{
    const Row* r = rowPtr(row);
    return r && tickedOf(*r);
}

void LinkGridModel::setCheckBox(int row, bool checked)
{
    Row* r = rowPtr(row);
    if (!r)
        return;
    // Compares with the tick as shown, since for a row with a link the session's tick counts and
    // not the one in r->box.
    if (r->box != Box::None && tickedOf(*r) == checked)
        return;
    r->box = checked ? Box::Ticked : Box::Unticked;
    if (linkOf(*r))
        m_session->setTicked(r->id, checked);
    cellChanged(1, row, Qt::CheckStateRole);
}

void LinkGridModel::removeCheckBox(int row)
{
    Row* r = rowPtr(row);
    if (!r || r->box == Box::None)
        return;
    r->box = Box::None;
    // A row without a box is never taken for a ticked one, here or in the session.
    if (linkOf(*r))
        m_session->setTicked(r->id, false);
    cellChanged(1, row, Qt::CheckStateRole);
}

uint LinkGridModel::fontColor(int col, int row) const
{
    if (col < 0 || col >= ColumnCount)
        return 0;
    const Row* r = row == 0 ? &m_header : rowPtr(row);
    return r ? colorOf(*r, col) : 0;
}

void LinkGridModel::setFontColor(int col, int row, uint gridColor)
{
    if (col < 0 || col >= ColumnCount)
        return;
    Row* r = row == 0 ? &m_header : rowPtr(row);
    if (!r || colorOf(*r, col) == gridColor)
        return;
    Cells& cells = own(*r);
    cells.color[size_t(col)] = gridColor;
    cells.colorSet |= quint8(1u << col);
    cellChanged(col, row, Qt::ForegroundRole);
}

qint64 LinkGridModel::rowId(int row) const
{
    const Row* r = rowPtr(row);
    return r ? r->id : -1;
}

void LinkGridModel::setRowId(int row, qint64 id)
{
    Row* r = rowPtr(row);
    if (!r || r->id == id)
        return;
    r->id = id;
    m_idIndexValid = false;
    cellChanged(0, row, RowIdRole);
}

int LinkGridModel::rowOfId(qint64 id) const
{
    if (id < 0)
        return -1;
    if (!m_idIndexValid) {
        m_idIndex.clear();
        const int n = dataCount();
        // emplace() leaves an id that is already there alone, so of rows 3 and 9 with the same id
        // row 3 wins. Rows without an id are left out.
        for (int row = 1; row <= n; ++row) {
            const qint64 rid = at(row).id;
            if (rid >= 0)
                m_idIndex.emplace(rid, row);
        }
        m_idIndexValid = true;
    }
    const auto it = m_idIndex.find(id);
    return it == m_idIndex.end() ? -1 : it->second;
}

void LinkGridModel::removeGridRow(int row)
{
    if (!rowPtr(row))
        return;
    const bool signal = m_updateDepth == 0;
    const int modelRow = modelRowOf(row);
    if (signal && modelRow >= 0)
        beginRemoveRows(QModelIndex(), modelRow, modelRow);
    // Done while m_shown still has the old numbers. With 1, 4 and 6 shown, removing row 4 leaves 1
    // and 5; removing the hidden row 3 gives 1, 3 and 5.
    if (m_filtered) {
        auto it = m_shown.begin() + shownFrom(row);
        if (modelRow >= 0)
            it = m_shown.erase(it);
        for (; it != m_shown.end(); ++it)
            --*it;
    }
    // The gap is brought next to the row and then grows over it. Example: with five rows and no
    // gap, removing grid row 3 makes slot 2 the gap. Removing row 2 next extends it down to slot
    // 1, while removing row 3 again would extend it up to slot 3, both without moving a row.
    // Resetting the slot frees the row's own cells.
    const size_t r = size_t(row - 1);
    if (r < m_gapBegin) {
        moveGapTo(r + 1);
        m_rows[r] = Row();
        m_gapBegin = r;
    } else {
        moveGapTo(r);
        m_rows[m_gapEnd] = Row();
        ++m_gapEnd;
    }
    m_idIndexValid = false;
    if (signal && modelRow >= 0)
        endRemoveRows();
    else if (!signal)
        m_dirty = true;
}

void LinkGridModel::clearDataCells()
{
    if (m_filtered) {
        // Every row becomes an empty one: under a filter all of them show or none.
        const bool signal = m_updateDepth == 0;
        if (signal)
            beginResetModel();
        for (Row& r : m_rows)
            r = Row();
        m_shown.clear();
        if (matches(Row())) {
            for (int row = 1; row <= dataCount(); ++row)
                m_shown.push_back(row);
        }
        m_idIndexValid = false;
        if (signal)
            endResetModel();
        else
            m_dirty = true;
        return;
    }
    for (Row& r : m_rows)
        r = Row();
    structureChanged();
    rangeChanged(0, 1, ColumnCount - 1, dataCount());
}

// Drops only what was written into these cells; a row with a link shows the session's marks and
// colours again.
void LinkGridModel::clearAttemptColumns()
{
    // Bits 5, 6 and 7, so 32 + 64 + 128 = 224; the complement used below keeps columns 0 to 4.
    constexpr quint8 attemptColumns =
        quint8((1u << Attempt1Column) | (1u << Attempt2Column) | (1u << Attempt3Column));
    for (Row& r : m_rows) {
        if (r.own) {
            r.own->textSet &= quint8(~attemptColumns);
            r.own->colorSet &= quint8(~attemptColumns);
            for (int col = Attempt1Column; col <= Attempt3Column; ++col) {
                r.own->text[size_t(col)].clear();
                r.own->color[size_t(col)] = 0;
            }
        }
    }
    rangeChanged(5, 1, 7, dataCount());
}

void LinkGridModel::appendListedRow(const QString& type, const QString& name, const QString& url, qint64 id)
{
    closeGap();
    const int row = gridRowCount();
    const bool signal = m_updateDepth == 0;
    Row r;
    r.box = Box::Unticked;
    writeText(r, FolderColumn, type);
    writeText(r, TitleColumn, name);
    writeText(r, UrlColumn, url);
    r.id = id;
    // Has to be decided before std::move() takes the cells out of r.
    const bool shown = !m_filtered || matches(r);
    if (signal && shown)
        beginInsertRows(QModelIndex(), rowCount(), rowCount());
    m_rows.push_back(std::move(r));
    m_gapBegin = m_gapEnd = m_rows.size();
    if (m_filtered && shown)
        m_shown.push_back(row);
    // The index can stay valid because the new row is the lowest: when its id is already there,
    // emplace() keeps the row above.
    if (m_idIndexValid && id >= 0)
        m_idIndex.emplace(id, row);
    if (signal && shown)
        endInsertRows();
    else if (!signal)
        m_dirty = true;
}

void LinkGridModel::reserveRows(int n)
{
    closeGap();
    m_rows.reserve(size_t(std::max(n, 0)));
    m_gapBegin = m_gapEnd = m_rows.size();
}

QString LinkGridModel::cellReadout(int col, int row)
{
    return tr("行: %1   列:%2").arg(row).arg(col + 1);
}

// --- QAbstractTableModel ---

int LinkGridModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return m_filtered ? int(m_shown.size()) : dataCount();
}

int LinkGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LinkGridModel::data(const QModelIndex& index, int role) const
{
    // A view may still ask for rows it was told about before a suspended change removed them.
    const int row = index.isValid() ? gridRowOf(index.row()) : -1;
    if (row < 0 || index.column() >= ColumnCount)
        return QVariant();
    const int col = index.column();
    const Row& r = at(row);
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText::cut(cellOf(r, col));
    case Qt::CheckStateRole:
        if (col == 1 && r.box != Box::None)
            return tickedOf(r) ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::ForegroundRole:
        // Red is the low byte: 42495 is 255 + 256 * 165 and gives red 255, green 165, blue 0. For
        // 0 no colour is returned and the view uses its own.
        if (const uint c = colorOf(r, col))
            return QColor(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff));
        return QVariant();
    case Qt::TextAlignmentRole:
        return int(columnAlignment(col));
    case Qt::ToolTipRole:
        if (const CheckNotes* notes = col >= Attempt1Column ? notesOf(r) : nullptr) {
            const AttemptNote& note = notes->attempts[size_t(col - Attempt1Column)];
            QString tip = !note.shownText.isEmpty() ? note.shownText : note.text;
            // A link that moved says where, on every mark, until it is given its new URL.
            const QString moved = newUrlOf(notes, cellOf(r, UrlColumn));
            if (!moved.isEmpty())
                tip += QLatin1Char('\n') + tr("已永久迁移到 %1").arg(moved);
            if (!tip.isEmpty())
                return tip;
        }
        return QVariant();
    case RowIdRole:
        return r.id;
    default:
        return QVariant();
    }
}

// The view can toggle a box but not add one: rows without a box are refused here, though
// setCheckBox() would create it. A partly checked value counts as ticked.
bool LinkGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != 1)
        return false;
    const int row = gridRowOf(index.row());
    if (!hasCheckBox(row))
        return false;
    setCheckBox(row, value.toInt() != Qt::Unchecked);
    return true;
}

QVariant LinkGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The section is checked because cellOf() indexes an array with it; anything else, vertical
    // headers included, goes to the base class.
    if (orientation == Qt::Horizontal && section >= 0 && section < ColumnCount) {
        if (role == Qt::DisplayRole)
            return cellOf(m_header, section);
        if (role == Qt::TextAlignmentRole)
            return int(columnAlignment(section));
        return QVariant();
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags LinkGridModel::flags(const QModelIndex& index) const
{
    const int row = index.isValid() ? gridRowOf(index.row()) : -1;
    if (row < 0)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    if (index.column() == 1 && at(row).box != Box::None)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

void LinkGridModel::sort(int column, Qt::SortOrder order)
{
    sortByColumn(column, order);
}
