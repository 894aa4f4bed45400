// The window's side of opening several bookmark files at once: the path field that names them,
// the title and the status bar that tell them apart.

#include "TfrmMain.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

void TfrmMain::openFiles(const QStringList& paths)
{
    if (paths.size() <= 1) {
        TFfile(paths);
        return;
    }
    if (actionsBlocked() || !unsavedWorkSetAside())
        return;
    QStringList shown;
    for (const QString& path : paths)
        shown << QDir::toNativeSeparators(path);
    Edit1->setText(shown.join(QStringLiteral("; ")));
    activateWindow();
    setFocus(Qt::OtherFocusReason);
    Load_chrome();
}

QStringList TfrmMain::pathsOf(const QString& fieldText)
{
    // A file whose own name holds a semicolon is still one file.
    if (!fieldText.contains(QLatin1Char(';')) || QFileInfo::exists(fieldText))
        return {fieldText};
    QStringList paths;
    for (const QString& part : fieldText.split(QLatin1Char(';'))) {
        const QString path = part.trimmed();
        if (!path.isEmpty())
            paths << path;
    }
    return paths.isEmpty() ? QStringList{fieldText} : paths;
}

QString TfrmMain::sourcesCaption() const
{
    QStringList names;
    for (const QString& path : m_bookmarkFiles)
        names << QFileInfo(path).fileName();
    return names.join(QStringLiteral(" + "));
}

void TfrmMain::showSourceCounts()
{
    const std::vector<BookmarkImport::Source>& sources = m_import->sources();
    if (sources.size() < 2)
        return;
    int links = 0;
    QStringList counts;
    for (const BookmarkImport::Source& source : sources) {
        links += source.links;
        counts << QFileInfo(source.path).fileName() + QLatin1Char(' ') + QString::number(source.links);
    }
    RzStatusPane1->setText(tr("已读入 %1 个链接：%2").arg(QString::number(links), counts.join(tr("，"))));
}
