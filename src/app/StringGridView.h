#pragma once

#include <QFont>
#include <QString>

#include <initializer_list>

class QAbstractItemModel;
class QEvent;
class QObject;
class QTableView;
class QWidget;

// The look and behaviour shared by the program's string grids (the link grid and the
// duplicate grid): a header row, a centred check box column, no in-place editing, range
// selection, the whole text of a cut cell in a tooltip, and the cell under the mouse reported
// to a watcher.
namespace StringGridView {

QFont pixelFont(const QString& family, int pixels, bool bold = false);

// A grid view over model with the given cell font and column widths; mouseWatcher receives
// the mouse moves over the cells and over the header.
QTableView* create(QWidget* parent, const char* objectName, QAbstractItemModel* model, const QFont& cellFont,
                   std::initializer_list<int> columnWidths, QObject* mouseWatcher);

// For a mouse move that the watcher sees, the cell under the pointer in grid coordinates (the
// header row is row 0). False when the event is not such a move or no cell is under it.
bool cellUnderMouse(QTableView* grid, QObject* watched, QEvent* event, int* col, int* row);

} // namespace StringGridView
