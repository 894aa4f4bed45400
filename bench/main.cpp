#include "Commands.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

struct Command
{
    const char* Name;
    int (*Run)(const QStringList& args);
    const char* Usage;
};

// One line per subcommand.
const Command Commands[] = {
    {"generate", runGenerate, "generate --links N --folders F --depth D --dup-percent P OUT.html"},
    {"parse", runParse, "parse FILE [--dump] [--runs N] [--no-gumbo]"},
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
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() < 2)
        return usage();
    const QString name = args.at(1);
    args = args.mid(2);
    for (const Command& c : Commands) {
        if (name == QLatin1String(c.Name))
            return c.Run(args);
    }
    return usage();
}
