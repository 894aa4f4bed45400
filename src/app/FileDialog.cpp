/*
 * Asks the user for files to open or save, and lets a prepared answer stand in for the dialog.
 * Each public call first takes such an answer and shows a dialog only if there is none. The open
 * dialog places a Qt file dialog beside a list of browser profiles, and its result comes from
 * whichever of the two ended it. Prepared answers and the last starting place live in static
 * variables shared by all callers, so an unused answer waits for the next dialog that accepts it.
 */
#include "FileDialog.h"

#include "bookmarks/BrowserProfiles.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>

#include <optional>

namespace {

// No value means that nothing was prepared, whereas an empty text is a prepared cancel. The
// reference lets callers both read and replace the stored value.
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
    // Swapping with an empty optional reads and clears the answer in one step, so it serves a
    // single dialog.
    next.swap(nextFileName());
    return next;
}

void setUp(QFileDialog& dialog)
{
    // A name typed without an extension gets this one: "links" becomes "links.html".
    dialog.setDefaultSuffix(QStringLiteral("html"));
    dialog.setNameFilters({QStringLiteral(".html (*.html)"), QStringLiteral(".htm (*.htm)")});
    // openDialog() puts the file dialog into a layout, which works only with Qt's own widgets and
    // not with the platform's dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
}

// The filters of the browsers' own stores, which the open dialog offers after the HTML ones.
const QString FirefoxFilter = QStringLiteral("Firefox (places.sqlite)");
// The same text is offered as a filter in openDialog() and selected in showProfile(); the two must
// match for the selection to take effect.
const QString ChromiumFilter = QStringLiteral("Chrome, Chromium, Edge, Brave, Vivaldi, Opera (Bookmarks)");

// Shows a profile's store in files: its folder, the filter that lists it, the file chosen.
void showProfile(QFileDialog& files, const QString& path)
{
    const QFileInfo store(path);
    // "Bookmarks" has no extension: the dialog of several files would otherwise look for
    // "Bookmarks.html".
    files.setDefaultSuffix(QString());
    files.setDirectory(store.absolutePath());
    files.selectNameFilter(store.fileName() == QLatin1String("Bookmarks") ? ChromiumFilter : FirefoxFilter);
    files.selectFile(store.fileName());
}

// The open dialog: the file dialog sits inside a dialog of ours, beside the list of the browser
// profiles found, whose bookmarks open with a double click. The files chosen, none when it was
// cancelled.
QStringList openDialog(QWidget* parent, const QString& folder, QFileDialog::FileMode mode)
{
    // Lives on the stack and owns the file dialog and the profile list, so both go with it on
    // every return.
    QDialog dlgOpen1(parent);
    auto* files = new QFileDialog(&dlgOpen1);
    dlgOpen1.setWindowTitle(files->windowTitle());
    if (!folder.isEmpty())
        files->setDirectory(folder);
    files->setFileMode(mode);
    files->setAcceptMode(QFileDialog::AcceptOpen);
    setUp(*files);
    // Must follow setUp(), because setNameFilters() replaces the whole list: the two HTML filters
    // are read back and the browser filters added behind them.
    files->setNameFilters(files->nameFilters() << FirefoxFilter << ChromiumFilter);
    QListWidget* profiles = FileDialog::newProfileList(&dlgOpen1);
    auto* layout = new QHBoxLayout(&dlgOpen1);
    layout->addWidget(profiles);
    layout->addWidget(files, 1);
    // A dialog made with no window type is still a window of its own, and one inside another
    // dialog stays hidden until it is shown itself.
    files->setWindowFlags(Qt::Widget);
    files->show();
    // The inner dialog would otherwise only close itself; passing on its result ends the outer
    // exec() the same way.
    QObject::connect(files, &QFileDialog::accepted, &dlgOpen1, &QDialog::accept);
    QObject::connect(files, &QFileDialog::rejected, &dlgOpen1, &QDialog::reject);
    // Making a profile current only shows its file in the file dialog. The item is null when the
    // list loses its current item.
    QObject::connect(profiles, &QListWidget::currentItemChanged, files, [files](QListWidgetItem* item) {
        if (item)
            showProfile(*files, item->data(Qt::UserRole).toString());
    });
    QString chosen;
    // Activating a profile accepts the outer dialog directly, past the file dialog. A non-empty
    // chosen therefore takes precedence over selectedFiles() below.
    QObject::connect(profiles, &QListWidget::itemActivated, &dlgOpen1, [&](QListWidgetItem* item) {
        chosen = item->data(Qt::UserRole).toString();
        dlgOpen1.accept();
    });
    if (dlgOpen1.exec() != QDialog::Accepted)
        return {};
    if (!chosen.isEmpty())
        return {chosen};
    return files->selectedFiles();
}

} // namespace

QString FileDialog::openFileName(QWidget* parent, const QString& folder)
{
    // Recorded before the prepared answer is looked at, so that lastStart() is right even if no
    // dialog appears.
    lastStartText() = folder;
    if (std::optional<QString> next = takeNextFileName())
        return *next;
    // value(0) turns the empty list of a cancelled dialog into an empty text.
    return openDialog(parent, folder, QFileDialog::ExistingFile).value(0);
}

QListWidget* FileDialog::newProfileList(QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QStringLiteral("browserProfiles"));
    for (const BrowserProfile& profile : findBrowserProfiles()) {
        auto* item = new QListWidgetItem(profile.label(), list);
        // openDialog() reads the path back from this role, both to show the profile's file and to
        // open it.
        item->setData(Qt::UserRole, profile.path);
        item->setToolTip(QDir::toNativeSeparators(profile.path));
    }
    list->setVisible(list->count() > 0);
    // Keeps the list as narrow as its longest label, leaving the rest to the files: a column hint
    // of 180 with a frame of 1 gives 180 + 2 + 8 = 190.
    list->setMaximumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() + 8);
    return list;
}

QStringList FileDialog::openFileNames(QWidget* parent, const QString& folder)
{
    lastStartText() = folder;
    std::optional<QStringList> nextList;
    // A prepared list goes before a prepared single name, and the name then stays in store for a
    // later dialog.
    nextList.swap(nextFileNames());
    if (nextList)
        return *nextList;
    if (std::optional<QString> next = takeNextFileName())
        return next->isEmpty() ? QStringList() : QStringList{*next};
    return openDialog(parent, folder, QFileDialog::ExistingFiles);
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
        // A proposal of "/tmp/links.html" starts the dialog in "/tmp" with "links.html" filled in.
        const QFileInfo file(QDir::fromNativeSeparators(proposed));
        dlgSave1.setDirectory(file.absolutePath());
        dlgSave1.selectFile(file.fileName());
    }
    if (dlgSave1.exec() != QDialog::Accepted || dlgSave1.selectedFiles().isEmpty())
        return QString();
    return QDir::toNativeSeparators(dlgSave1.selectedFiles().constFirst());
}

// Takes the same prepared single name as the other dialogs, but leaves lastStart() untouched.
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
    // Replaces a name that no dialog has taken yet; prepared names do not queue up.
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
