#include "EventPump.h"

#include <QCoreApplication>

QElapsedTimer EventPump::s_sinceLast;
int EventPump::s_intervalMs = 10;

void EventPump::pump()
{
    if (s_sinceLast.isValid() && s_sinceLast.elapsed() < s_intervalMs)
        return;
    pumpNow();
}

void EventPump::pumpNow()
{
    QCoreApplication::processEvents();
    s_sinceLast.start();
}
