#pragma once

#include <QString>
#include <QStringList>

class QListWidget;
class QWidget;

// The window's open and save dialogs (dlgOpen1, dlgSave1): default extension "html", the filters
// ".html" and ".htm". The open dialog also offers a filter for each kind of browser store and,
// beside the files, the browser profiles found (newProfileList). Tests and benchmarks answer the
// dialogs through setNextFileName.
class FileDialog
{
public:
    // An existing file chosen by the user, or an empty text when the dialog was cancelled. The
    // dialog starts in folder unless that is empty.
    static QString openFileName(QWidget* parent, const QString& folder = QString());
    // The same dialog taking one file or several (the bookmarks of several browsers, merged):
    // the files in the order the dialog gives them, none when it was cancelled.
    static QStringList openFileNames(QWidget* parent, const QString& folder = QString());
    // A path to save to (the dialog asks before an existing file is overwritten), with the
    // platform's separators, or an empty text when the dialog was cancelled. The dialog starts
    // in the folder of proposed and offers its name, unless proposed is empty.
    static QString saveFileName(QWidget* parent, const QString& proposed = QString());
    // The same for the check report: default extension "csv", the filter ".csv".
    static QString saveReportFileName(QWidget* parent);

    // The list beside the open dialog's files: one item per browser profile found under the home
    // folder, labelled "Firefox — default-release", its store's path as Qt::UserRole data. Hidden
    // when there is none.
    static QListWidget* newProfileList(QWidget* parent);

    // The next dialog of either kind returns path (empty means cancel) without showing itself.
    static void setNextFileName(const QString& path);
    // The next open dialog taking several files returns paths (empty means cancel).
    static void setNextFileNames(const QStringList& paths);
    // What the last dialog started with: the open dialog's folder, the save dialog's proposed
    // file (whether shown or answered through setNextFileName).
    static QString lastStart();
};
