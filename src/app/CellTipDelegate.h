#pragma once

#include <QStyledItemDelegate>

// Draws a grid cell as usual and shows the cell's own tooltip (the outcome behind a mark); a cell
// without one, when its column is too narrow for the text, shows the whole text in a tooltip,
// so that a cut title or URL can still be read.
class CellTipDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The text does not fit the cell drawn with option.
    bool isCut(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // The tooltip's text: long texts without spaces (URLs) broken into lines the screen can hold.
    static QString tipText(const QString& text);
};
