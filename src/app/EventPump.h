#pragma once

#include <QElapsedTimer>

// Lets the event loop run during a long operation on the UI thread, so the window keeps
// repainting and the progress bar moves. Called once per item; it hands control to the event
// loop at most every few milliseconds, because a full pass of the loop per item would cost more
// than the work itself on files with a hundred thousand links.
class QProgressBar;

class EventPump
{
public:
    static void pump();
    // The progress bar shows the value it was last given from the next run of the loop on:
    // a visible bar repaints itself at once on every step otherwise, which costs more than
    // the work it reports.
    static void setProgress(QProgressBar* bar, int value);
    static void flushProgress();
    // Runs the event loop now, whatever the time since the last run.
    static void pumpNow();
    static void setIntervalMs(int ms) { s_intervalMs = ms; }

private:
    static QElapsedTimer s_sinceLast;
    static QProgressBar* s_bar;
    static int s_pending;
    static int s_intervalMs;
};
