#pragma once

#include <QElapsedTimer>

// Lets the event loop run during a long operation on the UI thread, so the window keeps
// repainting and the progress bar moves. Called once per item; it hands control to the event
// loop at most every few milliseconds, because a full pass of the loop per item would cost more
// than the work itself on files with a hundred thousand links.
class EventPump
{
public:
    static void pump();
    // Runs the event loop now, whatever the time since the last run.
    static void pumpNow();
    static void setIntervalMs(int ms) { s_intervalMs = ms; }

private:
    static QElapsedTimer s_sinceLast;
    static int s_intervalMs;
};
