// quorvane-bench import FILE [--confirm-duplicates] [--again]
// quorvane-bench save FILE [--out PATH]
// quorvane-bench remove FILE --tick-percent P
// quorvane-bench filter FILE --text T
//
// Each runs the real main window offscreen and prints one JSON line.

#include "BenchWindow.h"
#include "Commands.h"

#include "app/FileDialog.h"
#include "app/QuorvaneApplication.h"
#include "bookmarks/TBookMarkParser.h"
#include "views/LinkGridModel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double seconds(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e9;
}

QString optionValue(const QStringList& args, const QString& name)
{
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

QString firstPositional(const QStringList& args)
{
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i).startsWith(QLatin1String("--"))) {
            if (args.at(i) != QLatin1String("--confirm-duplicates") && args.at(i) != QLatin1String("--again"))
                ++i;
            continue;
        }
        return args.at(i);
    }
    return QString();
}

} // namespace

int runImport(const QStringList& args)
{
    const QString file = firstPositional(args);
    if (file.isEmpty()) {
        std::fprintf(stderr, "usage: quorvane-bench import FILE [--confirm-duplicates] [--again]\n");
        return 2;
    }
    const bool confirm = args.contains(QStringLiteral("--confirm-duplicates"));
    // The import measured replaces the rows of an earlier import of the same file, as when a
    // user opens a file again: the store then frees the old rows first.
    const bool again = args.contains(QStringLiteral("--again"));

    // The least an import must spend: the parse of the file, and as many bare inserts as it
    // stores rows, through a store with the same settings.
    QElapsedTimer t;
    double parseSeconds = 0;
    int inserted = 0; // the import stores one row per item without children
    {
        TBookMarkParser parser;
        t.start();
        parser.ParseBookMarkFile(file);
        parseSeconds = seconds(t);
        const BookMarkTree& tree = parser.tree();
        tree.forEachItem([&](const TBookmark* item, int) {
            if (!tree.hasChildren(item))
                ++inserted;
        });
    }

    BenchWindow bench(confirm);
    if (again && !bench.import(file))
        return 1;
    StallMeter stall;
    stall.start();
    t.start();
    if (!bench.import(file))
        return 1;
    const double importSeconds = seconds(t);
    stall.stop();
    const int links = bench.window().linkGrid().gridRowCount() - 1;

    QTemporaryDir dir;
    TDataModule1 store(dir.filePath(QStringLiteral("favorites.db")));
    BenchWindow::createSchema(store);
    t.start();
    for (int i = 0; i < inserted; ++i)
        store.StmtInsertLink(QString::number(i), QStringLiteral("Folder\\Sub"),
                             QStringLiteral("Title %1").arg(i),
                             QStringLiteral("https://example.com/%1").arg(i));
    const double storeSeconds = seconds(t);

    std::printf("{\"op\":\"import\",\"links\":%d,\"duplicates\":%d,\"seconds\":%.3f,\"parse_seconds\":%.3f,"
                "\"store_seconds\":%.3f,\"max_stall_ms\":%.1f,\"peak_rss_mb\":%.1f}\n",
                links, bench.duplicatesOffered(), importSeconds, parseSeconds, storeSeconds,
                stall.maxStallMs(), BenchWindow::peakRssMb());
    return 0;
}

int runSave(const QStringList& args)
{
    const QString file = firstPositional(args);
    if (file.isEmpty()) {
        std::fprintf(stderr, "usage: quorvane-bench save FILE [--out PATH]\n");
        return 2;
    }
    BenchWindow bench(false);
    if (!bench.import(file))
        return 1;
    QString out = optionValue(args, QStringLiteral("--out"));
    if (out.isEmpty())
        out = bench.tempPath(QStringLiteral("saved.html"));
    FileDialog::setNextFileName(out);
    StallMeter stall;
    stall.start();
    QElapsedTimer t;
    t.start();
    QuorvaneApplication::runHandler([&] { bench.window().btn4Click(); });
    const double s = seconds(t);
    stall.stop();
    if (bench.errorCount() > 0) {
        std::fprintf(stderr, "save failed: %s\n", qPrintable(bench.lastError()));
        return 1;
    }
    std::printf(
        "{\"op\":\"save\",\"links\":%d,\"seconds\":%.3f,\"max_stall_ms\":%.1f,\"peak_rss_mb\":%.1f}\n",
        bench.window().linkGrid().gridRowCount() - 1, s, stall.maxStallMs(), BenchWindow::peakRssMb());
    return 0;
}

int runRemove(const QStringList& args)
{
    const QString file = firstPositional(args);
    bool ok = false;
    const double percent = optionValue(args, QStringLiteral("--tick-percent")).toDouble(&ok);
    if (file.isEmpty() || !ok || percent < 0 || percent > 100) {
        std::fprintf(stderr, "usage: quorvane-bench remove FILE --tick-percent P\n");
        return 2;
    }
    BenchWindow bench(false);
    if (!bench.import(file))
        return 1;
    LinkGridModel& grid = bench.window().linkGrid();
    const int links = grid.gridRowCount() - 1;
    // Ticks spread evenly over the file.
    const int ticks = int(links * percent / 100.0 + 0.5);
    for (int k = 0; k < ticks; ++k)
        grid.setCheckBox(1 + int(qint64(k) * links / ticks), true);
    StallMeter stall;
    stall.start();
    QElapsedTimer t;
    t.start();
    QuorvaneApplication::runHandler([&] { bench.window().btn3Click(); });
    const double s = seconds(t);
    stall.stop();
    if (bench.errorCount() > 0) {
        std::fprintf(stderr, "removal failed: %s\n", qPrintable(bench.lastError()));
        return 1;
    }
    std::printf(
        "{\"op\":\"remove\",\"links\":%d,\"seconds\":%.3f,\"max_stall_ms\":%.1f,\"peak_rss_mb\":%.1f}\n",
        links, s, stall.maxStallMs(), BenchWindow::peakRssMb());
    return 0;
}

int runFilter(const QStringList& args)
{
    const QString file = firstPositional(args);
    const QString text = optionValue(args, QStringLiteral("--text"));
    if (file.isEmpty() || text.isEmpty()) {
        std::fprintf(stderr, "usage: quorvane-bench filter FILE --text T\n");
        return 2;
    }
    BenchWindow bench(false);
    if (!bench.import(file))
        return 1;
    TfrmMain& window = bench.window();
    window.show();
    QCoreApplication::processEvents();
    const int links = window.linkGrid().gridRowCount() - 1;
    // A verdict for every third link, so that the verdict choice has rows to keep.
    for (int row = 1; row <= links; row += 3)
        window.session().setVerdict(window.linkGrid().rowId(row), Verdict::Dead);
    window.session().flushChanges();
    QCoreApplication::processEvents();

    // Each change as the user makes it: the field or the choice, the grid laid out again and
    // painted.
    QElapsedTimer t;
    auto timed = [&](auto&& change) {
        t.start();
        change();
        window.AdvStringGrid1->viewport()->repaint();
        QCoreApplication::processEvents();
        return t.nsecsElapsed() / 1e6;
    };
    const double typedMs = timed([&] { window.Edit6->setText(text); });
    const int shown = window.linkGrid().shownRowCount();
    // Typed a key at a time, from an empty field: the slowest keystroke.
    window.Edit6->clear();
    double slowestKeyMs = 0;
    for (qsizetype n = 1; n <= text.size(); ++n)
        slowestKeyMs = std::max(slowestKeyMs, timed([&] { window.Edit6->setText(text.left(n)); }));
    const double clearedMs = timed([&] { window.Edit6->clear(); });
    const double verdictMs = timed([&] { window.cbb2->setCurrentIndex(2); });
    const double bothMs = timed([&] { window.Edit6->setText(text); });
    // A check run's batch of verdicts under the verdict choice: rows come into the view.
    window.Edit6->clear();
    QCoreApplication::processEvents();
    const double batchMs = timed([&] {
        for (int k = 0; k < 250; ++k)
            window.session().setVerdict(window.linkGrid().rowId(2 + 3 * int(qint64(k) * (links / 3) / 250)),
                                        Verdict::Dead);
        window.session().flushChanges();
    });
    const int shownAfterBatch = window.linkGrid().shownRowCount();
    const double backMs = timed([&] {
        window.Edit6->clear();
        window.cbb2->setCurrentIndex(0);
    });
    std::printf("{\"op\":\"filter\",\"links\":%d,\"shown\":%d,\"text_ms\":%.1f,\"slowest_key_ms\":%.1f,"
                "\"clear_ms\":%.1f,\"verdict_ms\":%.1f,\"text_and_verdict_ms\":%.1f,\"run_batch_ms\":%.1f,"
                "\"shown_after_batch\":%d,\"back_to_all_ms\":%.1f,\"peak_rss_mb\":%.1f}\n",
                links, shown, typedMs, slowestKeyMs, clearedMs, verdictMs, bothMs, batchMs, shownAfterBatch,
                backMs, BenchWindow::peakRssMb());
    return 0;
}
