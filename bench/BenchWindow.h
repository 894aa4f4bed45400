#pragma once

#include "app/TfrmMain.h"
#include "store/TDataModule1.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

// What the window benchmarks share: the real main window, offscreen, over a store in a
// temporary folder, with the dialogs answered automatically.
class BenchWindow
{
public:
    explicit BenchWindow(bool confirmDuplicates);
    ~BenchWindow();

    TfrmMain& window() { return *m_window; }
    TDataModule1& store() { return *m_store; }
    QString tempPath(const QString& name) const { return m_dir.filePath(name); }
    // Runs the import of path as a drop does; false (after printing the error) when it failed.
    bool import(const QString& path);
    int duplicatesOffered() const { return m_duplicatesOffered; }
    QString lastError() const { return m_errorText; }
    int errorCount() const { return m_errorCount; }

    static double peakRssMb();
    static void createSchema(TDataModule1& store);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TDataModule1> m_store;
    std::unique_ptr<TfrmMain> m_window;
    int m_duplicatesOffered = 0;
    QString m_errorText;
    int m_errorCount = 0;
};

// The longest time the event loop went without running, measured by a timer that fires every
// couple of milliseconds and is serviced only when the loop runs.
class StallMeter : public QObject
{
public:
    StallMeter();
    void start();
    void stop();
    double maxStallMs() const { return m_maxStallNs / 1e6; }

private:
    void tick();
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_maxStallNs = 0;
};
