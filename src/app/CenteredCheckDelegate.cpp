/*
 * Replaces the style's own check box with one centred in the cell and handles its clicks and keys
 * itself. initStyleOption() reads the check state from the model, the style draws the cell without
 * its box, and a second call draws the box in the middle. Painting and hit testing both take the
 * box from checkRect(), so the area that reacts is the area that is drawn. A toggle goes to the
 * model through setData(); the delegate keeps no state.
 */
#include "CenteredCheckDelegate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

// In a 40 by 20 cell at (0, 0), a 16 by 16 indicator lands at (12, 2).
QRect CenteredCheckDelegate::checkRect(const QStyleOptionViewItem& option, const QWidget* widget)
{
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, widget);
    const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, widget);
    return QStyle::alignedRect(option.direction, Qt::AlignCenter, QSize(w, h), option.rect);
}

void CenteredCheckDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const bool hasCheck = opt.features & QStyleOptionViewItem::HasCheckIndicator;
    const Qt::CheckState state = opt.checkState;
    // With this feature left on, CE_ItemViewItem would draw a second box at its usual place;
    // hasCheck has to be read before this line.
    opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    if (!hasCheck)
        return;
    QStyleOptionViewItem box = opt;
    box.rect = checkRect(option, widget);
    box.state = box.state & ~QStyle::State_HasFocus;
    // A partly checked state is drawn as off, which agrees with editorEvent(), where the next
    // toggle makes it checked.
    box.state |= state == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
}

bool CenteredCheckDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                        const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled))
        return false;
    const QVariant value = index.data(Qt::CheckStateRole);
    if (!value.isValid())
        return false;
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton ||
            !checkRect(option, option.widget).contains(me->position().toPoint()))
            return false;
        if (event->type() == QEvent::MouseButtonDblClick)
            return true; // the release that follows does the toggle
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
    } else {
        return false;
    }
    const auto state = static_cast<Qt::CheckState>(value.toInt());
    // Checked becomes unchecked, and both other states become checked. When the model refuses the
    // change, its false is returned and the event counts as not handled.
    return model->setData(index, state == Qt::Checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}
