#include "CellTipDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

namespace {
constexpr int TipLineLength = 100;
} // namespace

bool CellTipDelegate::isCut(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (opt.text.isEmpty())
        return false;
    const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    // The style keeps a margin on each side of the text within its rectangle.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
    return opt.fontMetrics.horizontalAdvance(opt.text) > textRect.width() - 2 * margin;
}

QString CellTipDelegate::tipText(const QString& text)
{
    if (text.size() <= TipLineLength)
        return text;
    QString lines;
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype length = qMin<qsizetype>(TipLineLength, text.size() - from);
        // Half a surrogate pair at the end of a line would show as a box.
        if (from + length < text.size() && text.at(from + length - 1).isHighSurrogate())
            --length;
        if (!lines.isEmpty())
            lines += QLatin1Char('\n');
        lines += text.mid(from, length);
        from += length;
    }
    return lines;
}

bool CellTipDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // A tooltip of the model's own (an attempt's outcome on its mark) always shows; otherwise
    // only a text that does not fit gets one.
    QString tip = index.data(Qt::ToolTipRole).toString();
    if (tip.isEmpty() && isCut(option, index))
        tip = index.data(Qt::DisplayRole).toString();
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), tipText(tip), view, view->visualRect(index));
    return true;
}
