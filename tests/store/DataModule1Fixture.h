#pragma once

#include "store/TDataModule1.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

inline QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const StoreError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// A temporary folder with a fresh favorites.db for every test of the store.
class DataModule1Fixture
{
protected:
    QString dbPath() const { return m_dir.filePath(QStringLiteral("favorites.db")); }
    // A fresh database with the store's table, made by the build tool.
    void makeDb(const QString& path)
    {
        QProcess tool;
        tool.start(QStringLiteral(QV_BUILD_DIR "/qv-makedb"), {QStringLiteral(QV_STORE_SCHEMA), path});
        QVERIFY(tool.waitForFinished());
        QCOMPARE(tool.exitCode(), 0);
    }
    // Before each test: the database as the build tool makes it, no lock file.
    void freshDb()
    {
        QVERIFY(m_dir.isValid());
        QFile::remove(dbPath() + QStringLiteral(".lock"));
        QFile::remove(dbPath());
        makeDb(dbPath());
    }

    QTemporaryDir m_dir;
};
