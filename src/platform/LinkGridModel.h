#pragma once

#include <QAbstractTableModel>
#include <QLocale>
#include <QString>

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

// The link grid (AdvStringGrid1): eight columns of text, a selection box in column 1, a font colour
// per cell and a hidden id per row, addressed the way the program thinks of the grid: row 0 is the
// header row, data rows are 1..gridRowCount()-1. The Qt model shows only the data rows (model row =
// grid row - 1) and serves the header row through headerData().
//
// Rows live in a gap buffer, so that removing rows one after another while walking up or down the
// grid costs time in proportion to the distance walked, not to the grid size per removal.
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

    // What a check run recorded about one attempt of a row: the outcome in words (the tooltip of
    // the attempt's mark cell), its gist for counting like outcomes, where its redirects ended,
    // whether it may count towards the link's death, and whether it failed without any answer.
    struct AttemptNote
    {
        QString text;      // as files keep it, in Chinese
        QString shownText; // as the tooltip shows it, translated; empty: text
        QString brief;
        QString finalUrl;
        bool decisive = true;
        bool silent = false;
    };
    // The notes of a row's three attempts, the run's verdict on the row, the reason that decided
    // it and, for a link that may be removed, why (the dead-link file's reason line).
    struct CheckNotes
    {
        std::array<AttemptNote, 3> attempts;
        QString verdict;
        QString reason;
        QString deadReason;
    };

    explicit LinkGridModel(QObject* parent = nullptr);
    ~LinkGridModel() override;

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

    // Null when no check run recorded anything about the row since its attempt columns were
    // last emptied. The notes move with their row.
    const CheckNotes* checkNotes(int row) const;
    void setAttemptNote(int row, int attempt, const AttemptNote& note); // attempt 1..3
    void setVerdict(int row, const QString& verdict, const QString& reason = {},
                    const QString& deadReason = {});

    void removeGridRow(int row); // a data row; the rows below move up
    void clearDataCells();       // texts, colours, boxes and ids of every data row; row count kept
    void clearAttemptColumns();  // texts, colours and check notes of columns 5..7 of every data row

    // Appends one data row with an unticked box, the folder path in column 2, the title in column 3,
    // the URL in column 4 and the hidden id.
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

    struct Row
    {
        std::array<QString, ColumnCount> text;
        std::array<uint, ColumnCount> color{};
        qint64 id = -1;
        Box box = Box::None;
        // Rarely there, so rows without a check stay small.
        std::shared_ptr<CheckNotes> notes;
    };
    CheckNotes& notesOf(Row& r);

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

    mutable std::unordered_map<qint64, int> m_idIndex;
    mutable bool m_idIndexValid = false;
};
