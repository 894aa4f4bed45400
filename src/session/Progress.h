#pragma once

// Where a long job shows how far it got: the window's progress bar. Whoever has no use for it
// leaves the calls as they are.
class Progress
{
public:
    virtual ~Progress() = default;

    virtual void setProgressVisible(bool visible) { (void)visible; }
    virtual void setProgressMax(int max) { (void)max; }
    virtual void setProgressPos(int pos) { (void)pos; }
};
