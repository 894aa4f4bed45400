#pragma once

#include <QCoreApplication>
#include <QString>

#include <optional>

// The window program's command line: `--help` and `--version` answered on the terminal, without
// a display, in the language the window would speak; anything else starts the window.
class CommandLine
{
    Q_DECLARE_TR_FUNCTIONS(CommandLine)
public:
    // "Quorvane 2.2": the program's name and the version it was built as.
    static QString versionText();
    // The help, in the language of the translation installed.
    static QString helpText();
    // When the arguments ask for the help or the version: prints it and gives the exit status.
    // No value: start the window.
    static std::optional<int> answer(int argc, char** argv);
};
