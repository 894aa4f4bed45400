#pragma once

#include <QStyledItemDelegate>

// Draws a cell's check box centred in the cell (the selection box column of the link grids)
// and toggles it on a click inside the box.
class CenteredCheckDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    static QRect checkRect(const QStyleOptionViewItem& option, const QWidget* widget);
};
