#pragma once

#include "bookmarks/DuplicateReview.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTableView;
class QWidget;

// The rows of the duplicate review: one per stored link whose URL occurs more than once, then
// the groups of near-duplicates.
class DuplicateGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using Row = DuplicateRow;

    using QAbstractTableModel::QAbstractTableModel;

    // Grid rows count the header row, as the window's readout does.
    int gridRowCount() const { return static_cast<int>(m_rows.size()) + 1; }
    void appendRow(Row row);
    // Replaces every row at once, with one reset.
    void setRows(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return m_rows; }
    const Row& row(int gridRow) const { return m_rows.at(static_cast<size_t>(gridRow - 1)); }
    void setChecked(int gridRow, bool checked);
    // Whether some row is a near-duplicate.
    bool hasNearGroups() const;
    // What the difference column shows of a row: empty for an exact duplicate, the group's
    // number for the first of a near group, how the URL differs for the others.
    static QString differenceText(const Row& row);
    void beginUpdate();
    void endUpdate();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<Row> m_rows;
    int m_updateDepth = 0;
    bool m_resetPending = false;
};

// The review dialog that offers the links with a repeated URL for deletion, then those that open
// the same page under other URLs. OK deletes the ticked rows; "不删除" or closing the window
// deletes nothing.
class Tfrmdup : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmdup(QWidget* owner);

    DuplicateGridModel& grid() { return *m_model; }

    // Shows the dialog modally, or, when a test or the benchmark has set an answer, gives the
    // answer that function returns without showing anything.
    int showModal();
    using Answer = std::function<int(Tfrmdup&)>;
    static void setAutoAnswer(Answer answer); // empty: ask the user

    QWidget* Panel1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QTableView* AdvStringGrid1 = nullptr;
    QWidget* RzStatusBar1 = nullptr;
    QLabel* RzStatusPane1 = nullptr;
    QLabel* RzStatusPane2 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showDifferences();

    DuplicateGridModel* m_model = nullptr;
};
