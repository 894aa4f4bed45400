// Putting a document on disk whole or not at all, and telling the program's own files apart.

#include "export/BookmarkWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

namespace {

// Runs work on a thread of its own; the caller's loop runs meanwhile, at least once, however
// quickly the work ends.
void runAside(const std::function<void()>& work, const std::function<void()>& whileWaiting)
{
    if (!whileWaiting) {
        work();
        return;
    }
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done.store(true, std::memory_order_release);
    });
    do {
        whileWaiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (!done.load(std::memory_order_acquire));
    worker.join();
}

} // namespace

void BookmarkWriter::saveFile(const QString& path, const std::function<void(QIODevice&)>& produce,
                              const std::function<void()>& whileWriting)
{
    saveFile(path, produce, whileWriting, false);
}

void BookmarkWriter::saveFile(const QString& path, const std::function<void(QIODevice&)>& produce,
                              const std::function<void()>& whileWriting, bool produceAside)
{
    const QString shown = QDir::toNativeSeparators(path);
    const bool replacing = QFileInfo::exists(path);
    // The temporary file beside the target takes the target's name only once every byte is on
    // disk. Unbuffered: QSaveFile notices a failed write only when it passes through write(); a
    // buffer flushed at commit() fails unnoticed and an empty or cut file would take the
    // target's place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw WriterError(QCoreApplication::translate("BookmarkWriter", "无法创建文件“%1”：%2")
                              .arg(shown, file.errorString()));
    bool written = true;
    QString reason;
    const auto write = [&] {
        try {
            produce(file);
        } catch (const DeviceError& e) {
            written = false;
            reason = e.reason();
        }
    };
    if (!produceAside)
        write();
    if (written) {
        runAside(
            [&] {
                if (produceAside) {
                    write();
                    if (!written)
                        return;
                }
#ifdef Q_OS_UNIX
                // commit() flushes to disk but ignores a failure there (a network share, a
                // pulled stick).
                if (::fsync(file.handle()) != 0) {
                    written = false;
                    reason = qt_error_string(errno);
                    return;
                }
#endif
                if (!file.commit()) {
                    written = false;
                    reason = file.errorString();
                }
            },
            whileWriting);
    }
    if (written)
        return;
    file.cancelWriting();
    if (replacing)
        throw WriterError(
            QCoreApplication::translate("BookmarkWriter", "无法写入文件“%1”，原有的文件没有改动：%2")
                .arg(shown, reason));
    throw WriterError(
        QCoreApplication::translate("BookmarkWriter", "无法写入文件“%1”：%2").arg(shown, reason));
}

bool BookmarkWriter::sameFile(const QString& a, const QString& b)
{
    std::error_code error;
    const bool same =
        std::filesystem::equivalent(std::filesystem::path(QFile::encodeName(a).toStdString()),
                                    std::filesystem::path(QFile::encodeName(b).toStdString()), error);
    if (!error)
        return same; // both exist: links and other names of one file count as that file
    // One of them does not exist yet: compare where each would be, folder links resolved.
    const auto place = [](const QString& p) {
        const QFileInfo info(p);
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
    };
    return place(a) == place(b);
}

void BookmarkWriter::refuseProgramFiles(const QString& path, const QList<ProgramFile>& files)
{
    for (const ProgramFile& file : files) {
        if (!file.path.isEmpty() && sameFile(path, file.path)) {
            throw WriterError(QCoreApplication::translate("BookmarkWriter",
                                                          "不能保存到“%1”：这是本程序的%2，请另选一个文件")
                                  .arg(QDir::toNativeSeparators(path), file.what));
        }
    }
}
