/*
 * Turns the command line into a CliArguments value or throws UsageError with a message that names
 * the problem. Two tables drive parse(): Commands maps the first argument to a command, and
 * Options tells for each option which commands accept it, whether a value follows and how to store
 * it. Arguments that do not start with "--" are collected as files, and what a command requires is
 * checked after the loop. The help text is written by hand, apart from the tables.
 */
#include "cli/CliArguments.h"

#include <QUrl>

namespace {

using Command = CliArguments::Command;

// Gives each command its own bit, so that one unsigned can hold a set of commands. The
// enumerator's number must stay below the width of unsigned.
constexpr unsigned bit(Command c)
{
    return 1u << unsigned(c);
}

// One row of the option table. parse() needs no code of its own for an option, so a new one takes
// a row here, a field to store into and its lines in usage().
struct Option
{
    const char* name;
    // When true, the next argument is consumed as the value, and an empty one is refused.
    bool takesValue;
    unsigned commands; // bit(Command) of each command that accepts it
    // Receives an empty string for an option without a value. It may throw, as --proxy does
    // through parseProxy(), and parse() lets the exception pass on to its caller.
    void (*store)(CliArguments& arguments, const QString& value);
};

// The lambdas capture nothing, which lets them convert to the plain function pointer in Option. No
// row carries the bit of List or Profiles, so these two commands refuse each option except the
// help and version requests that parse() handles first.
const Option Options[] = {
    {"--out", true, bit(Command::Save) | bit(Command::Check),
     [](CliArguments& a, const QString& v) { a.out = v; }},
    {"--dead", true, bit(Command::Check), [](CliArguments& a, const QString& v) { a.dead = v; }},
    {"--report", true, bit(Command::Check), [](CliArguments& a, const QString& v) { a.report = v; }},
    {"--assume-online", false, bit(Command::Check),
     [](CliArguments& a, const QString&) { a.assumeOnline = true; }},
    {"--tick-suspect", false, bit(Command::Check),
     [](CliArguments& a, const QString&) { a.tickSuspect = true; }},
    {"--drop-duplicates", false, bit(Command::Save) | bit(Command::Check),
     [](CliArguments& a, const QString&) { a.dropDuplicates = true; }},
    {"--proxy", true, bit(Command::Check),
     [](CliArguments& a, const QString& v) { a.proxy = CliArguments::parseProxy(v); }},
    {"--drop-emptied-folders", false, bit(Command::Check),
     [](CliArguments& a, const QString&) { a.dropEmptiedFolders = true; }},
    {"--near", false, bit(Command::Dups), [](CliArguments& a, const QString&) { a.nearDuplicates = true; }},
    {"--drop-near-duplicates", false, bit(Command::Save) | bit(Command::Check),
     [](CliArguments& a, const QString&) { a.dropNearDuplicates = true; }},
    {"--update-moved", false, bit(Command::Check),
     [](CliArguments& a, const QString&) { a.updateMoved = true; }},
};

// Names are compared exactly and with case, so "Check" is an unknown command.
const struct
{
    const char* name;
    Command command;
} Commands[] = {{"list", Command::List},
                {"save", Command::Save},
                {"check", Command::Check},
                {"dups", Command::Dups},
                {"profiles", Command::Profiles}};

QString text(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

// Nothing here is derived from the tables or from the checker: a changed option, limit or exit
// status has to be changed in this text too. The "three attempts", for one, repeat AttemptsPerRow
// in TMyThread.cpp.
QString CliArguments::usage()
{
    return text("usage: quorvane-cli list FILE...\n"
                "       quorvane-cli save FILE... --out OUT.html [--drop-duplicates]\n"
                "                         [--drop-near-duplicates]\n"
                "       quorvane-cli check FILE... [--out OUT.html] [--dead DEAD.html] [--drop-duplicates]\n"
                "                          [--drop-near-duplicates] [--drop-emptied-folders]\n"
                "                          [--report REPORT.csv] [--assume-online] [--tick-suspect]\n"
                "                          [--update-moved]\n"
                "                          [--proxy http://[user[:pass]@]host:port | "
                "socks5://[user[:pass]@]host:port]\n"
                "       quorvane-cli dups FILE... [--near]\n"
                "       quorvane-cli profiles\n"
                "       quorvane-cli --help | --version\n"
                "\n"
                "  list    import FILE and print one line per link:\n"
                "          folder path TAB title TAB url\n"
                "  save    import FILE, then save the bookmark tree as OUT.html\n"
                "  check   import FILE, check every link as the window does (50 workers, three\n"
                "          attempts), then write the dead links inside their folders to DEAD.html\n"
                "          and the tree without them to OUT.html; without either it only reports\n"
                "  dups    import FILE and print the groups of links with the same URL, one line\n"
                "          per link: group number TAB folder path TAB title TAB url TAB how it\n"
                "          differs from the group's first link (empty without --near)\n"
                "  profiles  print the browser profiles found under the home folder, one line per\n"
                "          profile: browser TAB profile TAB path of its bookmarks, which every\n"
                "          command above takes as FILE\n"
                "\n"
                "FILE is a Netscape bookmark file (the HTML a browser exports), a Firefox profile's\n"
                "places.sqlite or the Bookmarks file of a Chrome, Chromium, Edge, Brave, Vivaldi or\n"
                "Opera profile, told apart by content. A browser's own store is only read, never\n"
                "written; Firefox's is read from a copy, so it can stay open in Firefox.\n"
                "\n"
                "Several FILEs (the bookmarks of several browsers) become one tree: toolbar with\n"
                "toolbar, other bookmarks with other bookmarks, menu with menu whatever their\n"
                "names, folders with the same path merged, the first FILE's items first. list\n"
                "then tells how many links came from each FILE, on standard error.\n"
                "\n"
                "  --drop-duplicates  delete the links the duplicate review ticks: every link whose\n"
                "                     URL equals the one before it in URL order\n"
                "  --drop-near-duplicates\n"
                "                     keep one link of each group of near-duplicates (see --near):\n"
                "                     the first https one, else the first in the file\n"
                "  --drop-emptied-folders\n"
                "                     remove the folders that the dead links leave empty, with the\n"
                "                     separators in them; folders empty in FILE stay\n"
                "  --proxy URL        check through an HTTP or SOCKS5 proxy\n"
                "  --report FILE.csv  write the check report: folder, title, URL, each attempt's\n"
                "                     outcome, the verdict, the final URL and the new URL of a\n"
                "                     link that moved (UTF-8 with a BOM)\n"
                "  --assume-online    when no host answers at all, judge the links dead anyway\n"
                "  --tick-suspect     treat suspect links (deep links sent to a home page) as dead:\n"
                "                     they go to DEAD.html and leave OUT.html too\n"
                "  --update-moved     give the links that moved their new URLs in OUT.html: links\n"
                "                     whose every attempt reached the page through permanent\n"
                "                     redirects (301, 308) alone, at one other URL; the summary\n"
                "                     line then counts them (moved M)\n"
                "  --near             dups prints the groups of links whose URLs open the same page\n"
                "                     though their text differs: only the scheme (http/https), a\n"
                "                     leading www., the host's case, a default port, a trailing\n"
                "                     slash, an empty query or fragment, a final index.html,\n"
                "                     index.htm or index.php, or tracking parameters (utm_*,\n"
                "                     fbclid, gclid, spm, ref, from, ...) differ\n"
                "\n"
                "Links that are not web links (javascript:, place:, mailto:, ...) are not checked\n"
                "and count as undecided. A login (401), a refusal of robots (403, 999), maintenance\n"
                "(503) or a 429 answer never makes a link dead; a page that says it does not exist,\n"
                "a parked domain and a redirect loop do. When 20 different hosts in a row fail\n"
                "without any answer, check first asks hosts that answered before; only when they\n"
                "fail too (the network seems down) does it judge no link dead: it says so, writes\n"
                "neither OUT nor DEAD and exits with status 3, unless --assume-online is given.\n"
                "When the proxy fails 10 times, the check stops, writes neither file and exits\n"
                "with status 1.\n"
                "\n"
                "Progress goes to standard error, the summary line to standard output:\n"
                "  links N, valid V, invalid I, suspect S, undecided U, seconds T\n"
                "with --update-moved:\n"
                "  links N, valid V, invalid I, suspect S, undecided U, moved M, seconds T\n"
                "and with --drop-emptied-folders also \", emptied folders removed F\".\n"
                "Exit status: 0 done, 1 runtime error or proxy failure, 2 usage error,\n"
                "3 network seems down (nothing written), 130 interrupted.\n");
}

ProxyFields CliArguments::parseProxy(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    ProxyFields fields;
    if (url.scheme() == QLatin1String("http"))
        fields.typeIndex = 0;
    else if (url.scheme() == QLatin1String("socks5"))
        fields.typeIndex = 1;
    else
        throw UsageError("--proxy needs an http:// or socks5:// address: " + text.toStdString());
    if (!url.isValid() || url.host().isEmpty() || url.port() <= 0 ||
        (!url.path().isEmpty() && url.path() != QLatin1String("/")))
        throw UsageError("--proxy needs host and port: " + text.toStdString());
    fields.host = url.host();
    // Back to text, because the field holds a string.
    fields.port = QString::number(url.port());
    // QUrl decodes percent escapes in user and password, so a ":" or "@" inside them can be given
    // as "%3A" or "%40".
    fields.user = url.userName();
    fields.password = url.password();
    return fields;
}

// Expects the arguments without the program name, the command first. An option placed before the
// command is therefore reported as an unknown command.
CliArguments CliArguments::parse(const QStringList& args)
{
    CliArguments parsed;
    // Looked for at each position and before all checks, so help works even in a command line that
    // is otherwise wrong. It also wins over --version, and it counts where it stands as another
    // option's value.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        parsed.help = true;
        return parsed;
    }
    if (args.contains(QLatin1String("--version"))) {
        parsed.version = true;
        return parsed;
    }
    // Must come before constFirst() below, which needs a list that is not empty.
    if (args.isEmpty())
        throw UsageError("no command given");

    bool known = false;
    for (const auto& c : Commands) {
        if (args.constFirst() == QLatin1String(c.name)) {
            parsed.command = c.command;
            known = true;
        }
    }
    if (!known)
        throw UsageError("unknown command: " + args.constFirst().toStdString());

    // Starts after the command. Files and options may be mixed in any order, and when an option is
    // repeated its store runs again, so the later value replaces the earlier one.
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // An argument with a single dash, such as "-x", is taken as a file name. Empty arguments
        // are skipped without an error.
        if (!arg.startsWith(QLatin1String("--"))) {
            if (!arg.isEmpty())
                parsed.files << arg;
            continue;
        }
        const Option* option = nullptr;
        for (const Option& o : Options) {
            // The whole argument must match, so "--out=a.html" is not recognised; the value has to
            // be the next argument.
            if (arg == QLatin1String(o.name))
                option = &o;
        }
        // Tested before the value is read: "dups --out a.html" fails because the row for --out has
        // only the Save and Check bits, and the message is the same as for a name that is in no
        // row.
        if (!option || !(option->commands & bit(parsed.command)))
            throw UsageError("unknown option for " + args.constFirst().toStdString() + ": " +
                             arg.toStdString());
        QString value;
        if (option->takesValue) {
            if (i + 1 >= args.size())
                throw UsageError(std::string(option->name) + " needs a value");
            // Moves the loop past the value so that it is not read again as a file or option. The
            // value is taken as it stands, even when it starts with "--": "--out --dead" stores
            // "--dead" as the output name.
            value = args.at(++i);
            if (value.isEmpty())
                throw UsageError(std::string(option->name) + " needs a value");
        }
        option->store(parsed, value);
    }
    // Returns before the checks below, since this command is the one that works without a file;
    // file stays as it was set up.
    if (parsed.command == Command::Profiles) {
        if (!parsed.files.isEmpty())
            throw UsageError("profiles takes no FILE");
        return parsed;
    }
    if (parsed.files.isEmpty())
        throw UsageError("no FILE given");
    // file repeats the first entry of files, which keeps all of them in the order given.
    parsed.file = parsed.files.constFirst();
    // Only save insists on an output. check may run without --out and --dead, and then it just
    // reports, as the help text says.
    if (parsed.command == Command::Save && parsed.out.isEmpty())
        throw UsageError("save needs --out OUT.html");
    return parsed;
}
