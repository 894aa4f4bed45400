#pragma once

#include "checker/CheckReport.h"
#include "session/BookmarkSession.h"

#include <QAbstractTableModel>
#include <QLocale>
#include <QPointer>
#include <QString>

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

// The link grid (AdvStringGrid1): eight columns of text, a selection box in column 1, a font colour
// per cell and a hidden id per row, addressed the way the program thinks of the grid: row 0 is the
// header row, data rows are 1..gridRowCount()-1. The Qt model shows only the data rows (model row =
// grid row - 1 while no filter is set) and serves the header row through headerData().
//
// A row with the id of a session's link presents that link: its folder, title and URL, its tick
// and the marks of its last check come from the session, and a tick set here goes to it. What is
// typed or pasted into a cell stays with the grid's row and is shown in place of the session's.
// Sorting reorders the rows and nothing else, so it may happen while a check run writes.
//
// Rows live in a gap buffer, so that removing rows one after another while walking up or down the
// grid costs time in proportion to the distance walked, not to the grid size per removal.
//
// A filter narrows what the Qt model shows to the matching rows, in grid order; the grid API goes
// on addressing every row, shown or not, and gridRowOf()/modelRowOf() translate between the two.
class LinkGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Roles
    {
        RowIdRole = Qt::UserRole + 1, // qint64, -1 when the row carries no id
    };

    // The grid's columns. Plain enumerators inside the class, so that they read as the grid
    // coordinates every cell function takes: cell(LinkGridModel::UrlColumn, row).
    enum Column : int
    {
        FixedColumn,    // empty
        SelectColumn,   // the selection box
        FolderColumn,   // folder path (the store's `type`)
        TitleColumn,    // title (the store's `name`)
        UrlColumn,      // URL
        Attempt1Column, // marks of the three attempts
        Attempt2Column,
        Attempt3Column,
        ColumnCount
    };
    static constexpr int InitialRowCount = 2500;

    using AttemptNote = ::AttemptNote;
    using CheckNotes = ::CheckNotes;

    // The verdicts a filter may keep; NotChecked keeps the rows no run decided about as well.
    enum class VerdictFilter : quint8
    {
        All,
        Valid,
        Dead,
        Suspect,
        Undecided,
        NotChecked,
    };

    explicit LinkGridModel(QObject* parent = nullptr);
    ~LinkGridModel() override;

    // The session whose links the rows with ids present; none: every row holds its own cells.
    // A new file of the session empties the data rows; links that leave it leave the grid.
    void setSession(BookmarkSession* session);
    BookmarkSession* session() const { return m_session; }
    // Lists the session's links that have not left, in the file's order, each with a box.
    void listSession();
    // The rows as they stand, in their order with what was written into them, to be put back
    // as they were (an undo puts back the rows a removal took).
    class SavedRows;
    std::shared_ptr<const SavedRows> saveRows() const;
    void restoreRows(const SavedRows& saved);

    // --- grid coordinates: column 0..7, row 0 = header row ---

    int gridRowCount() const;
    void setGridRowCount(int n); // n >= 1; new rows are empty, without a box and without an id

    QString cell(int col, int row) const;
    void setCell(int col, int row, const QString& text);

    bool hasCheckBox(int row) const;
    bool isChecked(int row) const;           // a row without a box counts as unticked
    void setCheckBox(int row, bool checked); // adds the box when missing
    void removeCheckBox(int row);

    // Grid colour value: red + 256*green + 65536*blue; 0 is the default colour (black).
    uint fontColor(int col, int row) const;
    void setFontColor(int col, int row, uint gridColor);

    qint64 rowId(int row) const; // -1 = none
    void setRowId(int row, qint64 id);
    // Data row carrying the id, or -1. O(1) while rows keep their places; after rows are removed,
    // sorted or renumbered the index behind it is rebuilt once on the next call. When several rows
    // carry the same id the topmost one is returned.
    int rowOfId(qint64 id) const;

    // What the last check run found out about the row's link; null for a row without one, and
    // while no run recorded anything about it.
    const CheckNotes* checkNotes(int row) const;
    // The mark and its grid colour that show an attempt's kind.
    static QString markText(AttemptMark mark);
    static uint markColor(AttemptMark mark);
    // The rows that hold a URL, as the check report lists them: the cells as they stand, with the
    // notes of the rows' links.
    std::vector<CheckReport::Row> reportRows() const;

    void removeGridRow(int row); // a data row; the rows below move up
    void clearDataCells();       // texts, colours, boxes and ids of every data row; row count kept
    void clearAttemptColumns();  // texts and colours written into columns 5..7 of every data row

    // Appends one data row with an unticked box, the folder path in column 2, the title in column 3,
    // the URL in column 4 and the hidden id, the texts as the grid's own.
    void appendListedRow(const QString& type, const QString& name, const QString& url, qint64 id);
    // Makes room for n data rows in all, ahead of appending them.
    void reserveRows(int n);

    // Suspends repainting; nestable. While suspended no fine-grained signal is emitted; the
    // outermost endUpdate() reports whatever changed with one model reset.
    void beginUpdate();
    void endUpdate();
    bool isUpdating() const { return m_updateDepth > 0; }

    // Sorts the data rows by one column; does nothing and returns false unless gridRowCount() > 2.
    // Cells that read as numbers sort numerically and before all other text; other text sorts
    // as the sort locale reads it (without regard to case, numbers inside it by value); empty
    // cells come last in both directions. Stable. Boxes, colours and ids
    // move with their rows. Numbers are kept apart from text (rather than comparing a number with a
    // text as text) so that the order is consistent for every mix of cells.
    bool sortByColumn(int col, Qt::SortOrder order);
    // A click on a header cell: ascending, or the reverse of the last order when the same column
    // was the last one sorted.
    bool headerClicked(int col);
    int lastSortColumn() const { return m_lastSortColumn; }
    // The language whose order text sorts in; the interface's language unless set.
    void setSortLocale(const QLocale& locale) { m_sortLocale = locale; }
    Qt::SortOrder lastSortOrder() const { return m_lastSortOrder; }

    // The clipboard commands work on the rows the view shows: rows hidden by the filter inside a
    // range are passed over, and pasted lines go into the shown rows one after another.
    //
    // Clipboard text of a range (corners in either order, clipped to the grid): cells of a row
    // joined by tabs; when the range spans several rows every row, the last included, ends with
    // CR LF, a single row has no line end. A cell whose text holds a CR is enclosed in double quotes.
    QString copyRange(int left, int top, int right, int bottom) const;
    // Empties the texts of the range's data cells (boxes and colours stay). Copying is the caller's
    // job. Header row and column 0 are never written.
    void cutRange(int left, int top, int right, int bottom);
    // Writes clipboard text from the cell (left, top) onwards:
    //  - lines end at CR LF, LF or CR; a line end at the very end of the text does not start another
    //    line; each line goes into the next row and is split into pieces at tabs, each piece going
    //    into the next column;
    //  - a piece that starts with a double quote, has a closing double quote right before a tab, a
    //    line end or the end of the text, and holds a CR or LF between the two, is one cell (quotes
    //    removed, line ends inside kept), as copyRange() writes it;
    //  - pieces past column 7 and lines past the last row are dropped: the grid is never extended;
    //  - column 1 takes the text like any other column; its box is not touched;
    //  - the header row and column 0 are never written.
    void pasteText(int left, int top, const QString& text);

    static QString cellReadout(int col, int row); // "行: <row>   列:<col+1>"

    // --- the filter: which data rows the Qt model shows ---

    // Shows only the rows whose folder, title or URL cell contains text (without regard to case;
    // spaces around it do not count) and whose link's verdict is the one chosen. Empty text and
    // All show every row. Which rows show is decided again when the filter changes, and kept up
    // with rows that come, go or move and with verdicts that change; a cell written afterwards
    // does not hide or show its row until then. The view's current cell and selection stay on
    // rows that remain shown.
    void setFilter(const QString& text, VerdictFilter verdict);
    QString filterText() const { return m_filterText; }
    VerdictFilter filterVerdict() const { return m_filterVerdict; }
    bool isFiltered() const { return m_filtered; }
    // Whether a data row passes the filter as it stands now, shown or not.
    bool matchesFilter(int row) const;
    // The grid row of a Qt model row, -1 for none; the Qt model row of a grid row, -1 when the
    // row is hidden or is no data row.
    int gridRowOf(int modelRow) const;
    int modelRowOf(int gridRow) const;
    bool isShown(int row) const { return modelRowOf(row) >= 0; }
    int shownRowCount() const { return rowCount(); }

    // --- QAbstractTableModel ---
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    enum class Box : quint8
    {
        None,
        Unticked,
        Ticked
    };

    // What was written into a row's cells, in place of what its link shows.
    struct Cells
    {
        std::array<QString, ColumnCount> text;
        std::array<uint, ColumnCount> color{};
        quint8 textSet = 0; // a bit per column
        quint8 colorSet = 0;
    };
    struct Row
    {
        qint64 id = -1;
        Box box = Box::None;
        // Rarely there, so that a row is small.
        std::unique_ptr<Cells> own;
    };
    static Cells& own(Row& r);
    static void writeText(Row& r, int col, const QString& text);
    // The session's entry of the row's link; null for a row without one.
    const TBookmark* linkOf(const Row& r) const;
    QString cellOf(const Row& r, int col) const;
    uint colorOf(const Row& r, int col) const;
    bool tickedOf(const Row& r) const;
    const CheckNotes* notesOf(const Row& r) const;
    void linksChanged(const QList<LinkId>& ids);
    void linksRemoved(const QList<LinkId>& ids);

    bool matches(const Row& r) const;
    bool containsFilterText(QStringView text) const;
    // Every data row that passes the filter, in grid order.
    std::vector<int> matchingRows() const;
    // The first Qt model row whose grid row is gridRow or below it; rowCount() when none.
    int shownFrom(int gridRow) const;
    // The rows between top and bottom (grid rows, the header row counted as shown) in the view.
    std::vector<int> shownRowsIn(int top, int bottom) const;
    // Takes another set of shown rows, telling the view as a change of layout so that its
    // current cell and selection follow the rows that remain.
    void replaceShown(bool filtered, std::vector<int> shown);
    // After rows moved or left: newGrid[r - 1] is where grid row r went, 0 when it left.
    void remapShown(const std::vector<int>& newGrid);
    // The links' verdicts changed: their rows come into the view or leave it.
    void verdictsChanged(const QList<LinkId>& ids);

    int dataCount() const { return int(m_rows.size() - (m_gapEnd - m_gapBegin)); }
    Row& at(int gridRow);
    const Row& at(int gridRow) const;
    Row* rowPtr(int gridRow); // null for the header row or a row out of range
    const Row* rowPtr(int gridRow) const;
    // Orders a range's corners and clips it to the grid from row and column `first` on;
    // false when nothing of it is left.
    bool clipRange(int first, int* left, int* top, int* right, int* bottom) const;
    void moveGapTo(size_t pos);
    void closeGap();
    void cellChanged(int col, int row, int role);
    void rangeChanged(int left, int top, int right, int bottom);
    void structureChanged();

    Row m_header;
    // Data row r (grid row r+1) is m_rows[r] before the gap and m_rows[r + gap length] after it.
    std::vector<Row> m_rows;
    size_t m_gapBegin = 0;
    size_t m_gapEnd = 0;

    int m_updateDepth = 0;
    bool m_dirty = false;
    int m_lastSortColumn = -1;
    Qt::SortOrder m_lastSortOrder = Qt::AscendingOrder;
    QLocale m_sortLocale;

    QPointer<BookmarkSession> m_session;
    QList<QMetaObject::Connection> m_sessionConnections;

    mutable std::unordered_map<qint64, int> m_idIndex;
    mutable bool m_idIndexValid = false;

    QString m_filterText;
    // Which code units fold to the same as the filter text's first one (64K entries): a search
    // for the text looks closer only where one of them stands. Empty when the text starts
    // with a surrogate.
    std::vector<quint8> m_filterFirst;
    VerdictFilter m_filterVerdict = VerdictFilter::All;
    bool m_filtered = false;
    // While filtered: the grid rows shown, ascending; Qt model row i is grid row m_shown[i].
    std::vector<int> m_shown;
};
