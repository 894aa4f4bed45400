#pragma once

#include "checker/ProxySettings.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// A command line that cannot be run as given; what() says why. The program answers it with
// the usage text and exit status 2.
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The parsed command line of quorvane-cli.
//
// Options are declared in one table in CliArguments.cpp: a name, whether it takes a value,
// the commands that accept it, and where it is stored; a new option is one row there, one
// field here and one line of the usage text.
struct CliArguments
{
    enum class Command
    {
        List,
        Save,
        Check,
        Dups,
        Profiles
    };

    Command command = Command::List;
    // The bookmark files to read, merged in this order into one tree; file is the first.
    QStringList files;
    QString file;
    QString out;    // --out
    QString dead;   // --dead
    QString report; // --report
    bool dropDuplicates = false;
    bool assumeOnline = false;        // --assume-online
    bool tickSuspect = false;         // --tick-suspect
    bool nearDuplicates = false;      // --near
    bool dropNearDuplicates = false;  // --drop-near-duplicates
    bool updateMoved = false;         // --update-moved
    bool dropEmptiedFolders = false;  // --drop-emptied-folders
    std::optional<ProxyFields> proxy; // --proxy
    bool help = false;
    bool version = false; // --version

    // Throws UsageError. `args` excludes the program name.
    static CliArguments parse(const QStringList& args);
    static QString usage();
    // "http://[user[:pass]@]host:port" or "socks5://...", as the window's proxy fields would hold it.
    static ProxyFields parseProxy(const QString& text);
};
