/*
 * Works out the paths of the store, the dead-link file, the fallback pages and the browser module
 * from the two folders given to the constructor. The constructor probes the layout once and sets
 * m_installed and m_nextToExecutable, and the path methods choose by these flags. The flags are
 * not both true, but both can be false: a flat folder that cannot be written sends the user's
 * files to the data folder. Paths are built with forward slashes and turned into native separators
 * on return.
 */
#include "FileLocations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

const char* const BrowserModuleName = "quorvane-browser";
const char* const FallbackPages = "default";

// A browser's own store, by its first bytes: an SQLite database (Firefox's places.sqlite) or a
// JSON object (a Chromium-family Bookmarks file). The bookmark reader tells them apart the same way.
bool isBrowserStore(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // 64 bytes hold the SQLite signature and leave room for a byte order mark and some blanks
    // before a JSON brace.
    QByteArray head = file.read(64);
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    // The length of 16 makes the signature's closing zero byte part of the comparison.
    return head.startsWith(QByteArrayView("SQLite format 3\0", 16)) || head.trimmed().startsWith('{');
}

// Joins and tidies by text alone: /opt/bin with ../share gives /opt/share, whether or not it
// exists. relative is read as UTF-8 because DeadLinkFileName holds Chinese characters.
QString cleanPath(const QString& dir, const char* relative)
{
    return QDir::cleanPath(dir + QLatin1Char('/') + QString::fromUtf8(relative));
}

} // namespace

FileLocations::FileLocations(const QString& executableDir, const QString& dataDir)
    : m_executableDir(QDir::cleanPath(executableDir)), m_dataDir(QDir::cleanPath(dataDir))
{
    m_installed = QFileInfo(cleanPath(m_executableDir, QV_PKGDATADIR_FROM_BINDIR)).isDir();
    // An installed program keeps the user's files out of the program's tree even where it could
    // write there (run as root, or installed under the user's home).
    m_nextToExecutable = !m_installed && isWritableFolder(m_executableDir);
}

void FileLocations::nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("quorvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVANE_VERSION));
}

FileLocations FileLocations::forApplication()
{
    // AppDataLocation contains the application name, so nameApplication() has to run first.
    return FileLocations(QCoreApplication::applicationDirPath(),
                         QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString FileLocations::databasePath() const
{
    if (m_nextToExecutable)
        return QDir::toNativeSeparators(cleanPath(m_executableDir, DatabaseFileName));
    return inDataDir(DatabaseFileName);
}

QString FileLocations::deadLinkFilePath(const QString& bookmarkFile) const
{
    if (m_nextToExecutable)
        return QDir::toNativeSeparators(cleanPath(m_executableDir, DeadLinkFileName));
    // Never into a browser's profile, beside its own store.
    if (!bookmarkFile.isEmpty() && !isBrowserStore(QDir::fromNativeSeparators(bookmarkFile))) {
        const QString folder = QFileInfo(QDir::fromNativeSeparators(bookmarkFile)).absolutePath();
        const QFileInfo target(cleanPath(folder, DeadLinkFileName));
        // A file that is already there must be writable itself; a writable folder is not enough.
        if (isWritableFolder(folder) && (!target.exists() || isWritable(target)))
            return QDir::toNativeSeparators(target.filePath());
    }
    return inDataDir(DeadLinkFileName);
}

QString FileLocations::fallbackPagePath(const QString& pageName) const
{
    const char* folder = m_installed ? QV_PKGDATADIR_FROM_BINDIR : ".";
    const QString pages = cleanPath(cleanPath(m_executableDir, folder), FallbackPages);
    const QString page = pages + QLatin1Char('/') + pageName;
    // index.html is returned without a check, so the path may name a file that does not exist.
    return QDir::toNativeSeparators(QFileInfo::exists(page) ? page : pages + QStringLiteral("/index.html"));
}

QString FileLocations::browserModulePath() const
{
    const char* folder = m_installed ? QV_PKGLIBDIR_FROM_BINDIR : ".";
    return QDir::toNativeSeparators(cleanPath(cleanPath(m_executableDir, folder), BrowserModuleName));
}

QString FileLocations::proposedSavePath(const QString& openedFile, const QString& lastSaveFolder)
{
    const QFileInfo opened(QDir::fromNativeSeparators(openedFile));
    const bool store = !openedFile.isEmpty() && isBrowserStore(opened.filePath());
    QString name = QStringLiteral("bookmarks-cleaned.html");
    if (!openedFile.isEmpty()) {
        // places.sqlite becomes places-cleaned.html, and my.links.htm becomes
        // my.links-cleaned.htm, since only the last suffix is split off.
        const QString suffix = store ? QStringLiteral("html") : opened.suffix();
        name = opened.completeBaseName() + QStringLiteral("-cleaned") +
               (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    }
    QString folder = QDir::homePath();
    if (!openedFile.isEmpty() && !store && isWritableFolder(opened.absolutePath()))
        folder = opened.absolutePath();
    else if (!lastSaveFolder.isEmpty() && QFileInfo(lastSaveFolder).isDir())
        folder = lastSaveFolder;
    return QDir::toNativeSeparators(QDir(folder).filePath(name));
}

QString FileLocations::fromCommandLine(const QString& argument)
{
    const QUrl url(argument);
    const QString path =
        url.isLocalFile() && argument.startsWith(QLatin1String("file:")) ? url.toLocalFile() : argument;
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

bool FileLocations::isWritableFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && isWritable(info);
}

bool FileLocations::isWritable(const QFileInfo& info)
{
    // isWritable() asks the system, which also knows about read-only mounts and access lists.
    if (!info.isWritable())
        return false;
#ifdef Q_OS_UNIX
    // The first class that fits decides, owner before group before others: for a folder of another
    // user and group with mode 0755, root gets false because the others' write bit is off.
    if (::geteuid() == 0) {
        if (info.ownerId() == 0)
            return info.permission(QFile::WriteOwner);
        if (info.groupId() == ::getegid())
            return info.permission(QFile::WriteGroup);
        return info.permission(QFile::WriteOther);
    }
#endif
    return true;
}

QString FileLocations::inDataDir(const char* fileName) const
{
    QDir().mkpath(m_dataDir);
    return QDir::toNativeSeparators(cleanPath(m_dataDir, fileName));
}
