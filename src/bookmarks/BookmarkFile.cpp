/*
 * Reads a bookmark file as a read-only Qt device and can tell afterwards whether the file stayed
 * the same meanwhile. open() refuses what is not a regular file and notes size and modification
 * time, readData() counts the bytes it hands out, and intact(), meant to be called once reading is
 * over, holds that count and a fresh look at the file against the notes. The reasons for a refusal
 * go into m_failure. Unix works on a file descriptor and other systems on QFile, in the same
 * steps.
 */
#include "bookmarks/BookmarkFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QDateTime>
#include <QFile>
#endif

namespace {

QString kindOf(bool directory)
{
    // Asked only about things that are not regular files, so whatever is not a directory is
    // described as a pipe, device or socket.
    return directory ? QCoreApplication::translate("BookmarkFile", "文件夹")
                     : QCoreApplication::translate("BookmarkFile", "管道、设备或套接字");
}

// Why the import stops when the file is no longer the one whose reading began.
QString changedWhileRead(const QString& path, bool shorter, bool longer)
{
    // Both flags can be set, for instance when more bytes were read than the first size and the
    // file was then cut below it; shorter is then the one named. With neither set, the size
    // matches but the modification time does not.
    const QString how = shorter  ? QCoreApplication::translate("BookmarkFile", "变短了")
                        : longer ? QCoreApplication::translate("BookmarkFile", "变长了")
                                 : QCoreApplication::translate("BookmarkFile", "被改写了");
    return QCoreApplication::translate("BookmarkFile",
                                       "文件“%1”在读取过程中%2，导入已取消。请等写入它的程序完成后再导入")
        .arg(path, how);
}

} // namespace

#ifdef Q_OS_UNIX

struct BookmarkFile::State
{
    // Stays -1 until open() succeeds; readData(), intact() and the destructor test for that.
    int fd = -1;
    struct stat opened = {};
    qint64 bytesRead = 0;
    bool atEnd = false;
    // The errno of the read that failed, 0 while none has.
    int readError = 0;
};

namespace {

// The change time is left out: a program that saves by renaming a new file over the old one
// changes it on the old file too, whose content stays whole and is what the parse reads.
bool sameContent(const struct stat& a, const struct stat& b)
{
    // Nanoseconds are compared too, so a rewrite within the same second can show up even when the
    // size is unchanged.
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

} // namespace

BookmarkFile::BookmarkFile(const QString& path) : m_path(path), m_state(std::make_unique<State>()) {}

BookmarkFile::~BookmarkFile()
{
    if (m_state->fd >= 0)
        ::close(m_state->fd);
}

bool BookmarkFile::open()
{
    const QByteArray name = QFile::encodeName(m_path);
    // Looked at before it is opened, since opening some devices already does something; and
    // again once open, in case the name was given to something else in between.
    struct stat info = {};
    // A failing stat is not reported here. A missing file, for example, goes on to ::open, which
    // fails and supplies the reason.
    if (::stat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
        m_failure = QCoreApplication::translate("BookmarkFile", "“%1”是%2，不是书签文件")
                        .arg(shownPath(), kindOf(S_ISDIR(info.st_mode)));
        return false;
    }
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        m_failure = QCoreApplication::translate("BookmarkFile", "无法打开文件“%1”：%2")
                        .arg(shownPath(), qt_error_string(errno));
        return false;
    }
    // From here on the descriptor is open but not yet in m_state, so a refusal has to close it
    // itself.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const bool directory = S_ISDIR(info.st_mode);
        ::close(fd);
        m_failure = QCoreApplication::translate("BookmarkFile", "“%1”是%2，不是书签文件")
                        .arg(shownPath(), kindOf(directory));
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The state owns the descriptor from now on, and the destructor closes it.
    m_state->fd = fd;
    // These values come from the open descriptor, not from the path, so they describe the very
    // file that will be read.
    m_state->opened = info;
    // Unbuffered, so that QIODevice passes reads on to readData() without filling a buffer of its
    // own.
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    return true;
}

qint64 BookmarkFile::readData(char* data, qint64 maxSize)
{
    // End and error are final. Bytes added to the file after its end was met are not handed out;
    // intact() notices them by the size.
    if (m_state->fd < 0 || m_state->atEnd || m_state->readError != 0)
        return -1;
    ssize_t n;
    do {
        // A signal can interrupt the call before any byte arrives; that is no read error, so the
        // call is repeated.
        n = ::read(m_state->fd, data, size_t(maxSize));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        m_state->readError = errno;
        return -1;
    }
    if (n == 0) {
        // The reader gets -1 for the end as well as for an error, so the difference is kept in the
        // state for intact().
        m_state->atEnd = true;
        return -1;
    }
    m_state->bytesRead += n;
    return n;
}

bool BookmarkFile::intact()
{
    if (m_state->fd < 0)
        return false;
    // Has to be tested on its own: a failed read leaves atEnd false, so the size checks below
    // would not notice the missing bytes.
    if (m_state->readError != 0) {
        m_failure = QCoreApplication::translate("BookmarkFile", "读取文件“%1”时出错，导入已取消：%2")
                        .arg(shownPath(), qt_error_string(m_state->readError));
        return false;
    }
    struct stat now = {};
    // Looks at the open file itself, even if the path names another one by now.
    if (::fstat(m_state->fd, &now) != 0) {
        m_failure = QCoreApplication::translate("BookmarkFile", "读取文件“%1”时出错，导入已取消：%2")
                        .arg(shownPath(), qt_error_string(errno));
        return false;
    }
    const qint64 size = m_state->opened.st_size;
    // A file of 1000 bytes that ended after 800 counts as shorter even if it has 1000 again now.
    // Before the end is met, a low count only means that the reader stopped early, and is not held
    // against the file.
    const bool shorter = now.st_size < size || (m_state->atEnd && m_state->bytesRead < size);
    // The count matters here too: 1200 bytes read from a file opened at 1000 show growth, even if
    // it was cut back since.
    const bool longer = now.st_size > size || m_state->bytesRead > size;
    if (shorter || longer || !sameContent(now, m_state->opened)) {
        m_failure = changedWhileRead(shownPath(), shorter, longer);
        return false;
    }
    return true;
}

#else

// Elsewhere the file is read through QFile, which reports read errors too; a FIFO cannot be
// met there in the same way.
struct BookmarkFile::State
{
    // Closes itself when the state is destroyed, so the destructor has nothing to do.
    QFile file;
    qint64 size = 0;
    QDateTime modified;
    qint64 bytesRead = 0;
    bool atEnd = false;
    bool readFailed = false;
};

BookmarkFile::BookmarkFile(const QString& path) : m_path(path), m_state(std::make_unique<State>())
{
    m_state->file.setFileName(path);
}

BookmarkFile::~BookmarkFile() = default;

bool BookmarkFile::open()
{
    const QFileInfo info(m_path);
    // A path that does not exist passes this test, and the failing open below gives the reason.
    if (info.exists() && !info.isFile()) {
        m_failure = QCoreApplication::translate("BookmarkFile", "“%1”是%2，不是书签文件")
                        .arg(shownPath(), kindOf(info.isDir()));
        return false;
    }
    if (!m_state->file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        m_failure = QCoreApplication::translate("BookmarkFile", "无法打开文件“%1”：%2")
                        .arg(shownPath(), m_state->file.errorString());
        return false;
    }
    // Size and time are the baseline that intact() compares with, so both are noted before the
    // first read.
    m_state->size = m_state->file.size();
    m_state->modified = info.lastModified();
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    return true;
}

qint64 BookmarkFile::readData(char* data, qint64 maxSize)
{
    if (m_state->atEnd || m_state->readFailed)
        return -1;
    const qint64 n = m_state->file.read(data, maxSize);
    // A negative result is an error and 0 is the end. Both reach the reader as -1, and the flags
    // keep them apart for intact().
    if (n < 0)
        m_state->readFailed = true;
    else if (n == 0)
        m_state->atEnd = true;
    else
        m_state->bytesRead += n;
    return n > 0 ? n : -1;
}

bool BookmarkFile::intact()
{
    // Comes first for the same reason as on Unix: after a failed read atEnd is still false, and
    // the checks below could pass.
    if (m_state->readFailed) {
        m_failure = QCoreApplication::translate("BookmarkFile", "读取文件“%1”时出错，导入已取消：%2")
                        .arg(shownPath(), m_state->file.errorString());
        return false;
    }
    // Looked up by path, not through the open file, so another file put in its place is what gets
    // compared here. If the file is gone its size reads as 0, which counts as shorter unless it
    // was empty to begin with.
    const QFileInfo now(m_path);
    const qint64 size = m_state->size;
    const bool shorter = now.size() < size || (m_state->atEnd && m_state->bytesRead < size);
    const bool longer = now.size() > size || m_state->bytesRead > size;
    if (shorter || longer || now.lastModified() != m_state->modified) {
        m_failure = changedWhileRead(shownPath(), shorter, longer);
        return false;
    }
    return true;
}

#endif

qint64 BookmarkFile::writeData(const char*, qint64)
{
    // QIODevice requires this method; the device is opened for reading only, so a write is
    // refused.
    return -1;
}

QString BookmarkFile::shownPath() const
{
    // Messages show the full path in the system's own style, even when the file was given by a
    // relative one.
    return QDir::toNativeSeparators(QFileInfo(m_path).absoluteFilePath());
}
