#include "EventPump.h"

#include <QCoreApplication>
#include <QProgressBar>

#include <algorithm>

QElapsedTimer EventPump::s_sinceLast;
int EventPump::s_intervalMs = 10;
QProgressBar* EventPump::s_bar = nullptr;
int EventPump::s_pending = 0;

void EventPump::setProgress(QProgressBar* bar, int value)
{
    if (s_bar && s_bar != bar)
        flushProgress();
    s_bar = bar;
    s_pending = value;
    if (!bar->isVisible())
        flushProgress();
}

void EventPump::flushProgress()
{
    if (!s_bar)
        return;
    // A position past the maximum shows as a full bar.
    const int value = std::clamp(s_pending, s_bar->minimum(), s_bar->maximum());
    if (s_bar->value() != value)
        s_bar->setValue(value);
    s_bar = nullptr;
}

void EventPump::pump()
{
    if (s_sinceLast.isValid() && s_sinceLast.elapsed() < s_intervalMs)
        return;
    pumpNow();
}

void EventPump::pumpNow()
{
    flushProgress();
    QCoreApplication::processEvents();
    s_sinceLast.start();
}
