#pragma once

#include <QString>

class QWidget;

// The window's open and save dialogs (dlgOpen1, dlgSave1): default extension "html", the filters
// ".html" and ".htm". Tests and benchmarks answer them through setNextFileName.
class FileDialog
{
public:
    // An existing file chosen by the user, or an empty text when the dialog was cancelled.
    static QString openFileName(QWidget* parent);
    // A path to save to (the dialog asks before an existing file is overwritten), with the
    // platform's separators, or an empty text when the dialog was cancelled.
    static QString saveFileName(QWidget* parent);
    // The same for the check report: default extension "csv", the filter ".csv".
    static QString saveReportFileName(QWidget* parent);

    // The next dialog of either kind returns path (empty means cancel) without showing itself.
    static void setNextFileName(const QString& path);
};
