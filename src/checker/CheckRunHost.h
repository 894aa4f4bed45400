#pragma once

#include "checker/ProxySettings.h"

#include <QString>

class LinkGridModel;

// What a check run needs of the main window. Every call is made on the UI thread; workers
// reach the window only through CheckRun.
class CheckRunHost
{
public:
    virtual ~CheckRunHost() = default;

    virtual LinkGridModel& linkGrid() = 0;
    virtual ProxyFields proxyFields() const = 0;                      // Edit2, cbb1, Edit3, Edit5, Edit4
    virtual void setCheckButton(const QString& caption, int tag) = 0; // btn2
    virtual void setValidText(const QString& text) = 0;               // Label5
    virtual void setInvalidText(const QString& text) = 0;             // Label7
    virtual void setStatusText(const QString& text) = 0;              // RzStatusPane1
    virtual void setProgressVisible(bool visible) = 0;                // pb1
    virtual void setProgressMax(int max) = 0;
    virtual void setProgressPos(int pos) = 0;
    virtual void showError(const QString& message) = 0; // the error box

    // Every answer of the run so far failed without any response from silentHosts different
    // hosts in a row, and the hosts that answered earlier in the run (if any did) no longer
    // answer either: the network may be down rather than the sites. True to go on and tick
    // those rows, false to stop the run without ticking them. Whoever cannot ask stops.
    virtual bool askGoOnWithoutNetwork(int silentHosts)
    {
        (void)silentHosts;
        return false;
    }
    // The run stopped because the proxy kept failing; the message names the proxy.
    virtual void showProxyFailure(const QString& message) { showError(message); }
};
