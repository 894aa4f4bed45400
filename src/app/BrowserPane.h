#pragma once

#include <QString>

#include <functional>

class QWidget;

// The embedded browser of the browse area. The program loads it at run time from the module
// next to the executable; the module creates the engine's view on the first load.
class BrowserPane
{
public:
    enum LoadResult
    {
        WKE_LOADING_SUCCEEDED,
        WKE_LOADING_FAILED,
        WKE_LOADING_CANCELED
    };

    virtual ~BrowserPane() = default;

    // The pane's widget, to be placed by the window.
    virtual QWidget* widget() = 0;
    // Loads a web address or a local file path, asynchronously.
    virtual void loadUrl(const QString& url) = 0;

    // Both arrive on the UI thread.
    std::function<void(const QString& title)> titleChanged;
    std::function<void(const QString& url, LoadResult result)> loadEnded;
};

// The one function the module exports.
extern "C" using CreateBrowserPaneFunction = BrowserPane * (*)(QWidget * parent);
#define QUORVANE_BROWSER_ENTRY "quorvane_create_browser_pane"
