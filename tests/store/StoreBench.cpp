// Times the store's two hot paths: the import's one insert per link and the writer's one
// lookup per link, with and without a busy pointer set around each statement.
//     qv-store-bench [LINKS [FOLDER]]

#include "store/TDataModule1.h"

#include <sqlite3.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Best of three runs: the machine is shared, and the best run shows the code's own cost.
void report(const char* what, int count, const std::function<void()>& work)
{
    qint64 best = -1;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        const qint64 ns = timer.nsecsElapsed();
        best = best < 0 ? ns : std::min(best, ns);
    }
    std::printf("%-46s %8.0f ms %9.2f us/op\n", what, best / 1e6, best / 1e3 / count);
}

void setCursorHooks(bool on)
{
    if (on)
        SqliteQuery::setBusyHooks([] { QGuiApplication::setOverrideCursor(Qt::WaitCursor); },
                                  [] { QGuiApplication::restoreOverrideCursor(); });
    else
        SqliteQuery::setBusyHooks(nullptr, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    // Under a real display (e.g. QT_QPA_PLATFORM=xcb with Xvfb) the cursor changes reach the
    // server; offscreen they stay in the process.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The override cursor is applied to every shown window; with none it would cost nothing.
    QWindow window;
    window.resize(400, 300);
    window.show();
    QCoreApplication::processEvents();
    const int links = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir tmp;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : tmp.path();
    const QString path = folder + QStringLiteral("/bench-favorites.db");
    QFile::remove(path);

    try {
        TDataModule1 store(path);
        QFile schema(QStringLiteral(QV_STORE_SCHEMA));
        if (!schema.open(QIODevice::ReadOnly) ||
            sqlite3_exec(store.con1.handle(), schema.readAll().constData(), nullptr, nullptr, nullptr) !=
                SQLITE_OK) {
            std::fprintf(stderr, "cannot apply the schema\n");
            return 1;
        }
        std::printf("%d links, database %s, SQLite %s\n", links, qPrintable(path), sqlite3_libversion());

        const auto insertAll = [&] {
            store.StmtClearAll();
            for (int i = 0; i < links; ++i) {
                store.StmtInsertLink(QString::number(i),
                                     QStringLiteral("Bookmarks bar\\Folder %1").arg(i / 100),
                                     QStringLiteral("Bookmark title number %1").arg(i),
                                     QStringLiteral("https://example.com/page/%1").arg(i));
            }
        };
        const auto findAll = [&] {
            int found = 0;
            for (int i = 0; i < links; ++i) {
                // A scattered order, as titles come from a tree rather than from the table.
                const int n = int((qint64(i) * 7919) % links);
                found +=
                    store.StmtFindByName(QStringLiteral("Bookmark title number %1").arg(n)).recordCount();
            }
            if (found != links)
                std::fprintf(stderr, "found %d of %d\n", found, links);
        };

        setCursorHooks(false);
        report("StmtInsertLink, no busy hooks", links, insertAll);
        report("StmtFindByName, no busy hooks", links, findAll);
        setCursorHooks(true);
        report("StmtInsertLink, override cursor per statement", links, insertAll);
        report("StmtFindByName, override cursor per statement", links, findAll);
        report("StmtInsertLink, one BusyScope around all", links, [&] {
            const SqliteQuery::BusyScope busy;
            insertAll();
        });
        report("StmtFindByName, one BusyScope around all", links, [&] {
            const SqliteQuery::BusyScope busy;
            findAll();
        });
        report("override cursor set and restored, alone", links, [&] {
            for (int i = 0; i < links; ++i) {
                QGuiApplication::setOverrideCursor(Qt::WaitCursor);
                QGuiApplication::restoreOverrideCursor();
            }
        });
        setCursorHooks(false);
        report("StmtSelectDuplicates (no duplicates)", 1, [&] { store.StmtSelectDuplicates(); });
        report("StmtSelectAll", 1, [&] { store.StmtSelectAll(); });
    } catch (const StoreError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    QFile::remove(path);
    return 0;
}
