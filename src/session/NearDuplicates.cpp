#include "session/NearDuplicates.h"

#include <functional>

#include <cstring>
#include <iterator>

namespace {

// Parameters that only say where a visitor came from (ad clicks, newsletters, shares); every
// other parameter may choose what the page shows and stays. Names are matched as written.
const QLatin1String TrackingPrefix("utm_");
const QLatin1String TrackingNames[] = {
    QLatin1String("fbclid"),    QLatin1String("gclid"),        QLatin1String("dclid"),
    QLatin1String("gbraid"),    QLatin1String("wbraid"),       QLatin1String("msclkid"),
    QLatin1String("yclid"),     QLatin1String("twclid"),       QLatin1String("ttclid"),
    QLatin1String("li_fat_id"), QLatin1String("igshid"),       QLatin1String("mc_cid"),
    QLatin1String("mc_eid"),    QLatin1String("_hsenc"),       QLatin1String("_hsmi"),
    QLatin1String("mkt_tok"),   QLatin1String("_ga"),          QLatin1String("_gl"),
    QLatin1String("spm"),       QLatin1String("scm"),          QLatin1String("spm_id_from"),
    QLatin1String("vd_source"), QLatin1String("share_source"), QLatin1String("share_medium"),
    QLatin1String("ref"),       QLatin1String("ref_src"),      QLatin1String("from"),
};

// The pieces of an http or https address as written.
struct WebUrl
{
    QStringView scheme;
    QStringView userInfo; // with its '@'
    QStringView host;     // with the "www." prefix, if any
    QStringView port;     // with its ':'; empty when there is none
    QStringView path;
    QStringView query;    // with its '?'
    QStringView fragment; // with its '#'

    bool https() const { return scheme.size() == 5; }
    bool hasWww() const
    {
        return host.size() > 4 && host.left(4).compare(QLatin1String("www."), Qt::CaseInsensitive) == 0 &&
               host.mid(4).contains(QLatin1Char('.'));
    }
    QStringView hostWithoutWww() const { return hasWww() ? host.mid(4) : host; }
    // No port, an empty one, or the scheme's own.
    bool defaultPort() const
    {
        if (port.size() <= 1)
            return true;
        const QStringView digits = port.mid(1);
        if (digits.size() > 5)
            return false;
        return digits.toInt() == (https() ? 443 : 80);
    }
    QStringView indexPage() const
    {
        static const QLatin1String Pages[] = {QLatin1String("index.html"), QLatin1String("index.htm"),
                                              QLatin1String("index.php")};
        const QStringView last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        for (const QLatin1String& page : Pages) {
            if (last == page)
                return last;
        }
        return {};
    }
    // The path without its index page and without one trailing slash.
    QStringView plainPath() const
    {
        QStringView p = path.chopped(indexPage().size());
        if (p.endsWith(QLatin1Char('/')))
            p.chop(1);
        return p;
    }
    bool trailingSlash() const { return path.chopped(indexPage().size()).endsWith(QLatin1Char('/')); }
};

bool isAsciiDigits(QStringView s)
{
    for (const QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// False for anything but an http or https address with a host.
bool splitWebUrl(QStringView url, WebUrl& parts)
{
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    if (colon != 4 && colon != 5)
        return false;
    parts.scheme = url.left(colon);
    if (parts.scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 &&
        parts.scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return false;
    QStringView rest = url.mid(colon + 1);
    if (!rest.startsWith(QLatin1String("//")))
        return false;
    rest = rest.mid(2);

    qsizetype end = 0;
    while (end < rest.size() && rest[end] != QLatin1Char('/') && rest[end] != QLatin1Char('?') &&
           rest[end] != QLatin1Char('#'))
        ++end;
    QStringView authority = rest.left(end);
    rest = rest.mid(end);

    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    parts.userInfo = authority.left(at + 1);
    authority = authority.mid(at + 1);
    qsizetype portAt = -1;
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != QLatin1Char(':'))
                return false;
            portAt = close + 1;
        }
    } else {
        portAt = authority.indexOf(QLatin1Char(':'));
    }
    parts.host = portAt < 0 ? authority : authority.left(portAt);
    parts.port = portAt < 0 ? QStringView() : authority.mid(portAt);
    if (parts.host.isEmpty() || !isAsciiDigits(parts.port.mid(1)))
        return false;

    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    parts.fragment = hash < 0 ? QStringView() : rest.mid(hash);
    rest = hash < 0 ? rest : rest.left(hash);
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    parts.query = question < 0 ? QStringView() : rest.mid(question);
    parts.path = question < 0 ? rest : rest.left(question);
    return true;
}

// Calls visit(parameter, tracking) for each '&'-separated parameter of a query without its '?'.
template <typename Visit> void forEachParameter(QStringView query, Visit&& visit)
{
    if (query.isEmpty())
        return;
    qsizetype start = 0;
    for (;;) {
        qsizetype end = query.indexOf(QLatin1Char('&'), start);
        if (end < 0)
            end = query.size();
        const QStringView parameter = query.mid(start, end - start);
        const qsizetype equals = parameter.indexOf(QLatin1Char('='));
        visit(parameter,
              NearDuplicates::isTrackingParameter(equals < 0 ? parameter : parameter.left(equals)));
        if (end == query.size())
            return;
        start = end + 1;
    }
}

// The query as written with each parameter that stays replaced by one mark: what is left tells
// which tracking parameters there were and where.
QString trackingShape(QStringView query)
{
    QString shape;
    forEachParameter(query.mid(1), [&](QStringView parameter, bool tracking) {
        shape += tracking ? parameter : QStringView(u"\x1");
        shape += QLatin1Char('&');
    });
    return shape;
}

bool emptyQueryOrFragment(const WebUrl& url, bool fragment)
{
    return (fragment ? url.fragment : url.query).size() == 1;
}

} // namespace

bool NearDuplicates::isTrackingParameter(QStringView name)
{
    if (name.startsWith(TrackingPrefix))
        return true;
    for (const QLatin1String& tracking : TrackingNames) {
        if (name == tracking)
            return true;
    }
    return false;
}

namespace {

// Appends the key of an http or https address to key; false, with nothing appended, for any
// other text.
bool appendWebKey(QStringView url, QString& key)
{
    WebUrl parts;
    if (!splitWebUrl(url, parts))
        return false;
    // The mark keeps the key of a web address apart from any address text.
    key += QChar(0x2);
    key += parts.userInfo;
    for (const QChar c : parts.hostWithoutWww()) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            key += QChar(c.unicode() + 32);
        else
            key += c.unicode() < 0x80 ? c : c.toLower();
    }
    if (!parts.defaultPort())
        key += parts.port;
    key += parts.plainPath();
    bool first = true;
    forEachParameter(parts.query.mid(1), [&](QStringView parameter, bool tracking) {
        if (tracking)
            return;
        key += first ? QLatin1Char('?') : QLatin1Char('&');
        key += parameter;
        first = false;
    });
    if (parts.fragment.size() > 1)
        key += parts.fragment;
    return true;
}

} // namespace

QString NearDuplicates::urlKey(QStringView url)
{
    QString key;
    key.reserve(url.size() + 1);
    if (!appendWebKey(url, key))
        return url.toString();
    return key;
}

unsigned NearDuplicates::differences(QStringView a, QStringView b)
{
    if (a == b)
        return 0;
    WebUrl x, y;
    if (!splitWebUrl(a, x) || !splitWebUrl(b, y))
        return 0;
    unsigned found = 0;
    if (x.scheme != y.scheme)
        found |= Scheme;
    if (x.hasWww() != y.hasWww())
        found |= WwwPrefix;
    if (x.hostWithoutWww() != y.hostWithoutWww() || (x.hasWww() && y.hasWww() && x.host != y.host))
        found |= HostCase;
    if (x.port != y.port)
        found |= DefaultPort;
    if (x.indexPage() != y.indexPage())
        found |= IndexPage;
    if (x.trailingSlash() != y.trailingSlash())
        found |= TrailingSlash;
    if (emptyQueryOrFragment(x, false) != emptyQueryOrFragment(y, false) ||
        emptyQueryOrFragment(x, true) != emptyQueryOrFragment(y, true))
        found |= EmptyQueryOrFragment;
    if (trackingShape(x.query) != trackingShape(y.query))
        found |= TrackingParameters;
    return found;
}

QString NearDuplicates::describe(unsigned differences)
{
    // In the order of the bits.
    static const char* const Names[] = {"协议",         "www 前缀",     "末尾斜杠", "默认端口",
                                        "主机名大小写", "空查询或片段", "index 页", "追踪参数"};
    QString text;
    int count = 0;
    for (unsigned bit = 0; bit < std::size(Names); ++bit) {
        if (!(differences & (1u << bit)))
            continue;
        if (count++)
            text += QChar(0x3001); // 、
        text += QString::fromUtf8(Names[bit]);
    }
    if (count == 0)
        return text;
    if (count == 1) {
        // A Latin word is set off from the Chinese before it by a space: "仅 www 前缀不同".
        text.prepend(text.front().unicode() < 0x80 ? QString::fromUtf8("仅 ") : QString::fromUtf8("仅"));
    }
    return text + QString::fromUtf8("不同");
}

namespace {

// A 64-bit hash of UTF-16 text, four code units at a time.
quint64 hashText(QStringView text)
{
    constexpr quint64 Multiplier = 0x9E3779B97F4A7C15ull;
    quint64 h = quint64(text.size()) * Multiplier;
    const char16_t* p = text.utf16();
    qsizetype n = text.size();
    for (; n >= 4; n -= 4, p += 4) {
        quint64 chunk;
        std::memcpy(&chunk, p, sizeof chunk);
        h = (h ^ chunk) * Multiplier;
        h ^= h >> 29;
    }
    for (; n > 0; --n, ++p)
        h = (h ^ *p) * Multiplier;
    h ^= h >> 32;
    return h * Multiplier;
}

// Groups the kept web links by their key in one pass over an open-addressing table of the
// keys' hashes; a group counts when counts(size, mixed) says so. Equal hashes are checked
// against the group's first address, so that a collision never joins two pages.
// Links between two calls of the caller's aside hook: a few milliseconds of work.
constexpr LinkId AsideEvery = 8192;

template <typename Counts>
std::vector<NearDuplicates::Group> groupLinks(const BookmarkSession& session, bool near, Counts counts,
                                              const std::function<void()>& aside = {})
{
    struct Slot
    {
        const QString* firstUrl;
        int size;
        bool mixed; // holds more than one address text
        qsizetype group;
    };
    struct Link
    {
        LinkId id;
        const QString* url;
        qsizetype slot;
    };
    struct Bucket
    {
        quint64 hash;
        qsizetype slot; // -1: free
    };
    std::vector<Link> links;
    links.reserve(size_t(session.linkCount()));
    std::vector<Slot> slots;
    size_t capacity = 16;
    while (capacity < size_t(session.linkCount()) * 2)
        capacity *= 2;
    std::vector<Bucket> table(capacity, Bucket{0, -1});

    // The key of a web address is built in one buffer that keeps its memory from link to link;
    // any other address is its own key.
    QString buffer;
    QString other;
    const auto keyOf = [near](const QString& url, QString& into) -> QStringView {
        if (!near)
            return url;
        into.truncate(0);
        return appendWebKey(url, into) ? QStringView(into) : QStringView(url);
    };

    const LinkId first = session.firstLinkId();
    for (LinkId id = first; id < first + session.linkCount(); ++id) {
        if (aside && (id - first) % AsideEvery == AsideEvery - 1)
            aside();
        const TBookmark* item = session.item(id);
        if (BookmarkSession::isRemoved(*item) || item->BookMarkType != btUrl || item->URL.isEmpty())
            continue;
        const QString& url = item->URL;
        const QStringView key = keyOf(url, buffer);
        const quint64 hash = hashText(key);
        size_t at = size_t(hash) & (capacity - 1);
        for (;; at = (at + 1) & (capacity - 1)) {
            Bucket& bucket = table[at];
            if (bucket.slot < 0) {
                bucket = {hash, qsizetype(slots.size())};
                slots.push_back({&url, 0, false, -1});
                break;
            }
            if (bucket.hash == hash) {
                const QString& firstUrl = *slots[size_t(bucket.slot)].firstUrl;
                if (firstUrl == url || (near && keyOf(firstUrl, other) == key))
                    break;
            }
        }
        Slot& slot = slots[size_t(table[at].slot)];
        ++slot.size;
        if (!slot.mixed && url != *slot.firstUrl)
            slot.mixed = true;
        links.push_back({id, &url, table[at].slot});
    }

    std::vector<NearDuplicates::Group> groups;
    for (const Link& link : links) {
        Slot& slot = slots[size_t(link.slot)];
        if (!counts(slot.size, slot.mixed))
            continue;
        if (slot.group < 0) {
            slot.group = qsizetype(groups.size());
            groups.emplace_back();
        }
        NearDuplicates::Member member;
        member.id = link.id;
        member.folder = session.folderOf(link.id);
        member.title = session.titleOf(link.id);
        member.url = *link.url;
        if (near)
            member.difference =
                NearDuplicates::describe(NearDuplicates::differences(*slot.firstUrl, member.url));
        groups[size_t(slot.group)].push_back(std::move(member));
    }
    return groups;
}

} // namespace

std::vector<NearDuplicates::Group> NearDuplicates::nearGroups(const BookmarkSession& session,
                                                              const std::function<void()>& aside)
{
    return groupLinks(
        session, true, [](int, bool mixed) { return mixed; }, aside);
}

std::vector<NearDuplicates::Group> NearDuplicates::exactGroups(const BookmarkSession& session)
{
    return groupLinks(session, false, [](int size, bool) { return size > 1; });
}
