// quorvane-cli: the window's bookmark clean-up from a script or over SSH, on the same core,
// without widgets or a display.

#include "bookmarks/BrowserProfiles.h"
#include "checker/RowClient.h"
#include "cli/CliArguments.h"
#include "cli/CliSession.h"
#include "cli/OutputCheck.h"

#include "desktop/EnglishTranslation.h"
#include "desktop/FileLocations.h"

#include <QCoreApplication>
#include <QDir>

#include <clocale>
#include <csignal>
#include <cstdio>

namespace {

extern "C" void onInterrupt(int)
{
    CliSession::requestInterrupt();
    // A second Ctrl-C ends the program at once.
    std::signal(SIGINT, SIG_DFL);
}

} // namespace

int main(int argc, char** argv)
{
    // libcurl's global set-up runs once, before any worker thread exists.
    initHttpClient();
    QCoreApplication app(argc, argv);
    FileLocations::nameApplication();
    // The command line speaks English whatever the locale: the core's texts are Chinese in the
    // sources, and the system's error texts behind a file's error string follow LC_MESSAGES.
    std::setlocale(LC_MESSAGES, "C");
    if (!EnglishTranslation::install(app))
        std::fputs("quorvane-cli: the English messages cannot be loaded\n", stderr);

    CliArguments arguments;
    try {
        arguments = CliArguments::parse(QCoreApplication::arguments().mid(1));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "quorvane-cli: %s\n\n%s", e.what(), CliArguments::usage().toUtf8().constData());
        return 2;
    }
    if (arguments.help) {
        std::fputs(CliArguments::usage().toUtf8().constData(), stdout);
        return 0;
    }
    if (arguments.version) {
        std::printf("Quorvane %s\n", qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    if (arguments.command == CliArguments::Command::Profiles) {
        for (const BrowserProfile& profile : findBrowserProfiles()) {
            const QString line = profile.browser + QLatin1Char('\t') + profile.profile + QLatin1Char('\t') +
                                 QDir::toNativeSeparators(profile.path) + QLatin1Char('\n');
            std::fputs(line.toUtf8().constData(), stdout);
        }
        return 0;
    }
    try {
        const QString databasePath = FileLocations::forApplication().databasePath();
        OutputCheck::check(arguments, OutputCheck::protectedFiles(arguments, databasePath));
    } catch (const OutputRefused& e) {
        std::fprintf(stderr, "quorvane-cli: %s\n", e.what());
        return 2;
    }

    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);

    try {
        CliSession session(arguments);
        return session.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvane-cli: %s\n", e.what());
        return 1;
    }
}
