#pragma once

#include "cli/CliArguments.h"

#include <QList>
#include <QString>

#include <stdexcept>

// An output that the command must not write: it is another output, the input or a file of the
// program's own, or its place cannot take a file. what() is the one line the program prints
// before it exits with status 2.
class OutputRefused : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The files a command writes (--out, --dead, --report), checked before anything is read: each
// must be a file of its own, neither an input nor the store, its lock file or a file of the
// program's (compared by identity, through symbolic and hard links), and its folder must exist
// and take new files. A check that fails after the whole run would throw the run away, and a
// collision would overwrite the input or one output with another.
class OutputCheck
{
public:
    // A file that no output may be, with how the message names it ("FILE", "the store", ...).
    struct Protected
    {
        QString name;
        QString path;
    };

    // The protected files of a run of this program over arguments.files with the store at
    // databasePath: the inputs, the store and its lock file, both programs and the window's
    // dead-link file (beside the first input).
    static QList<Protected> protectedFiles(const CliArguments& arguments, const QString& databasePath);

    // Throws OutputRefused naming the first two that collide, or the output and the reason
    // its place cannot take it.
    static void check(const CliArguments& arguments, const QList<Protected>& protectedFiles);
};
