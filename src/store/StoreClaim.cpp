#include "StoreClaim.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>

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
    // A lock naming this very process that no claim of ours holds was left by an earlier process
    // with the same pid, as the first program of a fresh pid namespace (a container) always has;
    // QLockFile takes that holder for alive. Its flock still keeps a live holder's file in place.
    if (!taken && lock->error() == QLockFile::LockFailedError &&
        holderOf(*lock) == QCoreApplication::applicationPid() && !heldLockFiles().contains(path) &&
        lock->removeStaleLockFile())
        taken = lock->tryLock(0);
    if (!taken) {
        switch (lock->error()) {
        case QLockFile::LockFailedError:
            throw StoreInUse(databasePath, holderOf(*lock));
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
