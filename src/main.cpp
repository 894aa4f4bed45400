#include "app/CommandLine.h"
#include "app/MessageBox.h"
#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "app/WindowHandOff.h"
#include "checker/RowClient.h"
#include "desktop/FileLocations.h"
#include "desktop/UserSettings.h"
#include "store/SqliteQuery.h"
#include "store/TDataModule1.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QStringList>

#include <memory>
#include <optional>

namespace {

// The arguments of a start of the window; --help and --version are answered before (CommandLine).
void describeOptions(QCommandLineParser& options)
{
    options.addPositionalArgument(QStringLiteral("FILE"), QString(), QStringLiteral("[FILE...]"));
}

} // namespace

int main(int argc, char** argv)
{
    // --help and --version answer on the terminal without a display.
    if (const std::optional<int> status = CommandLine::answer(argc, argv))
        return *status;

    // libcurl's global set-up runs once, before any worker thread exists.
    initHttpClient();
    // The browser module's engine shares OpenGL contexts with the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QuorvaneApplication app(argc, argv);
    QCommandLineParser options;
    describeOptions(options);
    options.process(app);

    QuorvaneApplication::installFontSubstitutes();
    app.installTranslations();
    app.applyStyle();
    app.closeOnTerminationSignals(nullptr);

    // Statements show the busy pointer while they run.
    SqliteQuery::setBusyHooks([] { QGuiApplication::setOverrideCursor(Qt::WaitCursor); },
                              [] { QGuiApplication::restoreOverrideCursor(); });

    // The files named on the command line (the desktop's "Open with"); several are merged. A
    // window already running gets them separated by tabs.
    QStringList files;
    for (const QString& argument : options.positionalArguments())
        files << FileLocations::fromCommandLine(argument);
    const QString file = files.join(QLatin1Char('\t'));

    // A window already running over the store takes the file and comes to the front; this
    // start ends at once. One that holds the store but is still starting is waited for a moment.
    const QString databasePath = FileLocations::forApplication().databasePath();
    WindowHandOff handOff(databasePath);
    if (handOff.handOver(file))
        return 0;

    // The store is opened, and what went wrong told, before the window exists. An installed
    // program makes its database in the user's data folder on first start.
    TDataModule1 store;
    if (!QuorvaneApplication::openStore(store, databasePath, [&] { return handOff.handOver(file, 1500); }))
        return 0;
    // Later starts hand their files to this window from now on.
    if (store.con1.isOpen())
        handOff.listen();

    // What the user set in earlier runs; the window writes it back when it closes.
    UserSettings settings;
    // Creating the window loads the browser module; without it the program cannot start.
    std::unique_ptr<TfrmMain> frmMain;
    try {
        frmMain = std::make_unique<TfrmMain>(&store);
    } catch (const std::exception& e) {
        MessageBox::showError(QString::fromUtf8(e.what()));
        return 1;
    }
    frmMain->useSettings(settings);
    app.closeOnTerminationSignals(frmMain.get());
    frmMain->show();

    // The files named at start are opened as a dropped one, several merged into one tree; the
    // import lets the window paint while it runs. Without the store (another Quorvane holds it,
    // the error box said so) there is nothing to import them into.
    if (!files.isEmpty() && store.con1.isOpen())
        QuorvaneApplication::runHandler([&] { frmMain->openFiles(files); });
    // A file handed over by a later start: the window comes to the front and opens it as a
    // dropped one, asking about unsaved work before the import replaces it.
    handOff.setReceiver([&frmMain](const QString& handed) { frmMain->openHandedFile(handed); });
    const int status = app.exec();
    handOff.setReceiver({});
    return status;
}
