// The grid as a view of the session: which link a row presents, what it shows of it (the cells
// written into the row first), and keeping up with the session's changes.

#include "views/LinkGridModel.h"

#include <algorithm>
#include <unordered_set>

void LinkGridModel::setSession(BookmarkSession* session)
{
    // Done first, or the old session would go on changing the grid. The rows themselves stay as
    // they are; listSession() fills the grid.
    for (const auto& connection : std::as_const(m_sessionConnections))
        disconnect(connection);
    m_sessionConnections.clear();
    m_session = session;
    if (!session)
        return;
    m_sessionConnections
        << connect(session, &BookmarkSession::sessionReset, this, &LinkGridModel::clearDataCells)
        << connect(session, &BookmarkSession::linksChanged, this, &LinkGridModel::linksChanged)
        << connect(session, &BookmarkSession::linksRemoved, this, &LinkGridModel::linksRemoved)
        << connect(session, &BookmarkSession::linksRestored, this, &LinkGridModel::listSession);
}

void LinkGridModel::listSession()
{
    beginUpdate();
    setGridRowCount(1);
    // setGridRowCount() returns early when no data row is left, even if removed rows still take up
    // slots in a gap. Without this call the new rows would be added behind those slots, which
    // would then count as rows.
    closeGap();
    if (m_session) {
        m_rows.reserve(size_t(m_session->linkCount()));
        m_session->forEachKeptLink([this](const BookmarkSession::LinkRow& link) {
            Row r;
            r.id = link.id;
            // Says only that there is a box; tickedOf() asks the session for the tick.
            r.box = Box::Unticked;
            m_rows.push_back(std::move(r));
        });
    }
    m_gapBegin = m_gapEnd = m_rows.size();
    m_idIndexValid = false;
    if (m_filtered)
        m_shown = matchingRows();
    m_dirty = true;
    endUpdate();
}

void LinkGridModel::linksChanged(const QList<LinkId>& ids)
{
    if (dataCount() == 0)
        return;
    // A verdict chosen in the filter: rows come and go with their links' verdicts.
    if (m_filtered && m_filterVerdict != VerdictFilter::All)
        verdictsChanged(ids);
    // Comes after verdictsChanged(), as m_shown has to be kept up during an update too.
    if (m_updateDepth > 0 || rowCount() == 0)
        return;
    // Many links at once (a run's batch, notes cleared): one change over every row.
    if (ids.size() > 64) {
        Q_EMIT dataChanged(index(0, SelectColumn), index(rowCount() - 1, Attempt3Column));
        return;
    }
    // rowOfId() gives -1 for a link the grid does not list and modelRowOf() gives -1 for a hidden
    // row, so neither is reported. Column 0 is left out since a link shows nothing there.
    for (const LinkId id : ids) {
        const int modelRow = modelRowOf(rowOfId(id));
        if (modelRow >= 0)
            Q_EMIT dataChanged(index(modelRow, SelectColumn), index(modelRow, Attempt3Column));
    }
}

void LinkGridModel::linksRemoved(const QList<LinkId>& ids)
{
    if (dataCount() == 0)
        return;
    const std::unordered_set<LinkId> gone(ids.begin(), ids.end());
    // The loops below walk m_rows directly, and slots in a gap can still hold ids of rows that
    // moved.
    closeGap();
    std::vector<int> newGrid;
    if (m_filtered) {
        // Worked out before remove_if() shifts the rows. With ids 4, 8 and 9 and link 8 gone,
        // newGrid is 1, 0, 2. A row without an id stays.
        newGrid.reserve(m_rows.size());
        int next = 1;
        for (const Row& r : m_rows)
            newGrid.push_back(r.id >= 0 && gone.count(r.id) > 0 ? 0 : next++);
    }
    const auto kept = std::remove_if(m_rows.begin(), m_rows.end(),
                                     [&](const Row& r) { return r.id >= 0 && gone.count(r.id) > 0; });
    if (kept == m_rows.end())
        return;
    const bool signal = m_updateDepth == 0;
    if (signal)
        beginResetModel();
    m_rows.erase(kept, m_rows.end());
    m_gapBegin = m_gapEnd = m_rows.size();
    m_idIndexValid = false;
    remapShown(newGrid);
    if (signal)
        endResetModel();
    else
        m_dirty = true;
}

// --- cells: the row's own, else its link's ---

LinkGridModel::Cells& LinkGridModel::own(Row& r)
{
    if (!r.own)
        r.own = std::make_unique<Cells>();
    return *r.own;
}

// Sends no signal: setCell() reports the change itself, and appendListedRow() fills its row before
// the view hears of it.
void LinkGridModel::writeText(Row& r, int col, const QString& text)
{
    Cells& cells = own(r);
    cells.text[size_t(col)] = text;
    cells.textSet |= quint8(1u << col);
}

const TBookmark* LinkGridModel::linkOf(const Row& r) const
{
    // m_session is a QPointer and turns null when the session is destroyed; rows with ids then
    // show only their own cells.
    return r.id >= 0 && m_session ? m_session->item(r.id) : nullptr;
}

const LinkGridModel::CheckNotes* LinkGridModel::notesOf(const Row& r) const
{
    return linkOf(r) ? m_session->checkNotes(r.id) : nullptr;
}

QString LinkGridModel::markText(AttemptMark mark)
{
    switch (mark) {
    case AttemptMark::Success:
        return QStringLiteral("\u221A");
    case AttemptMark::Failure:
        return QStringLiteral("\u00D7");
    case AttemptMark::Restricted:
        return QStringLiteral("!");
    case AttemptMark::Suspect:
        return QStringLiteral("?");
    case AttemptMark::NotChecked:
        return QStringLiteral("\u2013");
    case AttemptMark::None:
        break;
    }
    return QString();
}

// Red goes into the low byte, as data() takes it apart. No mark gives 0, the default colour.
uint LinkGridModel::markColor(AttemptMark mark)
{
    switch (mark) {
    case AttemptMark::Success:
        return 65280; // green
    case AttemptMark::Failure:
        return 255; // red
    case AttemptMark::Restricted:
    case AttemptMark::Suspect:
        return 255 + 256 * 165; // orange
    case AttemptMark::NotChecked:
        return 0x808080; // grey
    case AttemptMark::None:
        break;
    }
    return 0;
}

QString LinkGridModel::cellOf(const Row& r, int col) const
{
    // The bit decides, not the text, so a cell that was emptied stays empty instead of showing the
    // link's text again. col has to be 0 to 7, as it indexes the array.
    if (r.own && (r.own->textSet & (1u << col)))
        return r.own->text[size_t(col)];
    const TBookmark* item = linkOf(r);
    if (!item)
        return QString();
    switch (col) {
    case FolderColumn:
        return m_session->folderOf(r.id);
    case TitleColumn:
        return m_session->titleOf(r.id);
    case UrlColumn:
        return item->URL;
    case Attempt1Column:
    case Attempt2Column:
    case Attempt3Column:
        if (const CheckNotes* notes = m_session->checkNotes(r.id))
            return markText(notes->attempts[size_t(col - Attempt1Column)].mark);
        return QString();
    default:
        return QString();
    }
}

uint LinkGridModel::colorOf(const Row& r, int col) const
{
    if (r.own && (r.own->colorSet & (1u << col)))
        return r.own->color[size_t(col)];
    if (col >= Attempt1Column) {
        if (const CheckNotes* notes = notesOf(r))
            return markColor(notes->attempts[size_t(col - Attempt1Column)].mark);
    }
    return 0;
}

bool LinkGridModel::tickedOf(const Row& r) const
{
    if (r.box == Box::None)
        return false;
    // With a link r.box may be out of date, so only the session's tick counts.
    return linkOf(r) ? m_session->isTicked(r.id) : r.box == Box::Ticked;
}

const LinkGridModel::CheckNotes* LinkGridModel::checkNotes(int row) const
{
    const Row* r = rowPtr(row);
    return r ? notesOf(*r) : nullptr;
}

std::vector<CheckReport::Row> LinkGridModel::reportRows() const
{
    std::vector<CheckReport::Row> rows;
    // Goes over all data rows, also those a filter hides. Rows with a blank URL are left out, so
    // positions in the result need not match grid rows.
    for (int row = 1; row <= dataCount(); ++row) {
        const Row& r = at(row);
        CheckReport::Row line;
        line.url = cellOf(r, UrlColumn);
        if (line.url.trimmed().isEmpty())
            continue;
        line.folder = cellOf(r, FolderColumn);
        line.title = cellOf(r, TitleColumn);
        for (int attempt = 0; attempt < 3; ++attempt)
            line.marks[size_t(attempt)] = cellOf(r, Attempt1Column + attempt);
        line.notes = notesOf(r);
        rows.push_back(std::move(line));
    }
    return rows;
}

class LinkGridModel::SavedRows
{
public:
    std::vector<Row> rows;
};

std::shared_ptr<const LinkGridModel::SavedRows> LinkGridModel::saveRows() const
{
    auto saved = std::make_shared<SavedRows>();
    saved->rows.reserve(size_t(dataCount()));
    for (int row = 1; row <= dataCount(); ++row) {
        const Row& r = at(row);
        // Row holds a unique_ptr and cannot be copied, so its fields are copied one by one and the
        // cells into an object of their own. Later edits in the grid do not reach the saved rows.
        Row copy;
        copy.id = r.id;
        // For a row with a link the tick itself stays in the session and is not saved.
        copy.box = r.box;
        if (r.own)
            copy.own = std::make_unique<Cells>(*r.own);
        saved->rows.push_back(std::move(copy));
    }
    return saved;
}

void LinkGridModel::restoreRows(const SavedRows& saved)
{
    beginUpdate();
    m_rows.clear();
    m_rows.reserve(saved.rows.size());
    // Copied again rather than moved, so the same saved rows can be restored more than once.
    for (const Row& r : saved.rows) {
        Row copy;
        copy.id = r.id;
        copy.box = r.box;
        if (r.own)
            copy.own = std::make_unique<Cells>(*r.own);
        m_rows.push_back(std::move(copy));
    }
    // Until here the gap still describes the old rows and dataCount() would be wrong, so this
    // comes before matchingRows().
    m_gapBegin = m_gapEnd = m_rows.size();
    m_idIndexValid = false;
    if (m_filtered)
        m_shown = matchingRows();
    m_dirty = true;
    endUpdate();
}
