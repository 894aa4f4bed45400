#include "FileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <optional>

namespace {

std::optional<QString>& nextFileName()
{
    static std::optional<QString> next;
    return next;
}

QString& lastStartText()
{
    static QString last;
    return last;
}

std::optional<QStringList>& nextFileNames()
{
    static std::optional<QStringList> next;
    return next;
}

std::optional<QString> takeNextFileName()
{
    std::optional<QString> next;
    next.swap(nextFileName());
    return next;
}

void setUp(QFileDialog& dialog)
{
    dialog.setDefaultSuffix(QStringLiteral("html"));
    dialog.setNameFilters({QStringLiteral(".html (*.html)"), QStringLiteral(".htm (*.htm)")});
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
}

} // namespace

QString FileDialog::openFileName(QWidget* parent, const QString& folder)
{
    lastStartText() = folder;
    if (std::optional<QString> next = takeNextFileName())
        return *next;
    QFileDialog dlgOpen1(parent);
    if (!folder.isEmpty())
        dlgOpen1.setDirectory(folder);
    dlgOpen1.setFileMode(QFileDialog::ExistingFile);
    dlgOpen1.setAcceptMode(QFileDialog::AcceptOpen);
    setUp(dlgOpen1);
    if (dlgOpen1.exec() != QDialog::Accepted || dlgOpen1.selectedFiles().isEmpty())
        return QString();
    return dlgOpen1.selectedFiles().constFirst();
}

QStringList FileDialog::openFileNames(QWidget* parent, const QString& folder)
{
    lastStartText() = folder;
    std::optional<QStringList> nextList;
    nextList.swap(nextFileNames());
    if (nextList)
        return *nextList;
    if (std::optional<QString> next = takeNextFileName())
        return next->isEmpty() ? QStringList() : QStringList{*next};
    QFileDialog dlgOpen1(parent);
    if (!folder.isEmpty())
        dlgOpen1.setDirectory(folder);
    dlgOpen1.setFileMode(QFileDialog::ExistingFiles);
    dlgOpen1.setAcceptMode(QFileDialog::AcceptOpen);
    setUp(dlgOpen1);
    if (dlgOpen1.exec() != QDialog::Accepted)
        return {};
    return dlgOpen1.selectedFiles();
}

QString FileDialog::saveFileName(QWidget* parent, const QString& proposed)
{
    lastStartText() = proposed;
    if (std::optional<QString> next = takeNextFileName())
        return *next;
    QFileDialog dlgSave1(parent);
    dlgSave1.setAcceptMode(QFileDialog::AcceptSave);
    dlgSave1.setFileMode(QFileDialog::AnyFile);
    setUp(dlgSave1);
    dlgSave1.setOption(QFileDialog::DontConfirmOverwrite, false);
    dlgSave1.setOption(QFileDialog::ReadOnly, false);
    dlgSave1.setSizeGripEnabled(true);
    if (!proposed.isEmpty()) {
        const QFileInfo file(QDir::fromNativeSeparators(proposed));
        dlgSave1.setDirectory(file.absolutePath());
        dlgSave1.selectFile(file.fileName());
    }
    if (dlgSave1.exec() != QDialog::Accepted || dlgSave1.selectedFiles().isEmpty())
        return QString();
    return QDir::toNativeSeparators(dlgSave1.selectedFiles().constFirst());
}

QString FileDialog::saveReportFileName(QWidget* parent)
{
    if (std::optional<QString> next = takeNextFileName())
        return *next;
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.setNameFilters({QStringLiteral(".csv (*.csv)")});
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

void FileDialog::setNextFileName(const QString& path)
{
    nextFileName() = path;
}

void FileDialog::setNextFileNames(const QStringList& paths)
{
    nextFileNames() = paths;
}

QString FileDialog::lastStart()
{
    return lastStartText();
}
