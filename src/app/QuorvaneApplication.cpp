/*
 * Sets up the application object, keeps errors from leaving event handlers and turns termination
 * signals into a normal close of the window. Events delivered through notify() pass through
 * runHandler(), which shows an escaping exception and lets the loop go on. A signal takes a longer
 * path: the handler writes one byte to a socket pair, a notifier reads it in the event loop, and
 * closeRequested() then asks the window to close, trying again every 200 ms while it cannot. The
 * start-up helpers report failures in the error box.
 */
#include "QuorvaneApplication.h"

#include "MessageBox.h"
#include "desktop/EnglishTranslation.h"
#include "desktop/FileLocations.h"

#include "store/StoreClaim.h"
#include "store/TDataModule1.h"

#include <QFile>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include <exception>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A signal handler may only write to a descriptor; the event loop reads the other end.
int g_signalPipe[2] = {-1, -1};
} // namespace
#endif

// Kept outside any namespace, because Q_INIT_RESOURCE declares a function and cannot be expanded
// inside one. It runs before the constructor loads its first ":/" path.
static void initResources()
{
    Q_INIT_RESOURCE(app);
}

QuorvaneApplication::QuorvaneApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    FileLocations::nameApplication();
    // The title is set on each window and box itself; an empty display name keeps the window
    // system from appending one to it.
    setApplicationDisplayName(QString());
    setDesktopFileName(QStringLiteral("org.quorvane.Quorvane"));
    initResources();
    // The icon the desktop shows for the window and its boxes, the one its menu shows too.
    setWindowIcon(QIcon(QStringLiteral(":/quorvane/org.quorvane.Quorvane.svg")));
}

bool QuorvaneApplication::notify(QObject* receiver, QEvent* event)
{
    // Stays false when the handler throws, so the event counts as not handled. With nested events
    // the innermost notify() catches the error, and the code that sent that event carries on.
    bool result = false;
    runHandler([&] { result = QApplication::notify(receiver, event); });
    return result;
}

void QuorvaneApplication::runHandler(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        MessageBox::showError(QString::fromUtf8(e.what()));
    } catch (...) {
        MessageBox::showError(QStringLiteral("Unknown error"));
    }
}

bool QuorvaneApplication::openStore(TDataModule1& store, const QString& path,
                                    const std::function<bool()>& whenInUse)
{
    try {
        const QString notice = store.openRepairing(path);
        if (!notice.isEmpty())
            MessageBox::showError(notice);
    } catch (const StoreInUse& e) {
        // An empty whenInUse must be tested before the call: calling it would throw from inside
        // this catch clause, and the clauses beside it would not catch that.
        if (whenInUse && whenInUse())
            return false;
        MessageBox::showError(QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        MessageBox::showError(QString::fromUtf8(e.what()));
    }
    return true;
}

// The lists are tried in order when the named family is missing. The two Chinese names start with
// the English name of the same font, in case the machine knows it only by that.
void QuorvaneApplication::installFontSubstitutes()
{
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans CJK SC")});
    QFont::insertSubstitutions(QStringLiteral("微软雅黑"),
                               {QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"),
                                QStringLiteral("WenQuanYi Micro Hei"),
                                QStringLiteral("Droid Sans Fallback")});
    QFont::insertSubstitutions(QStringLiteral("宋体"),
                               {QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                                QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Sans CJK SC")});
}

bool QuorvaneApplication::speaksEnglish(const QLocale& uiLocale)
{
    // Only the first, preferred language counts: "en-US" gives true, while "zh-CN" followed by
    // "en-US" gives false. The separator in the prefixes keeps out longer codes that merely begin
    // with "en".
    const QStringList languages = uiLocale.uiLanguages();
    return !languages.isEmpty() && (languages.constFirst() == QLatin1String("en") ||
                                    languages.constFirst().startsWith(QLatin1String("en-")) ||
                                    languages.constFirst().startsWith(QLatin1String("en_")));
}

bool QuorvaneApplication::installTranslations(const QLocale& uiLocale)
{
    auto install = [this](const QLocale& locale, const QString& name, const QString& dir) {
        // installTranslator() takes no ownership, so the application is the parent and keeps the
        // translator alive; one that fails to load is deleted at once.
        auto* translator = new QTranslator(this);
        if (translator->load(locale, name, QStringLiteral("_"), dir)) {
            installTranslator(translator);
            return true;
        }
        delete translator;
        return false;
    };
    // The program's texts are Chinese in the source; Qt's own texts are English there.
    if (speaksEnglish(uiLocale))
        return EnglishTranslation::install(*this);
    install(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return false;
}

bool QuorvaneApplication::applyStyle()
{
    QFile file(QStringLiteral(":/quorvane/onyxblue.qss"));
    // Opened before anything is changed, so a failure leaves the current style in place.
    if (!file.open(QIODevice::ReadOnly)) {
        MessageBox::showError(QStringLiteral("Cannot load the visual style \"Onyx Blue\": ") +
                              file.errorString());
        return false;
    }
    setStyle(QStringLiteral("Fusion"));
    setStyleSheet(QString::fromUtf8(file.readAll()));
    return true;
}

void QuorvaneApplication::closeOnTerminationSignals(QWidget* window)
{
    m_windowToClose = window;
#ifdef Q_OS_UNIX
    // The pair is made once; a later call only changes the window and sets the handlers again. It
    // must exist before the handlers do, since they write to it. If it cannot be made, the signals
    // keep the action they had.
    if (g_signalPipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
            return;
        auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            char byte;
            if (::read(g_signalPipe[1], &byte, 1) == 1)
                closeRequested();
        });
    }
    struct sigaction action = {};
    action.sa_handler = &QuorvaneApplication::onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts are resumed where the system allows it, instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
#endif
}

// Runs in signal context, where Qt calls and memory allocation are not allowed but write() is. The
// byte holds the signal number, 15 for SIGTERM, though the reader only cares that a byte came.
void QuorvaneApplication::onTerminationSignal(int signal)
{
#ifdef Q_OS_UNIX
    const char byte = char(signal);
    [[maybe_unused]] const auto written = ::write(g_signalPipe[0], &byte, 1);
#else
    Q_UNUSED(signal);
#endif
}

// Set before close() is called, so the window's close handling already sees it through
// closingOnSignal().
bool QuorvaneApplication::s_closingOnSignal = false;

void QuorvaneApplication::closeRequested()
{
    // The timer belongs to the application object, so a pending retry ends with it.
    auto askAgain = [this] { QTimer::singleShot(200, this, [this] { closeRequested(); }); };
    // Until the event loop runs (while a file named at start is imported, say), closing could
    // not end the program; the request waits for it.
    if (!m_windowToClose || QThread::currentThread()->loopLevel() == 0) {
        askAgain();
        return;
    }
    // A window that is not on screen has nothing to close, so the event loop is ended directly.
    if (!m_windowToClose->isVisible()) {
        quit();
        return;
    }
    // A busy window refuses to close; it is asked again once the work had time to end.
    s_closingOnSignal = true;
    // close() returns false when the window ignores the close event; one that stays busy for a
    // second is asked about five more times.
    if (!m_windowToClose->close())
        askAgain();
}
