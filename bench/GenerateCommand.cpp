// quorvane-bench generate --links N --folders F --depth D --dup-percent P [--long-title BYTES] OUT.html
//
// Writes a bookmark export shaped like a browser's: nested folders up to depth D, links spread
// over them, titles in several scripts with character references, descriptions, separators and
// a share of duplicate URLs. The output depends only on the arguments. With --long-title, the
// first link's title is about BYTES long, as some web pages' titles are.
#include "Commands.h"

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A small deterministic generator (xorshift64*), so that every run writes the same file.
class Random
{
public:
    explicit Random(uint64_t seed) : m_state(seed ? seed : 1) {}
    uint64_t next()
    {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return m_state * 2685821657736338717ULL;
    }
    int below(int n) { return n > 0 ? int(next() % uint64_t(n)) : 0; }
    bool percent(int p) { return below(100) < p; }
    template <typename T, size_t N> const T& pick(const T (&items)[N]) { return items[below(int(N))]; }

private:
    uint64_t m_state;
};

const char* const Words[] = {"news",  "Weather", "recipes", "Linux", "kernel",   "Qt",       "docs",
                             "forum", "music",   "travel",  "maps",  "Python",   "tutorial", "bank",
                             "shop",  "photos",  "video",   "wiki",  "school",   "health",   "garden",
                             "Café",  "naïve",   "Zürich",  "Ärzte", "São Paulo"};
const char* const Chinese[] = {"中文", "新闻", "书签", "收藏夹", "天气预报",
                               "音乐", "视频", "学习", "工具",   "购物"};
const char* const Cyrillic[] = {"Новости", "Погода", "Москва", "Книги"};
const char* const References[] = {"&amp;", "&#39;", "&quot;", "&lt;", "&gt;", "&nbsp;", "&#x4E2D;", "&copy;"};
const char* const Hosts[] = {"www.example.com", "news.example.org",   "blog.example.net", "docs.example.io",
                             "shop.example.cn", "bbs.example.com.cn", "wiki.example.de",  "video.example.jp"};

std::string title(Random& r)
{
    std::string t;
    const int words = 2 + r.below(4);
    for (int i = 0; i < words; ++i) {
        if (i)
            t += r.percent(15) ? std::string(" ") + r.pick(References) + " " : " ";
        const int script = r.below(10);
        t += script < 6 ? r.pick(Words) : script < 9 ? r.pick(Chinese) : r.pick(Cyrillic);
    }
    return t;
}

std::string url(Random& r, int n)
{
    std::string u = r.percent(80) ? "https://" : "http://";
    u += r.pick(Hosts);
    u += "/";
    u += r.pick(Words);
    u += "/";
    u += std::to_string(n);
    u += "/article-";
    u += std::to_string(r.next() % 1000000);
    u += ".html";
    if (r.percent(40)) {
        u += "?id=";
        u += std::to_string(r.next() % 100000);
        u += "&amp;ref=bookmark";
    }
    return u;
}

std::string icon(Random& r)
{
    static const char b64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string s = " ICON=\"data:image/png;base64,iVBORw0KGgo";
    const int n = 120 + r.below(200);
    for (int i = 0; i < n; ++i)
        s += b64[r.below(64)];
    return s + "=\"";
}

std::string date(Random& r)
{
    return std::to_string(1300000000 + r.below(400000000));
}

struct Folder
{
    int Parent = -1; // -1: the top-level list
    int Depth = 1;
    std::vector<int> Folders;
    std::vector<int> Links;
};

} // namespace

int runGenerate(const QStringList& args)
{
    int links = 1000, folders = 50, depth = 4, dupPercent = 5;
    qint64 longTitle = 0;
    QString out;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--links") && hasValue)
            links = args[++i].toInt();
        else if (a == QLatin1String("--folders") && hasValue)
            folders = args[++i].toInt();
        else if (a == QLatin1String("--depth") && hasValue)
            depth = args[++i].toInt();
        else if (a == QLatin1String("--dup-percent") && hasValue)
            dupPercent = args[++i].toInt();
        else if (a == QLatin1String("--long-title") && hasValue)
            longTitle = args[++i].toLongLong();
        else
            out = a;
    }
    if (out.isEmpty() || links < 0 || folders < 0 || depth < 1) {
        std::fprintf(stderr, "usage: quorvane-bench generate --links N --folders F --depth D --dup-percent P "
                             "[--long-title BYTES] OUT.html\n");
        return 2;
    }

    Random r(0x5eed0000 + uint64_t(links) * 31 + uint64_t(folders));
    // Index 0 is the top-level list; folders are 1..F, each under an earlier one that is not
    // yet at the deepest level. The first folders form one chain, so that the depth is reached.
    std::vector<Folder> tree(size_t(folders) + 1);
    tree[0].Depth = 0;
    for (int f = 1; f <= folders; ++f) {
        int parent = f <= depth ? f - 1 : r.below(f);
        while (tree[size_t(parent)].Depth >= depth)
            parent = tree[size_t(parent)].Parent;
        tree[size_t(f)].Parent = parent;
        tree[size_t(f)].Depth = tree[size_t(parent)].Depth + 1;
        tree[size_t(parent)].Folders.push_back(f);
    }
    for (int l = 0; l < links; ++l)
        tree[size_t(r.below(folders + 1))].Links.push_back(l);

    QFile file(out);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "Cannot write %s: %s\n", qPrintable(out), qPrintable(file.errorString()));
        return 1;
    }
    std::string buf = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                      "<!-- This is an automatically generated file.\n"
                      "     It will be read and overwritten.\n"
                      "     DO NOT EDIT! -->\n"
                      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
                      "<TITLE>Bookmarks</TITLE>\n"
                      "<H1>Bookmarks</H1>\n"
                      "<DL><p>\n";
    const auto flush = [&](bool force) {
        if (force || buf.size() > (1 << 20)) {
            file.write(buf.data(), qint64(buf.size()));
            buf.clear();
        }
    };

    std::vector<std::string> urls;
    urls.reserve(size_t(links));
    int linkNumber = 0;
    // Iterative walk: a frame is a folder and how many of its folders have been written.
    std::vector<std::pair<int, size_t>> stack{{0, 0}};
    while (!stack.empty()) {
        auto& [f, next] = stack.back();
        const Folder& folder = tree[size_t(f)];
        // Indented like a browser's export, up to a point: deep trees would grow quadratically.
        const auto indentFor = [](int d) { return std::string(size_t(std::min(d, 32)) * 4, ' '); };
        const std::string indent = indentFor(folder.Depth + 1);
        if (next == 0) {
            for (size_t i = 0; i < folder.Links.size(); ++i) {
                if (i > 0 && r.percent(1))
                    buf += indent + "<HR>\n";
                std::string u;
                if (!urls.empty() && r.percent(dupPercent))
                    u = urls[size_t(r.below(int(urls.size())))];
                else
                    u = url(r, linkNumber);
                urls.push_back(u);
                ++linkNumber;
                buf += indent + "<DT><A HREF=\"" + u + "\" ADD_DATE=\"" + date(r) + "\"";
                if (r.percent(70))
                    buf += " LAST_MODIFIED=\"" + date(r) + "\"";
                if (r.percent(25))
                    buf += icon(r);
                std::string t = title(r);
                if (linkNumber == 1 && longTitle > 0) {
                    while (qint64(t.size()) < longTitle)
                        t += " " + title(r);
                }
                buf += ">" + t + "</A>\n";
                if (r.percent(10))
                    buf += indent + "<DD>" + title(r) + " " + title(r) + "\n";
                flush(false);
            }
        }
        if (next < folder.Folders.size()) {
            const int child = folder.Folders[next++];
            buf += indent + "<DT><H3 ADD_DATE=\"" + date(r) + "\" LAST_MODIFIED=\"" + date(r) + "\"" +
                   (r.percent(20) ? " FOLDED" : "") + ">" + title(r) + "</H3>\n";
            buf += indent + "<DL><p>\n";
            stack.push_back({child, 0});
            continue;
        }
        const int depthNow = folder.Depth;
        stack.pop_back();
        buf += indentFor(depthNow) + "</DL><p>\n";
        flush(false);
    }
    flush(true);
    return file.error() == QFile::NoError ? 0 : 1;
}
