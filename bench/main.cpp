/*
 * Looks up the first argument in a table of commands and passes the remaining arguments to the
 * matching function, whose return value becomes the exit code. The usage text is printed from the
 * same table, so one new row adds a command to both. The row also decides which application object
 * is built, and that object must exist before the command runs because the arguments are read back
 * from it.
 */
#include "Commands.h"

#include "app/QuorvaneApplication.h"
#include "checker/RowClient.h"

#include <QCoreApplication>

#include <memory>

#include <cstdio>
#include <cstring>

namespace {

struct Command
{
    const char* Name;
    int (*Run)(const QStringList& args);
    const char* Usage;
    bool NeedsWindow; // runs the real main window, offscreen
};

// One line per subcommand.
const Command Commands[] = {
    {"generate", runGenerate,
     "generate --links N --folders F --depth D --dup-percent P [--long-title BYTES] OUT.html", false},
    {"parse", runParse, "parse FILE [--dump] [--runs N] [--no-gumbo]", false},
    {"near", runNear, "near FILE [--runs N]", false},
    {"stores", runStores, "stores [--links N] [--runs N]", false},
    {"import", runImport, "import FILE [--confirm-duplicates] [--again]", true},
    {"save", runSave, "save FILE [--out PATH]", true},
    {"remove", runRemove, "remove FILE --tick-percent P", true},
    {"filter", runFilter, "filter FILE --text T", true},
    {"check", runCheck, "check --rows N [--hang P] [--hosts H] [--hostile P]", true},
    {"cli-check", runCliCheck, "cli-check --links N [--folders F]", false},
};

int usage()
{
    std::fprintf(stderr, "usage: quorvane-bench COMMAND ...\n");
    for (const Command& c : Commands)
        std::fprintf(stderr, "  quorvane-bench %s\n", c.Usage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const Command* command = nullptr;
    if (argc >= 2) {
        for (const Command& c : Commands) {
            if (std::strcmp(argv[1], c.Name) == 0)
                command = &c;
        }
    }
    if (!command)
        return usage();

    std::unique_ptr<QCoreApplication> app;
    if (command->NeedsWindow) {
        // The platform is chosen while the application object is built, so the variable is set
        // before that; a value already in the environment wins.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        initHttpClient();
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        app = std::make_unique<QuorvaneApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Drops the program name and the command, so "save a.html --out b.html" reaches runSave as
    // a.html, --out, b.html.
    return command->Run(app->arguments().mid(2));
}
