#pragma once

#include "store/SqliteQuery.h"

#include <QString>

#include <memory>

class QLockFile;

// A store refused because another store object holds its claim, in another Quorvane process or
// in this one. message() is the window's sentence; the command line words its own from the
// database path and the holder's process id.
class StoreInUse : public StoreError
{
public:
    // holderPid is 0 when the lock file named no process that could be read.
    StoreInUse(const QString& databasePath, qint64 holderPid);
    const QString& databasePath() const { return m_databasePath; }
    qint64 holderPid() const { return m_holderPid; }

private:
    QString m_databasePath;
    qint64 m_holderPid;
};

// One store object's claim on a database file, held from the open to the close: a session ties
// its folder tree to the store's rows by their ids, and another session's import would hand
// those ids to other links. The claim is a lock file beside the database ("favorites.db.lock",
// a QLockFile: the holder's pid and program name, and an flock on it). SQLite's own exclusive
// locking is no such claim: it comes lazily, only shared until the first write, so two sessions
// can both start and then lock each other out, and its POSIX locks vanish for the whole process
// whenever any descriptor of the database file is closed there. A lock file that names no live
// Quorvane process (left by one that died, empty, unreadable, or naming a process of another
// program) is taken over, unless a live process still holds its flock; a live holder is never
// timed out.
class StoreClaim
{
public:
    StoreClaim();
    ~StoreClaim();
    StoreClaim(const StoreClaim&) = delete;
    StoreClaim& operator=(const StoreClaim&) = delete;

    // Claims the database at databasePath, which must exist, at once or throws: StoreInUse
    // when it is held, StoreError when the lock file cannot be made. Releases any earlier claim.
    void take(const QString& databasePath);
    void release();

    // The lock file that stands for databasePath, beside the file that it names after
    // symbolic links are followed.
    static QString lockFilePath(const QString& databasePath);

private:
    std::unique_ptr<QLockFile> m_lock;
};
