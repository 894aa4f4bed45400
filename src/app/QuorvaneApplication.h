#pragma once

#include <QApplication>
#include <QLocale>
#include <QPointer>

#include <functional>

class TDataModule1;

// The application object. Errors that escape an event handler end that handler and are
// caught here, once, and shown in the error box; the event loop then goes on.
class QuorvaneApplication : public QApplication
{
    Q_OBJECT
public:
    QuorvaneApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Runs a handler the way the event loop does: an error that escapes it ends it and is
    // shown in the error box.
    static void runHandler(const std::function<void()>& handler);

    // Start-up's open of the store at path, before the window. What the user is to be told goes
    // to the error box. A store that cannot be opened, or that another Quorvane holds, stays
    // closed: the window still opens and each later statement fails with its own error. A
    // damaged one is replaced. When another Quorvane holds the store, whenInUse is asked first:
    // true means it dealt with that (a window already running took over), nothing is shown and
    // openStore returns false.
    static bool openStore(TDataModule1& store, const QString& path,
                          const std::function<bool()>& whenInUse = {});

    // Fonts that the window names but the machine may lack fall back to installed fonts of the
    // same role.
    static void installFontSubstitutes();
    // Chinese is the program's own language and its default, Qt's dialogs included. A desktop
    // whose interface language is English gets the English translation instead; true when it
    // was installed.
    bool installTranslations(const QLocale& uiLocale = QLocale::system());
    static bool speaksEnglish(const QLocale& uiLocale);
    // Applies the dark "Onyx Blue" look; false (after an error box) when it cannot be loaded.
    bool applyStyle();

    // SIGTERM (the session ending), SIGINT and SIGHUP close the window the way its close button
    // does, so that the store is closed properly; a window busy with an import is asked again
    // until it lets go.
    void closeOnTerminationSignals(QWidget* window);
    // True once such a signal asked the window to close: the window asks no question then.
    static bool closingOnSignal() { return s_closingOnSignal; }

private:
    static void onTerminationSignal(int signal);
    void closeRequested();

    QPointer<QWidget> m_windowToClose;
    static bool s_closingOnSignal;
};
