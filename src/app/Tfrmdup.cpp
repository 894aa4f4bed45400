/*
 * Holds the table model of the duplicate review and the modal dialog that shows it. Rows come in
 * through appendRow() or setRows(), and the model's insert and reset signals bring the dialog to
 * showDifferences(), which reveals the last column once a near-duplicate is present. A tick
 * travels from the view through setData() to setChecked() and stays in the row, where rows() and
 * row() read it after showModal() returns. Between beginUpdate() and the matching endUpdate(),
 * appended rows are stored silently and announced by a single reset.
 */
#include "Tfrmdup.h"

#include "StringGridView.h"
#include "session/NearDuplicates.h"
#include "views/DisplayText.h"
#include "views/LinkGridModel.h"

#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <iterator>

namespace {
constexpr int ColumnCount = 7;
// How a near-duplicate differs; hidden while the review offers none.
constexpr int DifferenceColumn = 6;
constexpr int DifferenceWidth = 220;
constexpr int PanelHeight = 41;
constexpr int StatusHeight = 19;

// One function for the whole program, built on first use; every dialog's showModal() consults it.
Tfrmdup::Answer& autoAnswer()
{
    static Tfrmdup::Answer answer;
    return answer;
}

} // namespace

using StringGridView::pixelFont;

void DuplicateGridModel::appendRow(Row row)
{
    // Inside an update the row is stored without a signal, and rowCount() answers 0 from here
    // until endUpdate() resets the model.
    if (m_updateDepth > 0) {
        m_rows.push_back(std::move(row));
        m_resetPending = true;
        return;
    }
    // The position is taken before the push: with 3 rows stored, the new one is announced as row
    // 3, first and last alike.
    const int r = static_cast<int>(m_rows.size());
    beginInsertRows({}, r, r);
    m_rows.push_back(std::move(row));
    endInsertRows();
}

void DuplicateGridModel::setRows(std::vector<Row> rows)
{
    // The pending flag is cleared before endResetModel(), since views ask for rowCount() during
    // that call and would get 0. It also spares an enclosing update a second reset.
    beginResetModel();
    m_rows = std::move(rows);
    m_resetPending = false;
    endResetModel();
}

void DuplicateGridModel::setChecked(int gridRow, bool checked)
{
    // Grid row 1 is m_rows[0]. The header's number, 0, wraps to a huge index, and at() throws
    // instead of touching a row.
    m_rows.at(static_cast<size_t>(gridRow - 1)).checked = checked;
    if (m_updateDepth == 0) {
        const QModelIndex i = index(gridRow - 1, 1);
        Q_EMIT dataChanged(i, i, {Qt::CheckStateRole});
    }
}

void DuplicateGridModel::beginUpdate()
{
    // Updates nest: only the endUpdate() that brings the depth back to 0 can reset the model.
    ++m_updateDepth;
}

void DuplicateGridModel::endUpdate()
{
    // A surplus call finds the depth at 0 and does nothing. The flag goes down before the reset,
    // so that views reading the model again see the real row count.
    if (m_updateDepth > 0 && --m_updateDepth == 0 && m_resetPending) {
        m_resetPending = false;
        beginResetModel();
        endResetModel();
    }
}

int DuplicateGridModel::rowCount(const QModelIndex& parent) const
{
    // While rows are being added without notifications the view is told about none of them.
    if (parent.isValid() || m_resetPending)
        return 0;
    return static_cast<int>(m_rows.size());
}

int DuplicateGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DuplicateGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size()))
        return {};
    const Row& r = m_rows[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        // Columns 0 and 1 have no text and fall to the default; the tick in column 1 comes from
        // the check state role below.
        switch (index.column()) {
        case 2:
            return DisplayText::cut(r.type);
        case 3:
            return DisplayText::cut(r.name);
        case 4:
            return DisplayText::cut(r.url);
        case 5:
            return r.id;
        case DifferenceColumn:
            return differenceText(r);
        default:
            return {};
        }
    case Qt::CheckStateRole:
        if (index.column() == 1)
            return r.checked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == 1)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

bool DuplicateGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // An invalid index has column -1, so the column test refuses it as well.
    if (role != Qt::CheckStateRole || index.column() != 1 || index.row() >= static_cast<int>(m_rows.size()))
        return false;
    // The model's row 0 is grid row 1. Any state other than Qt::Checked, a partial one included,
    // unticks the row.
    setChecked(index.row() + 1, value.toInt() == Qt::Checked);
    return true;
}

QVariant DuplicateGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        // The captions follow the column numbers used in data(). They are only marked for
        // translation here; tr() looks them up at each call.
        static const char* const captions[ColumnCount] = {"",
                                                          QT_TR_NOOP("选择"),
                                                          QT_TR_NOOP("类别"),
                                                          QT_TR_NOOP("名称"),
                                                          QT_TR_NOOP("网址"),
                                                          QT_TR_NOOP("序号"),
                                                          QT_TR_NOOP("差异")};
        if (section >= 0 && section < ColumnCount)
            return tr(captions[section]);
    }
    if (role == Qt::TextAlignmentRole)
        return section == 1 ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

bool DuplicateGridModel::hasNearGroups() const
{
    return std::any_of(m_rows.cbegin(), m_rows.cend(), [](const Row& r) { return r.nearGroup > 0; });
}

QString DuplicateGridModel::differenceText(const Row& row)
{
    if (row.nearGroup == 0)
        return {};
    if (row.differences == 0)
        return tr("近似组 %1").arg(row.nearGroup);
    // The Chinese words are the ones the command line prints; another language puts its own
    // together from the same parts.
    static const char* const OnlyOne = QT_TR_NOOP("仅%1不同");
    // tr() returns the source text when it has no translation for it, so equality means the
    // Chinese wording is in use.
    if (tr(OnlyOne) == QString::fromUtf8(OnlyOne))
        return NearDuplicates::describe(row.differences);
    // Bit n of the differences belongs to entry n, so the order is fixed. A value of 5 has bits 0
    // and 2 set and picks 协议 and 末尾斜杠.
    static const char* const Names[] = {QT_TR_NOOP("协议"),         QT_TR_NOOP("www 前缀"),
                                        QT_TR_NOOP("末尾斜杠"),     QT_TR_NOOP("默认端口"),
                                        QT_TR_NOOP("主机名大小写"), QT_TR_NOOP("空查询或片段"),
                                        QT_TR_NOOP("index 页"),     QT_TR_NOOP("追踪参数")};
    QStringList parts;
    for (unsigned bit = 0; bit < std::size(Names); ++bit) {
        if (row.differences & (1u << bit))
            parts << tr(Names[bit]);
    }
    if (parts.size() == 1)
        return tr(OnlyOne).arg(parts.front());
    return tr("%1不同").arg(parts.join(tr("、")));
}

Qt::ItemFlags DuplicateGridModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 1)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

Tfrmdup::Tfrmdup(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmdup"));
    setWindowTitle(tr("重复项列表"));
    setSizeGripEnabled(true);
    // The dialog is still hidden, so Qt holds the resize event back until it is shown; by then the
    // children that resizeEvent() places exist.
    resize(948, 614);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Button1 = new QPushButton(tr("删除重复项"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(16, 10, 81, 25);
    Button2 = new QPushButton(tr("不删除"), Panel1);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(103, 10, 81, 25);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    m_model = new DuplicateGridModel(this);
    // One width for each column. The first six add up to 943 pixels and fit the dialog's 948; the
    // seventh is hidden until it is needed.
    AdvStringGrid1 =
        StringGridView::create(this, "AdvStringGrid1", m_model, pixelFont(QStringLiteral("宋体"), 12),
                               {15, 37, 178, 256, 393, 64, DifferenceWidth}, this);
    // The review does not sort.
    AdvStringGrid1->horizontalHeader()->setSectionsClickable(false);
    AdvStringGrid1->setColumnHidden(DifferenceColumn, true);
    // Rows arrive either by a reset or by single inserts, so both signals have to lead to the
    // check.
    connect(m_model, &QAbstractItemModel::modelReset, this, &Tfrmdup::showDifferences);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &Tfrmdup::showDifferences);

    RzStatusBar1 = new QWidget(this);
    RzStatusBar1->setObjectName(QStringLiteral("RzStatusBar1"));
    RzStatusPane1 = new QLabel(RzStatusBar1);
    RzStatusPane1->setGeometry(0, 0, 273, StatusHeight);
    RzStatusPane2 = new QLabel(RzStatusBar1);
    RzStatusPane2->setObjectName(QStringLiteral("RzStatusPane2"));
    RzStatusPane2->setGeometry(273, 0, 376, StatusHeight);
    RzStatusPane2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void Tfrmdup::showDifferences()
{
    // Near-duplicates bring the column that says how each differs; the dialog grows by its width,
    // so that the other columns keep theirs.
    if (!AdvStringGrid1->isColumnHidden(DifferenceColumn) || !m_model->hasNearGroups())
        return;
    // From here on the hidden test above returns early, so the dialog grows only once, from 948 to
    // 1168 pixels at its initial size.
    AdvStringGrid1->setColumnHidden(DifferenceColumn, false);
    AdvStringGrid1->setColumnWidth(DifferenceColumn, DifferenceWidth);
    resize(width() + DifferenceWidth, height());
}

void Tfrmdup::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The panel and the status bar keep their heights and the grid takes the rest: 614 - 41 - 19 =
    // 554 pixels at the initial height.
    Panel1->setGeometry(0, 0, width(), PanelHeight);
    AdvStringGrid1->setGeometry(0, PanelHeight, width(), height() - PanelHeight - StatusHeight);
    RzStatusBar1->setGeometry(0, height() - StatusHeight, width(), StatusHeight);
}

bool Tfrmdup::eventFilter(QObject* watched, QEvent* event)
{
    int col = -1;
    int row = -1;
    if (StringGridView::cellUnderMouse(AdvStringGrid1, watched, event, &col, &row))
        RzStatusPane2->setText(LinkGridModel::cellReadout(col, row));
    // The event is only observed, not consumed, so the grid still receives its mouse moves and
    // clicks.
    return QDialog::eventFilter(watched, event);
}

int Tfrmdup::showModal()
{
    if (autoAnswer())
        return autoAnswer()(*this);
    if (parentWidget()) {
        // Centred by hand on the owner: a 1000 x 700 frame at (100, 100) has its centre at (599,
        // 449), which puts a 948 x 614 dialog at (125, 142). Rows filled in beforehand may already
        // have widened the dialog, and width() takes that into account.
        const QRect owner = parentWidget()->frameGeometry();
        move(owner.center() - QPoint(width() / 2, height() / 2));
    }
    return exec();
}

void Tfrmdup::setAutoAnswer(Answer answer)
{
    autoAnswer() = std::move(answer);
}
