#pragma once

#include "bookmarks/BookmarkImport.h"
#include "cli/CliArguments.h"
#include "session/BookmarkSession.h"
#include "store/TDataModule1.h"

#include <QElapsedTimer>
#include <QStringList>

#include <atomic>
#include <memory>

class CheckRun;

// One run of quorvane-cli: the window's store, session and jobs (import, duplicate review, check
// run, removal, save as) driven from the command line, with no view, no widget and no display.
class CliSession : public ImportHost
{
public:
    // Exit statuses besides 0, 1 (runtime error) and 2 (usage error).
    static constexpr int ExitInterrupted = 130;
    // No host answered: no link was judged dead and nothing was written.
    static constexpr int ExitNetworkDown = 3;

    explicit CliSession(const CliArguments& arguments);
    ~CliSession() override;

    // Runs the command and returns the exit status. Runtime errors are thrown, with a message
    // that names the file concerned and the reason.
    int run();

    // Asks a check under way to cancel as the window's button does; safe in a signal handler.
    static void requestInterrupt() { s_interrupted.store(true); }

    // --- ImportHost ---
    // Ends an import that Ctrl-C interrupted; writes, once begun, are finished.
    void processEvents() override;
    bool confirmDuplicates(std::vector<DuplicateRow>&) override { return m_args.dropDuplicates; }
    // Nobody ticks near-duplicates here: --drop-near-duplicates finds its groups itself.
    bool offersNearDuplicates() const override { return false; }
    // A line on standard error for each; a file without any bookmark ends the run (status 1).
    void importWarnings(const QString& path, const ParseWarnings& warnings) override;

private:
    void import();
    // --drop-near-duplicates: all but one link of each group of near-duplicates leave.
    void dropNearDuplicates();
    void list();
    void dups();
    void save();
    int check();
    // Waits for the check run to end; false when it was interrupted and cancelled.
    bool waitForCheckRun();
    void reportProgress(bool final);
    ProxyFields proxyFields() const;
    // Writes the session's bookmarks as they stand, or, when none is left, the document without
    // bookmarks, at path.
    void writeBookmarks(const QString& path);

    static std::atomic<bool> s_interrupted;

    const CliArguments m_args;
    // Where the window keeps it too.
    const QString m_databasePath;
    QElapsedTimer m_clock;
    TDataModule1 m_store;
    BookmarkSession m_session;
    std::unique_ptr<BookmarkImport> m_import;
    std::unique_ptr<CheckRun> m_checkRun;
    int m_silentHosts = 0;
    qint64 m_lastReportMs = 0;
    int m_lastReportedDone = 0;
    bool m_stderrIsTerminal = false;
    bool m_writing = false;
    QString m_noBookmarks;     // the warning's text when a file held no bookmark
    QString m_noBookmarksFile; // that file
};
