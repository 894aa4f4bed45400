#include "StoreClaim.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>

#include <unistd.h>

namespace {

// The lock files that claims of this process hold. UI thread only, like the store.
QSet<QString>& heldLockFiles()
{
    static QSet<QString> files;
    return files;
}

QString inUseMessage(const QString& databasePath, qint64 holderPid)
{
    const QString holder =
        holderPid > 0 ? QCoreApplication::translate("StoreClaim", "（进程号 %1）").arg(holderPid) : QString();
    return QCoreApplication::translate(
               "StoreClaim", "书签库“%1”正被另一个正在运行的 Quorvane 占用%2。为免两边的书签互相改乱，"
                             "本程序这次不打开书签库，无法导入书签；请关闭那个 Quorvane 后重新启动本程序")
        .arg(QDir::toNativeSeparators(databasePath), holder);
}

qint64 holderOf(const QLockFile& lock)
{
    qint64 pid = 0;
    return lock.getLockInfo(&pid, nullptr, nullptr) ? pid : 0;
}

bool isRunning(qint64 pid)
{
    return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// The process runs quorvane or quorvane-cli, by its executable or, where that cannot be read
// (another user's process), by the program name it was started with. A process that cannot be
// told apart at all counts as one.
bool isQuorvane(qint64 pid)
{
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    QString program = QFile::symLinkTarget(proc + QStringLiteral("exe"));
    // An executable replaced by an update while it runs.
    const QLatin1String deleted(" (deleted)");
    if (program.endsWith(deleted))
        program.chop(deleted.size());
    if (program.isEmpty()) {
        QFile cmdline(proc + QStringLiteral("cmdline"));
        if (!cmdline.open(QIODevice::ReadOnly))
            return true;
        const QByteArray arguments = cmdline.read(4096);
        program = QFile::decodeName(arguments.left(arguments.indexOf('\0')));
    }
    const QString name = QFileInfo(program).fileName();
    return name == QLatin1String("quorvane") || name == QLatin1String("quorvane-cli");
}

// A lock file of this user's that nobody may read cannot be checked for a live holder; the
// owner may read it again.
void makeReadable(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isReadable() && info.ownerId() == ::getuid())
        QFile::setPermissions(path, info.permissions() | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

StoreInUse::StoreInUse(const QString& databasePath, qint64 holderPid)
    : StoreError(inUseMessage(databasePath, holderPid)), m_databasePath(databasePath), m_holderPid(holderPid)
{
}

StoreClaim::StoreClaim() = default;

StoreClaim::~StoreClaim()
{
    release();
}

QString StoreClaim::lockFilePath(const QString& databasePath)
{
    const QFileInfo info(databasePath);
    const QString target = info.canonicalFilePath();
    return (target.isEmpty() ? info.absoluteFilePath() : target) + QStringLiteral(".lock");
}

void StoreClaim::take(const QString& databasePath)
{
    release();
    const QString path = lockFilePath(databasePath);
    auto lock = std::make_unique<QLockFile>(path);
    // A session may stay open for days; only a holder that is gone lets go.
    lock->setStaleLockTime(0);
    bool taken = lock->tryLock(0);
    qint64 holder = 0;
    if (!taken && lock->error() == QLockFile::LockFailedError) {
        // QLockFile takes over a file whose pid is gone, but keeps one that names nobody (empty,
        // left by a crash between its making and its writing; unreadable; garbage) or a live
        // process of another program that got the pid since. Such a file names no live
        // Quorvane and is taken over. So is one naming this very process that no claim of ours
        // holds: it was left by an earlier process with the same pid, as the first program of a
        // fresh pid namespace (a container) always has. Either way the flock that a live
        // holder keeps on its file makes the removal fail, whatever the file says.
        holder = holderOf(*lock);
        const bool ownPid = holder == QCoreApplication::applicationPid();
        const bool liveQuorvane = !ownPid && isRunning(holder) && isQuorvane(holder);
        if (ownPid ? !heldLockFiles().contains(path) : !liveQuorvane) {
            makeReadable(path);
            if (lock->removeStaleLockFile())
                taken = lock->tryLock(0);
        }
    }
    if (!taken) {
        switch (lock->error()) {
        case QLockFile::LockFailedError:
            // The holder is named only when the file names a process that runs.
            throw StoreInUse(databasePath, isRunning(holder) ? holder : 0);
        case QLockFile::PermissionError:
            throw StoreError(
                QCoreApplication::translate("StoreClaim",
                                            "无法打开书签库“%1”：没有权限在它旁边创建锁文件“%2”")
                    .arg(QDir::toNativeSeparators(databasePath), QDir::toNativeSeparators(path)));
        default:
            throw StoreError(
                QCoreApplication::translate("StoreClaim", "无法打开书签库“%1”：无法创建锁文件“%2”")
                    .arg(QDir::toNativeSeparators(databasePath), QDir::toNativeSeparators(path)));
        }
    }
    heldLockFiles().insert(path);
    m_lock = std::move(lock);
}

void StoreClaim::release()
{
    if (!m_lock)
        return;
    heldLockFiles().remove(m_lock->fileName());
    m_lock.reset(); // removes the lock file
}
