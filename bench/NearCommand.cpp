// quorvane-bench near FILE [--runs N]
//
// Times the near-duplicate detection over the links of FILE against the parse of the same file,
// each the median of several runs, and prints one JSON line; the exact-duplicate grouping is
// timed too, as the baseline of a pass over a hash.
#include "Commands.h"

#include "bookmarks/TBookMarkParser.h"
#include "session/BookmarkSession.h"
#include "session/NearDuplicates.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

double medianSeconds(int runs, const std::function<void()>& timed)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        timed();
        times.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int runNear(const QStringList& args)
{
    QString file;
    int runs = 5;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else
            file = args[i];
    }
    if (file.isEmpty()) {
        std::fprintf(stderr, "usage: quorvane-bench near FILE [--runs N]\n");
        return 2;
    }

    try {
        std::unique_ptr<TBookMarkParser> parser;
        const double parseSeconds = medianSeconds(runs, [&] {
            parser = std::make_unique<TBookMarkParser>();
            parser->ParseBookMarkFile(file);
        });
        BookmarkSession session;
        session.reset(std::move(parser));
        int links = 0;
        session.forEachKeptLink([&](const BookmarkSession::LinkRow& row) {
            links += row.item->BookMarkType == btUrl && !row.item->URL.isEmpty();
        });

        std::vector<NearDuplicates::Group> groups;
        const double nearSeconds = medianSeconds(runs, [&] { groups = NearDuplicates::nearGroups(session); });
        size_t members = 0;
        for (const NearDuplicates::Group& group : groups)
            members += group.size();
        std::vector<NearDuplicates::Group> exact;
        const double exactSeconds =
            medianSeconds(runs, [&] { exact = NearDuplicates::exactGroups(session); });

        std::printf(
            "{\"op\":\"near\",\"links\":%d,\"near_groups\":%zu,\"near_members\":%zu,\"exact_groups\":%zu,"
            "\"parse_seconds\":%.6f,\"near_seconds\":%.6f,\"exact_seconds\":%.6f,\"near_to_parse\":%.3f}\n",
            links, groups.size(), members, exact.size(), parseSeconds, nearSeconds, exactSeconds,
            nearSeconds / parseSeconds);
        return 0;
    } catch (const BookmarkFileError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
