// The grid's filter: which data rows the Qt model shows, and the translation between Qt model rows
// and grid rows while only some of them show.

#include "views/LinkGridModel.h"

#include <algorithm>

namespace {

bool verdictPasses(LinkGridModel::VerdictFilter filter, Verdict verdict)
{
    using F = LinkGridModel::VerdictFilter;
    switch (filter) {
    case F::All:
        return true;
    case F::Valid:
        return verdict == Verdict::Valid;
    case F::Dead:
        return verdict == Verdict::Dead;
    case F::Suspect:
        return verdict == Verdict::Suspect;
    case F::Undecided:
        return verdict == Verdict::Undecided;
    case F::NotChecked:
        // None is also what matches() passes for a row without notes.
        return verdict == Verdict::None || verdict == Verdict::NotChecked;
    }
    return false;
}

} // namespace

void LinkGridModel::setFilter(const QString& text, VerdictFilter verdict)
{
    const QString trimmed = text.trimmed();
    if (trimmed == m_filterText && verdict == m_filterVerdict)
        return;
    m_filterText = trimmed;
    m_filterVerdict = verdict;
    // Folding every character of every cell as the search goes is what makes a search slow
    // (Qt folds a character at a time); the first character's foldings are found once instead.
    m_filterFirst.clear();
    // A filter that starts with a surrogate leaves the table empty, which sends
    // containsFilterText() to Qt's own search.
    if (!trimmed.isEmpty() && !trimmed.at(0).isSurrogate()) {
        // One flag per UTF-16 unit, set when the unit folds to the same character as the filter's
        // first one. For "k" these are k, K and the Kelvin sign U+212A.
        m_filterFirst.assign(0x10000, 0);
        const char32_t first = QChar::toCaseFolded(char32_t(trimmed.at(0).unicode()));
        for (char32_t u = 0; u < 0x10000; ++u) {
            if (QChar::toCaseFolded(u) == first)
                m_filterFirst[u] = 1;
        }
        // Surrogates fold as pairs, never to a character of their own.
        std::fill(m_filterFirst.begin() + 0xD800, m_filterFirst.begin() + 0xE000, quint8(0));
    }
    const bool filtered = !trimmed.isEmpty() || verdict != VerdictFilter::All;
    // matchingRows() reads the filter fields, so they must be set before this call.
    replaceShown(filtered, filtered ? matchingRows() : std::vector<int>());
}

// A row must pass both the verdict and the text; the text may be in any one of the three columns.
// The verdict goes first because it spares the search through the cells.
bool LinkGridModel::matches(const Row& r) const
{
    if (m_filterVerdict != VerdictFilter::All) {
        const CheckNotes* notes = notesOf(r);
        if (!verdictPasses(m_filterVerdict, notes ? notes->verdict : Verdict::None))
            return false;
    }
    if (m_filterText.isEmpty())
        return true;
    for (const int col : {TitleColumn, UrlColumn, FolderColumn}) {
        if (containsFilterText(cellOf(r, col)))
            return true;
    }
    return false;
}

// QStringView::contains(m_filterText, Qt::CaseInsensitive), a few times faster.
bool LinkGridModel::containsFilterText(QStringView text) const
{
    const qsizetype n = m_filterText.size();
    if (m_filterFirst.empty())
        return text.contains(m_filterText, Qt::CaseInsensitive);
    const char16_t* units = text.utf16();
    const quint8* first = m_filterFirst.data();
    // last is negative when the text is shorter than the filter, and the loop does not run. The
    // table only picks candidates; the full comparison decides.
    for (qsizetype i = 0, last = text.size() - n; i <= last; ++i) {
        if (first[units[i]] && text.mid(i, n).compare(m_filterText, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool LinkGridModel::matchesFilter(int row) const
{
    const Row* r = rowPtr(row);
    return r && matches(*r);
}

// The rows come out in ascending order, which the binary searches in m_shown depend on.
std::vector<int> LinkGridModel::matchingRows() const
{
    std::vector<int> rows;
    const int n = dataCount();
    for (int row = 1; row <= n; ++row) {
        if (matches(at(row)))
            rows.push_back(row);
    }
    return rows;
}

// Model rows count from 0 and grid rows from 1, as grid row 0 is the header. Without a filter, 3
// data rows map 0..2 to 1..3, and model row 3 gives -1.
int LinkGridModel::gridRowOf(int modelRow) const
{
    if (modelRow < 0)
        return -1;
    if (!m_filtered)
        return modelRow < dataCount() ? modelRow + 1 : -1;
    // While updates are suspended the shown rows may still name rows that have left.
    if (size_t(modelRow) >= m_shown.size() || m_shown[size_t(modelRow)] > dataCount())
        return -1;
    return m_shown[size_t(modelRow)];
}

// The reverse of gridRowOf(). With rows 2, 5 and 9 shown, grid row 5 gives 1, and the hidden row 6
// gives -1.
int LinkGridModel::modelRowOf(int gridRow) const
{
    if (gridRow < 1 || gridRow > dataCount())
        return -1;
    if (!m_filtered)
        return gridRow - 1;
    const auto it = std::lower_bound(m_shown.begin(), m_shown.end(), gridRow);
    return it != m_shown.end() && *it == gridRow ? int(it - m_shown.begin()) : -1;
}

// Gives the model row of the first shown row at or after gridRow. With 2, 5 and 9 shown, 6 gives
// 2, and 10 gives 3, one past the end, for which gridRowOf() returns -1.
int LinkGridModel::shownFrom(int gridRow) const
{
    if (!m_filtered)
        return std::clamp(gridRow - 1, 0, dataCount());
    return int(std::lower_bound(m_shown.begin(), m_shown.end(), gridRow) - m_shown.begin());
}

std::vector<int> LinkGridModel::shownRowsIn(int top, int bottom) const
{
    std::vector<int> rows;
    if (top > bottom)
        return rows;
    // The header is not a model row, so the loop below cannot find it.
    if (top == 0)
        rows.push_back(0);
    for (int i = shownFrom(std::max(top, 1)), n = rowCount(); i < n; ++i) {
        const int row = gridRowOf(i);
        if (row < 0 || row > bottom)
            break;
        rows.push_back(row);
    }
    return rows;
}

void LinkGridModel::replaceShown(bool filtered, std::vector<int> shown)
{
    // While updates are suspended no layout signals go out; the new list is stored and the model
    // marked dirty.
    if (m_updateDepth > 0) {
        m_filtered = filtered;
        m_shown = std::move(shown);
        m_dirty = true;
        return;
    }
    Q_EMIT layoutAboutToBeChanged();
    const QModelIndexList from = persistentIndexList();
    std::vector<int> fromRows;
    fromRows.reserve(size_t(from.size()));
    // Grid rows stay the same across a filter change and model rows do not, so the old positions
    // must be translated before m_shown is replaced. If the shown rows go from 2, 5, 9 to 5, 9, an
    // index on model row 1 becomes grid row 5 and then model row 0.
    for (const QModelIndex& i : from)
        fromRows.push_back(gridRowOf(i.row()));
    m_filtered = filtered;
    m_shown = std::move(shown);
    QModelIndexList to;
    to.reserve(from.size());
    for (qsizetype k = 0; k < from.size(); ++k) {
        const int modelRow = modelRowOf(fromRows[size_t(k)]);
        // A row that the new filter hides leaves its persistent index invalid.
        to.append(modelRow >= 0 ? index(modelRow, from[k].column()) : QModelIndex());
    }
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged();
}

void LinkGridModel::remapShown(const std::vector<int>& newGrid)
{
    if (!m_filtered)
        return;
    size_t kept = 0;
    for (const int row : m_shown) {
        // newGrid holds the new grid row of old row k + 1 at position k, and 0 drops the row: with
        // 1, 0, 2 the shown rows 1, 2, 3 become 1, 2. Rows past its end are dropped too.
        const int moved = size_t(row - 1) < newGrid.size() ? newGrid[size_t(row - 1)] : 0;
        // Writing into the list being read works because kept never passes the read position.
        if (moved > 0)
            m_shown[kept++] = moved;
    }
    m_shown.resize(kept);
    // Moved rows can break the ascending order that the binary searches need.
    if (!std::is_sorted(m_shown.begin(), m_shown.end()))
        std::sort(m_shown.begin(), m_shown.end());
}

void LinkGridModel::verdictsChanged(const QList<LinkId>& ids)
{
    // Only the rows of these links can come or go; the others keep their places in the view.
    std::vector<int> coming;
    std::vector<int> leaving;
    for (const LinkId id : ids) {
        const int row = rowOfId(id);
        if (row <= 0)
            continue;
        const bool match = matches(at(row));
        if (match != isShown(row))
            (match ? coming : leaving).push_back(row);
    }
    if (coming.empty() && leaving.empty())
        return;
    std::sort(coming.begin(), coming.end());
    std::sort(leaving.begin(), leaving.end());
    std::vector<int> shown;
    shown.reserve(m_shown.size() + coming.size());
    // set_difference and merge need sorted input and keep the result ascending, so the list is not
    // sorted again as a whole.
    std::set_difference(m_shown.begin(), m_shown.end(), leaving.begin(), leaving.end(),
                        std::back_inserter(shown));
    std::vector<int> merged;
    merged.reserve(shown.size() + coming.size());
    std::merge(shown.begin(), shown.end(), coming.begin(), coming.end(), std::back_inserter(merged));
    // An id that occurs twice in ids puts its row into coming twice.
    merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
    replaceShown(true, std::move(merged));
}
