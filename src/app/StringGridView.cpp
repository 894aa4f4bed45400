/*
 * Builds the table views used as string grids and turns mouse moves over them into grid
 * coordinates. The create function installs the caller's watcher on two viewports, the cells' and
 * the header's. The watcher's event filter then hands what it receives to cellUnderMouse, which
 * tells the two apart by pointer.
 */
#include "StringGridView.h"

#include "CellTipDelegate.h"
#include "CenteredCheckDelegate.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QTableView>

namespace StringGridView {

QFont pixelFont(const QString& family, int pixels, bool bold)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QTableView* create(QWidget* parent, const char* objectName, QAbstractItemModel* model, const QFont& cellFont,
                   std::initializer_list<int> columnWidths, QObject* mouseWatcher)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(QString::fromLatin1(objectName));
    grid->setModel(model);
    grid->setFont(cellFont);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setItemDelegate(new CellTipDelegate(grid));
    // A column's delegate takes precedence over the view's, so column 1 does not use
    // CellTipDelegate.
    grid->setItemDelegateForColumn(1, new CenteredCheckDelegate(grid));
    grid->setWordWrap(false);
    // Without tracking, Qt sends moves only while a button is held.
    grid->setMouseTracking(true);
    grid->viewport()->installEventFilter(mouseWatcher);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->verticalHeader()->setMinimumSectionSize(8);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    QHeaderView* header = grid->horizontalHeader();
    header->setFixedHeight(22);
    header->setFont(pixelFont(QStringLiteral("Tahoma"), 11, true));
    header->setHighlightSections(false);
    header->setMouseTracking(true);
    header->viewport()->installEventFilter(mouseWatcher);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(8);
    int column = 0;
    // The model must already have its columns: the header ignores a width for a section it lacks.
    for (const int width : columnWidths)
        grid->setColumnWidth(column++, width);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    return grid;
}

bool cellUnderMouse(QTableView* grid, QObject* watched, QEvent* event, int* col, int* row)
{
    if (event->type() != QEvent::MouseMove)
        return false;
    const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
    if (watched == grid->viewport()) {
        const QModelIndex index = grid->indexAt(pos);
        if (!index.isValid())
            return false;
        *col = index.column();
        *row = index.row() + 1;
        // View row 0 is reported as 1, since 0 stands for the header.
        return true;
    }
    if (watched == grid->horizontalHeader()->viewport()) {
        *col = grid->horizontalHeader()->logicalIndexAt(pos);
        *row = 0;
        // Right of the last section the index is -1, so both outputs are written even though the
        // result is false.
        return *col >= 0;
    }
    return false;
}

} // namespace StringGridView
