/*
 * Decides, before a run reads or writes anything, whether the requested output files may be
 * written. main builds the protected list and passes it to the check, which compares the outputs
 * with each other, then with that list, and only then looks at their folders. The first problem
 * found is thrown as OutputRefused, which main turns into exit status 2. CliSession::check uses
 * the same list again, as paths that dead-link removal has to avoid.
 */
#include "cli/OutputCheck.h"

#include "desktop/FileLocations.h"
#include "export/BookmarkWriter.h"
#include "store/StoreClaim.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

struct Output
{
    // Points at a string literal, so copies of the struct need no ownership.
    const char* option;
    QString path;
};

QString described(const QString& name, const QString& path)
{
    return QStringLiteral("%1 (%2)").arg(name, QDir::toNativeSeparators(path));
}

void checkPlace(const Output& output)
{
    const QFileInfo info(output.path);
    const QString option = QLatin1String(output.option);
    if (info.isDir())
        throw OutputRefused(QStringLiteral("%1: %2 is a folder")
                                .arg(option, QDir::toNativeSeparators(info.absoluteFilePath()))
                                .toStdString());
    // A relative path resolves against the current directory: "dead.html" run from /home/u gives
    // /home/u.
    const QString folder = info.absolutePath();
    // Tested before writability, so that a missing folder is reported as missing.
    if (!QFileInfo(folder).isDir())
        throw OutputRefused(QStringLiteral("%1: the folder %2 does not exist")
                                .arg(option, QDir::toNativeSeparators(folder))
                                .toStdString());
    // Saves write a new file beside the target and rename it: the folder must take new files.
    if (!FileLocations::isWritableFolder(folder))
        throw OutputRefused(QStringLiteral("%1: the folder %2 cannot be written to")
                                .arg(option, QDir::toNativeSeparators(folder))
                                .toStdString());
}

} // namespace

QList<OutputCheck::Protected> OutputCheck::protectedFiles(const CliArguments& arguments,
                                                          const QString& databasePath)
{
    const FileLocations locations = FileLocations::forApplication();
    QList<Protected> inputs;
    for (const QString& file : arguments.files)
        inputs.append({QStringLiteral("FILE"), file});
    // Inputs come first and the check stops at its first match, so a path that is also a later
    // entry is reported as FILE.
    return inputs +
           QList<Protected>{
               {QStringLiteral("the store"), databasePath},
               {QStringLiteral("the store's lock file"), StoreClaim::lockFilePath(databasePath)},
               {QStringLiteral("this program"), QCoreApplication::applicationFilePath()},
               {QStringLiteral("the window's program"),
                QDir(locations.executableDir()).filePath(QStringLiteral("quorvane"))},
               {QStringLiteral("the window's dead-link file"), locations.deadLinkFilePath(arguments.file)},
           };
}

void OutputCheck::check(const CliArguments& arguments, const QList<Protected>& protectedFiles)
{
    QList<Output> outputs;
    for (const Output& o : {Output{"--out", arguments.out}, Output{"--dead", arguments.dead},
                            Output{"--report", arguments.report}}) {
        // An option that was not given has an empty path and takes no part in the comparisons.
        if (!o.path.isEmpty())
            outputs.append(o);
    }
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        const Output& output = outputs.at(i);
        const QString name = QLatin1String(output.option);
        // Only earlier outputs are compared, so each pair is met once: with three outputs, (1,0),
        // (2,0) and (2,1).
        for (qsizetype j = 0; j < i; ++j) {
            // Both descriptions go into one arg() call, so a "%2" inside the first path is not
            // taken for a placeholder.
            if (BookmarkWriter::sameFile(outputs.at(j).path, output.path))
                throw OutputRefused(
                    QStringLiteral("%1 and %2 are the same file; nothing was read or written")
                        .arg(described(QLatin1String(outputs.at(j).option), outputs.at(j).path),
                             described(name, output.path))
                        .toStdString());
        }
        for (const Protected& file : protectedFiles) {
            if (!file.path.isEmpty() && BookmarkWriter::sameFile(file.path, output.path))
                throw OutputRefused(QStringLiteral("%1 and %2 are the same file; nothing was read or written")
                                        .arg(described(name, output.path), described(file.name, file.path))
                                        .toStdString());
        }
    }
    // Runs after every collision test: a --dead that equals an input is reported even if the
    // folder of --out is missing.
    for (const Output& output : outputs)
        checkPlace(output);
}
