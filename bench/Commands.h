#pragma once

#include <QStringList>

// The subcommands of quorvane-bench. Each takes the arguments after its name and returns the
// process exit code; main.cpp dispatches by name.
int runGenerate(const QStringList& args);
int runParse(const QStringList& args);
int runNear(const QStringList& args);
int runStores(const QStringList& args);
int runImport(const QStringList& args);
int runSave(const QStringList& args);
int runRemove(const QStringList& args);
int runFilter(const QStringList& args);
int runCheck(const QStringList& args);
int runCliCheck(const QStringList& args);
