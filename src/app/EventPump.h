#pragma once

#include <QElapsedTimer>

class QProgressBar;

// Lets the event loop run during a long operation on the window's UI thread, so the window keeps
// repainting and its progress bar moves. Called once per item; it hands control to the event
// loop at most every few milliseconds, because a full pass of the loop per item would cost more
// than the work itself on files with a hundred thousand links. Owned by the window whose bar it
// moves.
class EventPump
{
public:
    explicit EventPump(QProgressBar* bar);

    void pump();
    // Runs the event loop now, whatever the time since the last run.
    void pumpNow();
    // The bar shows the value it was last given from the next run of the loop on: a visible bar
    // repaints itself at once on every step otherwise, which costs more than the work it reports.
    void setProgress(int value);
    void flushProgress();
    void setIntervalMs(int ms) { m_intervalMs = ms; }

private:
    QProgressBar* m_bar;
    QElapsedTimer m_sinceLast;
    int m_intervalMs = 10;
    int m_pending = 0;
    bool m_hasPending = false;
};
