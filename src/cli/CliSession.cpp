#include "cli/CliSession.h"

#include "bookmarks/BookMarkTree.h"
#include "checker/CheckReport.h"
#include "checker/CheckRun.h"
#include "cli/OutputCheck.h"
#include "desktop/FileLocations.h"
#include "export/BookmarkWriter.h"
#include "export/DeadLinkRemoval.h"
#include "export/EmptiedFolders.h"
#include "export/MovedLinks.h"
#include "session/NearDuplicates.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

std::atomic<bool> CliSession::s_interrupted{false};

namespace {

void print(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Thrown out of a job that Ctrl-C interrupted. Not a std::exception, so that no walk that stops
// quietly at an error mistakes it for one.
struct Interrupted
{
};

// A field of a listed line: a tab or a line end inside it would split the line.
QString field(QString text)
{
    for (QChar& c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return text;
}

} // namespace

CliSession::CliSession(const CliArguments& arguments)
    : m_args(arguments), m_databasePath(FileLocations::forApplication().databasePath()),
      m_stderrIsTerminal(isatty(STDERR_FILENO) != 0)
{
    m_clock.start();
    try {
        // The store repairs itself as the window's does; what it has to say goes to standard error.
        const QString notice = m_store.openRepairing(m_databasePath);
        if (!notice.isEmpty())
            print(stderr, notice + QLatin1Char('\n'));
    } catch (const StoreInUse& e) {
        const QString holder = e.holderPid() > 0 ? QStringLiteral(" (pid %1)").arg(e.holderPid()) : QString();
        throw std::runtime_error(
            QStringLiteral("%1 is in use by another Quorvane process%2; close it and try again")
                .arg(e.databasePath(), holder)
                .toStdString());
    } catch (const StoreError& e) {
        throw std::runtime_error((m_databasePath + QStringLiteral(": ") + e.message()).toStdString());
    }
    m_import = std::make_unique<BookmarkImport>(&m_store, m_session, *this);
}

CliSession::~CliSession()
{
    // No worker outlives the session it writes into.
    m_checkRun.reset();
}

ProxyFields CliSession::proxyFields() const
{
    return m_args.proxy.value_or(ProxyFields());
}

void CliSession::processEvents()
{
    if (!m_writing && s_interrupted.load())
        throw Interrupted();
}

int CliSession::run()
{
    try {
        import();
        switch (m_args.command) {
        case CliArguments::Command::List:
            list();
            return 0;
        case CliArguments::Command::Save:
            save();
            return 0;
        case CliArguments::Command::Check:
            return check();
        case CliArguments::Command::Dups:
            dups();
            return 0;
        case CliArguments::Command::Profiles:
            break; // listed by main, without a session
        }
    } catch (const Interrupted&) {
        print(stderr, QStringLiteral("interrupted: nothing written\n"));
        return ExitInterrupted;
    } catch (const StoreError& e) {
        throw std::runtime_error((m_databasePath + QStringLiteral(": ") + e.message()).toStdString());
    }
    return 0;
}

void CliSession::import()
{
    m_import->run(m_args.files);
    // Nothing of a file that is not a bookmark file is worth listing, saving or checking.
    if (!m_noBookmarks.isEmpty())
        throw std::runtime_error((m_noBookmarksFile + QStringLiteral(": ") + m_noBookmarks).toStdString());
    if (m_args.dropNearDuplicates)
        dropNearDuplicates();
}

void CliSession::dropNearDuplicates()
{
    // One link of each group stays: the first https one, else the first in the file.
    QList<LinkId> drop;
    for (const NearDuplicates::Group& group : NearDuplicates::nearGroups(m_session)) {
        auto kept = std::find_if(group.begin(), group.end(), [](const NearDuplicates::Member& m) {
            return m.url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
        });
        if (kept == group.end())
            kept = group.begin();
        for (auto member = group.begin(); member != group.end(); ++member) {
            if (member != kept)
                drop.append(member->id);
        }
    }
    if (drop.isEmpty())
        return;
    // The store first, in one transaction, as the duplicate review deletes.
    {
        SqliteTransaction transaction(m_store.con1);
        for (const LinkId id : std::as_const(drop))
            m_store.StmtDeleteById(QString::number(id));
        transaction.commit();
    }
    m_session.remove(drop);
}

void CliSession::importWarnings(const QString& path, const ParseWarnings& warnings)
{
    for (const ParseWarning& warning : warnings) {
        if (warning.kind == ParseWarning::Kind::NoBookmarks) {
            // The first file without any tells.
            if (m_noBookmarks.isEmpty()) {
                m_noBookmarks = warning.message();
                m_noBookmarksFile = path;
            }
        } else {
            print(stderr, QStringLiteral("quorvane-cli: warning: %1: %2\n").arg(path, warning.message()));
        }
    }
}

void CliSession::list()
{
    // Several files: how many links each gave, on standard error, so that the listing on
    // standard output keeps its one form.
    if (m_import->sources().size() > 1) {
        QString counts;
        for (const BookmarkImport::Source& source : m_import->sources())
            counts += QStringLiteral("links from %1: %2\n").arg(source.path, QString::number(source.links));
        print(stderr, counts);
    }
    // Written out a block at a time: the listing of a large file is never held whole.
    QString out;
    const auto flush = [&] {
        print(stdout, out);
        out.clear();
    };
    m_session.forEachKeptLink([&](const BookmarkSession::LinkRow& row) {
        if (row.item->BookMarkType != btUrl)
            return;
        out += field(row.folder) + QLatin1Char('\t') + field(row.title) + QLatin1Char('\t') +
               field(row.item->URL) + QLatin1Char('\n');
        if (out.size() >= 1 << 16)
            flush();
    });
    flush();
}

void CliSession::dups()
{
    const std::vector<NearDuplicates::Group> groups = m_args.nearDuplicates
                                                          ? NearDuplicates::nearGroups(m_session)
                                                          : NearDuplicates::exactGroups(m_session);
    QString out;
    int number = 0;
    for (const NearDuplicates::Group& group : groups) {
        const QString groupNumber = QString::number(++number);
        for (const NearDuplicates::Member& m : group) {
            out += groupNumber + QLatin1Char('\t') + field(m.folder) + QLatin1Char('\t') + field(m.title) +
                   QLatin1Char('\t') + field(m.url) + QLatin1Char('\t') + m.difference + QLatin1Char('\n');
        }
        if (out.size() >= 1 << 16) {
            print(stdout, out);
            out.clear();
        }
    }
    print(stdout, out);
}

void CliSession::writeBookmarks(const QString& path)
{
    // The window refuses to write a tree without nodes ("Invalid index"); a script asked for a
    // file, and gets the document without bookmarks.
    BookmarkWriter writer(m_session);
    BookmarkWriter::saveFile(path,
                             [&](QIODevice& device) { writer.WriteBookmarkDocument(device, {}, true); });
}

void CliSession::save()
{
    m_writing = true;
    writeBookmarks(m_args.out);
}

int CliSession::check()
{
    processEvents();
    std::vector<WorkItem> work = CheckRun::workOf(m_session);
    int links = 0;
    m_session.forEachKeptLink(
        [&](const BookmarkSession::LinkRow& row) { links += row.item->BookMarkType == btUrl; });

    m_checkRun = std::make_unique<CheckRun>(m_session);
    m_checkRun->setProxyFields(proxyFields());
    // A script cannot be asked: without --assume-online nothing is judged dead.
    m_checkRun->setNetworkQuestion([this](int silentHosts) {
        m_silentHosts = silentHosts;
        return m_args.assumeOnline;
    });
    const QString problem = m_checkRun->start(std::move(work));
    if (!problem.isEmpty())
        throw std::runtime_error(problem.toStdString());
    if (!waitForCheckRun()) {
        m_checkRun->shutdown();
        throw Interrupted();
    }
    const int valid = m_checkRun->validCount();
    const int invalid = m_checkRun->invalidCount();
    const int suspect = m_checkRun->suspectCount();
    // The moved links are counted only when asked for, so that the line reads as it always has
    // for the scripts that never ask.
    const QList<MovedLinks::Change> moved =
        m_args.updateMoved ? MovedLinks::found(m_session) : QList<MovedLinks::Change>();
    const QString movedCount =
        m_args.updateMoved ? QStringLiteral("moved %1, ").arg(moved.size()) : QString();
    const QString summary =
        QStringLiteral("links %1, valid %2, invalid %3, suspect %4, undecided %5, %6seconds %7\n")
            .arg(links)
            .arg(valid)
            .arg(invalid)
            .arg(suspect)
            .arg(links - valid - invalid - suspect)
            .arg(movedCount)
            .arg(m_clock.nsecsElapsed() / 1e9, 0, 'f', 1);

    m_writing = true;
    // The report tells why, whatever became of the run.
    if (!m_args.report.isEmpty())
        CheckReport::write(CheckReport::rowsOf(m_session), m_args.report);
    switch (m_checkRun->ending()) {
    case CheckRun::Ending::ProxyFailure: {
        const ProxyFields proxy = proxyFields();
        throw std::runtime_error(
            QStringLiteral("the proxy %1:%2 failed %3 times; check stopped, nothing written")
                .arg(trimControls(proxy.host), trimControls(proxy.port))
                .arg(CheckRun::MaxProxyFailures)
                .toStdString());
    }
    case CheckRun::Ending::NetworkDown:
        print(stderr,
              QStringLiteral("the network seems down: %1 different hosts in a row gave no answer, nor do "
                             "the hosts that answered before; no link judged dead, nothing written "
                             "(--assume-online judges them anyway)\n")
                  .arg(m_silentHosts));
        print(stdout, summary);
        return ExitNetworkDown;
    default:
        break;
    }
    // After the report, which tells the URLs the links had and where they moved.
    MovedLinks::apply(m_session, &m_store, moved);
    if (m_args.tickSuspect) {
        m_session.forEachKeptLink([&](const BookmarkSession::LinkRow& row) {
            const CheckNotes* notes = m_session.checkNotes(row.id);
            if (notes && notes->verdict == Verdict::Suspect)
                m_session.setTicked(row.id, true);
        });
    }
    int droppedFolders = 0;
    if (!m_args.dead.isEmpty() || !m_args.out.isEmpty()) {
        DeadLinkRemoval removal(m_session, *this, &m_store);
        const QList<LinkId> rows = m_session.tickedLinks();
        if (!m_args.dead.isEmpty()) {
            // A name beside an unreadable file is none of the files the outputs were checked
            // against, nor another output.
            QStringList avoid{m_args.out, m_args.report};
            for (const OutputCheck::Protected& file : OutputCheck::protectedFiles(m_args, m_databasePath))
                avoid << file.path;
            removal.setFilesToAvoid(avoid);
            // No dead link: a missing file becomes the document without bookmarks, an existing
            // one stays as it is.
            const DeadLinkRemoval::Written written = removal.writeFile(m_args.dead, rows, true);
            if (!written.passedOver.isEmpty())
                print(stderr,
                      QStringLiteral("quorvane-cli: --dead: %1 is not a bookmark file that can be read "
                                     "whole (%2); it was left as it was and the dead links went to %3\n")
                          .arg(written.passedOver, written.passedOverReason, written.path));
        }
        const EmptiedFolders folders =
            m_args.dropEmptiedFolders ? EmptiedFolders::find(m_session, rows) : EmptiedFolders();
        removal.removeLinks(rows);
        folders.remove(m_session, &m_store);
        droppedFolders = folders.count();
        if (!m_args.out.isEmpty())
            writeBookmarks(m_args.out);
    }

    print(stdout,
          m_args.dropEmptiedFolders
              ? summary.chopped(1) + QStringLiteral(", emptied folders removed %1\n").arg(droppedFolders)
              : summary);
    return 0;
}

bool CliSession::waitForCheckRun()
{
    QEventLoop loop;
    bool interrupted = false;
    QObject::connect(m_checkRun.get(), &CheckRun::runCompleted, &loop, &QEventLoop::quit);
    QObject::connect(m_checkRun.get(), &CheckRun::runStopped, &loop, &QEventLoop::quit);
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (s_interrupted.load()) {
            // The window's cancel: the run ends at once and every request in progress is cut short.
            m_checkRun->cancel();
            interrupted = true;
            loop.quit();
            return;
        }
        reportProgress(false);
    });
    poll.start();
    if (m_checkRun->isRunning())
        loop.exec();
    if (!interrupted)
        reportProgress(true);
    return !interrupted;
}

void CliSession::reportProgress(bool final)
{
    const qint64 now = m_clock.elapsed();
    // A line per percent or per second, whichever is rarer; the count walks the grid, so only
    // once a second.
    if (!final && now - m_lastReportMs < 1000)
        return;
    m_lastReportMs = now;
    const int total = m_checkRun->workSize();
    const int done = final ? total : m_checkRun->linksDone();
    if (!final && done - m_lastReportedDone < std::max(1, total / 100))
        return;
    m_lastReportedDone = done;
    const QString line = QStringLiteral("rows %1/%2, valid %3, invalid %4, elapsed %5 s")
                             .arg(done)
                             .arg(total)
                             .arg(m_checkRun->validCount())
                             .arg(m_checkRun->invalidCount())
                             .arg(now / 1000);
    // On a terminal the line is rewritten in place; elsewhere every report is a plain line.
    if (m_stderrIsTerminal)
        print(stderr, QStringLiteral("\r") + line + QStringLiteral("\x1b[K") +
                          (final ? QStringLiteral("\n") : QString()));
    else
        print(stderr, line + QLatin1Char('\n'));
}
