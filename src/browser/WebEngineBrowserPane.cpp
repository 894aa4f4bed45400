// The browser pane on Qt WebEngine, built as a module that the program loads at run time.

#include "app/BrowserPane.h"

#include <QQuickWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>

#include <unistd.h>

namespace {

class WebEngineBrowserPane : public BrowserPane
{
public:
    explicit WebEngineBrowserPane(QWidget* parent) : m_container(new QWidget(parent))
    {
        m_container->setObjectName(QStringLiteral("WkeWebbrowser1"));
        m_container->setStyleSheet(QStringLiteral("background-color: #000000;"));
        auto* layout = new QVBoxLayout(m_container);
        layout->setContentsMargins(0, 0, 0, 0);
        // Chromium's view draws through a Qt Quick widget. When such a widget first appears in
        // a window already shown, Qt destroys the window's native window and makes a new one for
        // the widget's kind of surface, which also loses the keyboard focus. A hidden widget of
        // the same kind, there before the window is shown, makes it start with that surface.
        (new QQuickWidget(m_container))->hide();
    }

    QWidget* widget() override { return m_container; }

    void loadUrl(const QString& url) override
    {
        ensureView();
        m_view->load(QUrl::fromUserInput(url));
    }

private:
    // Chromium starts with the first view, so start-up does not pay for it.
    void ensureView()
    {
        if (m_view)
            return;
        m_view = new QWebEngineView(m_container);
        m_view->setAcceptDrops(false);
        m_view->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        m_view->page()->setBackgroundColor(Qt::black);
        m_container->layout()->addWidget(m_view);
        QObject::connect(m_view, &QWebEngineView::titleChanged, m_container, [this](const QString& title) {
            if (titleChanged)
                titleChanged(title);
        });
        QObject::connect(m_view->page(), &QWebEnginePage::loadingChanged, m_container,
                         [this](const QWebEngineLoadingInfo& info) {
                             LoadResult result;
                             switch (info.status()) {
                             case QWebEngineLoadingInfo::LoadSucceededStatus:
                                 result = WKE_LOADING_SUCCEEDED;
                                 break;
                             case QWebEngineLoadingInfo::LoadFailedStatus:
                                 result = WKE_LOADING_FAILED;
                                 break;
                             case QWebEngineLoadingInfo::LoadStoppedStatus:
                                 result = WKE_LOADING_CANCELED;
                                 break;
                             default:
                                 return;
                             }
                             if (loadEnded)
                                 loadEnded(info.url().toString(), result);
                         });
    }

    QWidget* m_container;
    QWebEngineView* m_view = nullptr;
};

} // namespace

extern "C" Q_DECL_EXPORT BrowserPane* quorvane_create_browser_pane(QWidget* parent)
{
    // Chromium refuses to run as root with its sandbox on; only then is it turned off.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The pane previews pages the user asks for and nothing else: no background fetches.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-background-networking")) {
        flags += " --disable-background-networking --disable-component-update --disable-sync";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    }
    return new WebEngineBrowserPane(parent);
}
