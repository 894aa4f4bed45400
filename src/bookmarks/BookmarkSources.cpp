#include "bookmarks/BookmarkSources.h"

#include "bookmarks/ChromiumBookmarks.h"
#include "bookmarks/FirefoxPlaces.h"
#include "bookmarks/TBookMarkParser.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// Only a regular file is looked into: opening a FIFO without a writer would wait for ever, and
// what is not a regular file is refused by the HTML reader with its reason.
bool isRegularFile(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
#else
    return QFileInfo(path).isFile();
#endif
}

} // namespace

BookmarkSourceKind bookmarkSourceKind(const QString& path)
{
    QFile file(path);
    if (!isRegularFile(path) || !file.open(QIODevice::ReadOnly))
        return BookmarkSourceKind::Html; // the HTML reader says why it cannot be read
    const QByteArray head = file.read(4096);
    if (FirefoxPlaces::looksLike(head))
        return BookmarkSourceKind::FirefoxPlaces;
    if (ChromiumBookmarks::looksLike(head))
        return BookmarkSourceKind::ChromiumBookmarks;
    return BookmarkSourceKind::Html;
}

void readBookmarkSource(TBookMarkParser& parser, const QString& path)
{
    switch (bookmarkSourceKind(path)) {
    case BookmarkSourceKind::FirefoxPlaces:
        FirefoxPlaces::read(parser.mutableTree(), path);
        return;
    case BookmarkSourceKind::ChromiumBookmarks:
        ChromiumBookmarks::read(parser.mutableTree(), path);
        return;
    case BookmarkSourceKind::Html:
        break;
    }
    parser.ParseBookMarkFile(path);
}
