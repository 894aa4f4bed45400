// quorvane-bench parse FILE [--dump] [--runs N] [--no-gumbo]
//
// Times TBookMarkParser on FILE against a plain read of the file and against libgumbo parsing
// the same bytes, each the median of several runs in this process, and prints one JSON line.
// --no-gumbo leaves gumbo out (gumbo_seconds null): gumbo takes quadratic time on very deep
// nesting. With --dump it prints the item tree instead, one JSON object per item in tree
// order (with its description and its tag's attributes), level 0 for the top-level items.
#include "Commands.h"

#include "bookmarks/TBookMarkParser.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gumbo.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QByteArray jsonString(const QString& s)
{
    QByteArray out = "\"";
    for (const char c : s.toUtf8()) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        } else {
            out += c;
        }
    }
    return out + '"';
}

const char* typeName(TBookMarkType t)
{
    switch (t) {
    case btFolder:
        return "folder";
    case btUrl:
        return "url";
    case btSeparator:
        return "separator";
    case btUnknown:
        break;
    }
    return "unknown";
}

// [["NAME","value"],["FLAG"]...] in the tag's order; a name without a value stands alone.
QByteArray attributesJson(const TBookmark& item)
{
    QByteArray out = "[";
    item.Attributes.forEach(item.URL, [&out](const BookmarkAttributes::Attribute& a) {
        if (out.size() > 1)
            out += ',';
        out += '[' + jsonString(a.Name);
        if (a.HasValue)
            out += ',' + jsonString(a.Value);
        out += ']';
    });
    return out + ']';
}

void dumpTree(const BookMarkTree& tree)
{
    tree.forEachItem([](const TBookmark* item, int level) {
        const QByteArray line = "{\"level\":" + QByteArray::number(level) + ",\"type\":\"" +
                                typeName(item->BookMarkType) + "\",\"name\":" + jsonString(item->Name) +
                                ",\"url\":" + jsonString(item->URL) +
                                ",\"folded\":" + (item->Folded ? "true" : "false") +
                                ",\"description\":" + jsonString(item->Description) +
                                ",\"attributes\":" + attributesJson(*item) + "}\n";
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    });
}

double medianSeconds(int runs, const std::function<void()>& setUp, const std::function<void()>& timed,
                     const std::function<void()>& tearDown)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        setUp();
        QElapsedTimer timer;
        timer.start();
        timed();
        times.push_back(double(timer.nsecsElapsed()) / 1e9);
        tearDown();
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double peakRssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

} // namespace

int runParse(const QStringList& args)
{
    QString file;
    bool dump = false;
    int runs = 5;
    bool gumbo = true;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--dump"))
            dump = true;
        else if (args[i] == QLatin1String("--no-gumbo"))
            gumbo = false;
        else if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else
            file = args[i];
    }
    if (file.isEmpty()) {
        std::fprintf(stderr, "usage: quorvane-bench parse FILE [--dump] [--runs N] [--no-gumbo]\n");
        return 2;
    }

    try {
        if (dump) {
            TBookMarkParser parser;
            parser.ParseBookMarkFile(file);
            dumpTree(parser.BookMarkTree());
            return 0;
        }

        // Our parse first, so that the peak memory is the parser's alone.
        int items = 0;
        std::unique_ptr<TBookMarkParser> parser;
        const double parseSeconds = medianSeconds(
            runs, [&] { parser = std::make_unique<TBookMarkParser>(); },
            [&] {
                parser->ParseBookMarkFile(file);
                items = parser->BookMarkTree().count();
            },
            [&] { parser.reset(); });
        const double peak = peakRssMb();

        QByteArray bytes;
        const double readSeconds = medianSeconds(
            runs, [] {},
            [&] {
                QFile f(file);
                if (f.open(QIODevice::ReadOnly))
                    bytes = f.readAll();
            },
            [] {});

        GumboOutput* output = nullptr;
        const double gumboSeconds =
            !gumbo ? -1
                   : medianSeconds(
                         std::min(runs, 3), [] {},
                         [&] {
                             output = gumbo_parse_with_options(&kGumboDefaultOptions, bytes.constData(),
                                                               size_t(bytes.size()));
                         },
                         [&] { gumbo_destroy_output(&kGumboDefaultOptions, output); });

        const QByteArray gumboText = gumbo ? QByteArray::number(gumboSeconds, 'f', 6) : QByteArray("null");
        std::printf("{\"op\":\"parse\",\"bytes\":%lld,\"items\":%d,\"seconds\":%.6f,\"read_seconds\":%.6f,"
                    "\"gumbo_seconds\":%s,\"peak_rss_mb\":%.1f}\n",
                    static_cast<long long>(QFileInfo(file).size()), items, parseSeconds, readSeconds,
                    gumboText.constData(), peak);
        return 0;
    } catch (const BookmarkFileError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
