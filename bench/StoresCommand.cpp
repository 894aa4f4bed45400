// quorvane-bench stores [--links N] [--runs N] [--dir DIR]
//
// Builds a Firefox places.sqlite and a Chromium Bookmarks file of N links each (100,000 by
// default) in folders two levels deep, with tags and keywords here and there, writes the HTML
// export of the same trees, and times reading each store against parsing its export, each the
// median of several runs. Prints one JSON line; the ratios are store time over HTML time. With
// --dir the files are made in DIR and kept, and a later run with the same DIR reuses them.
#include "Commands.h"

#include "../tests/support/BrowserStoreFixtures.h"
#include "bookmarks/BookmarkSources.h"
#include "bookmarks/TBookMarkParser.h"
#include "export/BookmarkWriter.h"
#include "session/BookmarkSession.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The median over runs of the wall-clock time and of the CPU time of this thread, in seconds: on
// a busy machine the CPU time is the steadier of the two.
struct Seconds
{
    double wall = 0;
    double cpu = 0;
};

double threadCpuSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

Seconds medianSeconds(int runs, const std::function<void()>& timed)
{
    std::vector<double> walls, cpus;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = threadCpuSeconds();
        timed();
        cpus.push_back(threadCpuSeconds() - cpu);
        walls.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    return {walls[walls.size() / 2], cpus[cpus.size() / 2]};
}

// links links under groups of 20 folders of 50 links each, starting at number first.
std::vector<FakeItem> makeTree(int links, int first)
{
    std::vector<FakeItem> groups;
    int n = first;
    const int end = first + links;
    while (n < end) {
        FakeItem group = fakeFolder(QStringLiteral("Group %1").arg(n), 1500000000 + n, 1600000000 + n, {});
        for (int f = 0; f < 20 && n < end; ++f) {
            FakeItem folder =
                fakeFolder(QStringLiteral("Folder %1 — Ordner").arg(n), 1500000000 + n, 1600000000 + n, {});
            for (int l = 0; l < 50 && n < end; ++l, ++n) {
                FakeItem link =
                    fakeLink(QStringLiteral("Link %1: a page about things, Seite über Dinge").arg(n),
                             QStringLiteral("https://host%1.example.com/articles/%2?ref=list&id=%2")
                                 .arg(n % 5000)
                                 .arg(n),
                             1500000000 + n, 1600000000 + n);
                if (n % 10 == 0)
                    link.tags = QStringList{QStringLiteral("tag%1").arg(n % 97), QStringLiteral("reading")};
                if (n % 100 == 0)
                    link.keyword = QStringLiteral("k%1").arg(n);
                folder.children.push_back(link);
            }
            group.children.push_back(folder);
        }
        groups.push_back(group);
    }
    return groups;
}

// The HTML export of the store at path: the tree read from it, written as a bookmark file.
void writeExport(const QString& store, const QString& html)
{
    auto parser = std::make_unique<TBookMarkParser>();
    readBookmarkSource(*parser, store);
    BookmarkSession session;
    session.reset(std::move(parser));
    QFile file(html);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the export");
    BookmarkWriter(session).WriteBookmarkDocument(file);
}

struct Timing
{
    int items = 0;
    Seconds store;
    Seconds html;
};

Timing timeBoth(const QString& store, const QString& html, int runs)
{
    Timing t;
    t.store = medianSeconds(runs, [&] {
        TBookMarkParser parser;
        readBookmarkSource(parser, store);
        t.items = parser.tree().count();
    });
    t.html = medianSeconds(runs, [&] {
        TBookMarkParser parser;
        parser.ParseBookMarkFile(html);
    });
    return t;
}

} // namespace

int runStores(const QStringList& args)
{
    int links = 100000;
    int runs = 5;
    QString keep;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--links"))
            links = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--dir"))
            keep = args[i + 1];
    }
    QTemporaryDir temporary;
    const QDir dir(keep.isEmpty() ? temporary.path() : keep);
    const QString places = dir.filePath(QStringLiteral("places.sqlite"));
    const QString bookmarks = dir.filePath(QStringLiteral("Bookmarks"));
    const QString firefoxHtml = dir.filePath(QStringLiteral("firefox.html"));
    const QString chromiumHtml = dir.filePath(QStringLiteral("chromium.html"));
    try {
        if (!QFileInfo::exists(chromiumHtml)) {
            QFile::remove(places);
            QDir().mkpath(dir.path());
            {
                FakePlaces store(places);
                store.exec("BEGIN");
                store.add("menu________", makeTree(links / 2, 0));
                store.add("toolbar_____", makeTree(links / 4, links / 2));
                store.add("unfiled_____", makeTree(links - links / 2 - links / 4, links / 2 + links / 4));
                store.exec("COMMIT");
            }
            QFile file(bookmarks);
            if (!file.open(QIODevice::WriteOnly))
                throw std::runtime_error("cannot write the Bookmarks file");
            file.write(
                FakeChromium().json(makeTree(links / 2, 0), makeTree(links - links / 2, links / 2), {}));
            file.close();
            writeExport(places, firefoxHtml);
            writeExport(bookmarks, chromiumHtml);
        }

        const Timing firefox = timeBoth(places, firefoxHtml, runs);
        const Timing chromium = timeBoth(bookmarks, chromiumHtml, runs);
        const auto report = [](const char* name, const Timing& t, const QString& store, const QString& html) {
            std::printf(",\"%s\":{\"items\":%d,\"bytes\":%lld,\"seconds\":%.6f,\"cpu_seconds\":%.6f,"
                        "\"html_bytes\":%lld,\"html_seconds\":%.6f,\"html_cpu_seconds\":%.6f,"
                        "\"ratio\":%.2f,\"cpu_ratio\":%.2f}",
                        name, t.items, static_cast<long long>(QFileInfo(store).size()), t.store.wall,
                        t.store.cpu, static_cast<long long>(QFileInfo(html).size()), t.html.wall, t.html.cpu,
                        t.store.wall / t.html.wall, t.store.cpu / t.html.cpu);
        };
        std::printf("{\"op\":\"stores\",\"links\":%d", links);
        report("firefox", firefox, places, firefoxHtml);
        report("chromium", chromium, bookmarks, chromiumHtml);
        std::printf("}\n");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
