#include "checker/PageJudge.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace {

using Kind = PageVerdict::Kind;

PageVerdict verdict(Kind kind, const QString& sign, const QString& finalUrl = {})
{
    PageVerdict v;
    v.kind = kind;
    v.sign = sign;
    v.finalUrl = finalUrl;
    return v;
}

// ---------------------------------------------------------------------------------------------
// Known services. A host matches an entry when it is the entry or one of its subdomains.

struct ServiceEntry
{
    const char* host;
    const char* pathPrefix; // empty: the whole host
};

// Scripts and frames that only the landing pages of parking services load.
const ServiceEntry ParkingResources[] = {
    {"sedoparking.com", ""},
    {"parkingcrew.net", ""},
    {"bodis.com", ""},
    {"above.com", ""},
    {"parklogic.com", ""},
    {"skenzo.com", ""},
    {"domainsponsor.com", ""},
    {"fabulous.com", ""},
    {"parkingpage.namecheap.com", ""},
    {"dan.com", ""},
    {"afternic.com", ""},
    {"undeveloped.com", ""},
    {"hugedomains.com", ""},
    {"domainmarket.com", ""},
    {"namebright.com", ""},
    {"img1.wsimg.com", "/parking-lander"},
};

// Parking services, domain marketplaces and the registrars' sale and expiry pages: a redirect
// there that names the bookmark's domain means the domain is parked or for sale.
const ServiceEntry ForSaleServices[] = {
    {"sedo.com", ""},       {"godaddy.com", ""},     {"dynadot.com", ""},
    {"porkbun.com", ""},    {"epik.com", ""},        {"uniregistry.com", ""},
    {"buydomains.com", ""}, {"brandbucket.com", ""}, {"namecheap.com", ""},
    {"4.cn", ""},           {"west.cn", ""},         {"22.cn", ""},
    {"ename.com", ""},      {"juming.com", ""},      {"wanwang.aliyun.com", ""},
    {"mi.aliyun.com", ""},  {"www.net.cn", ""},
};

// Link shorteners: their links point anywhere, home pages included.
const char* const Shorteners[] = {
    "bit.ly", "t.co",   "goo.gl", "tinyurl.com", "ow.ly",   "is.gd",       "buff.ly",  "t.cn",
    "dwz.cn", "url.cn", "suo.im", "amzn.to",     "lnkd.in", "rebrand.ly",  "cutt.ly",  "tiny.cc",
    "v.gd",   "rb.gy",  "bl.ink", "s.id",        "db.tt",   "shorturl.at", "youtu.be",
};

bool hostIs(const QString& host, QLatin1StringView entry)
{
    return host == entry || (host.size() > entry.size() && host.endsWith(entry) &&
                             host.at(host.size() - entry.size() - 1) == u'.');
}

template <typename List> bool matchesService(const List& list, const QUrl& url)
{
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    for (const ServiceEntry& entry : list) {
        if (hostIs(host, QLatin1StringView(entry.host)) &&
            url.path().startsWith(QLatin1StringView(entry.pathPrefix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool isParkingResource(const QUrl& url)
{
    return matchesService(ParkingResources, url);
}

bool isForSaleService(const QUrl& url)
{
    return isParkingResource(url) || matchesService(ForSaleServices, url);
}

bool isShortener(const QString& host)
{
    return std::any_of(std::begin(Shorteners), std::end(Shorteners),
                       [&](const char* entry) { return hostIs(host, QLatin1StringView(entry)); });
}

// ---------------------------------------------------------------------------------------------
// URLs

QUrl parseUrl(const QString& text)
{
    QUrl url(text.trimmed(), QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return url;
}

QString hostOf(const QUrl& url)
{
    return url.host(QUrl::FullyEncoded).toLower();
}

// The host as a person names the site: "www." does not make another site.
QString siteOf(const QUrl& url)
{
    QString host = hostOf(url);
    if (host.startsWith(QLatin1StringView("www.")))
        host.remove(0, 4);
    return host;
}

const QRegularExpression& languageSegment()
{
    static const QRegularExpression re(
        QStringLiteral("^(?:en|zh|de|fr|es|it|ja|jp|ko|kr|ru|pt|nl|pl|sv|tr|ar|he|cs|da|fi|nb|no|uk|vi|th|"
                       "id|hu|el|ro|cn|tw|hk|br|us|intl|global)(?:[-_](?:[a-z]{2}|hans|hant))?$"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& indexSegment()
{
    static const QRegularExpression re(
        QStringLiteral("^(?:index|default|home)(?:\\.(?:html?|shtml|php|aspx?|jsp|cfm|do))?$"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// "/", an index file, "/home", or the same under a language folder ("/en/", "/zh-cn/index.html").
bool isRootPath(const QString& path)
{
    QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    if (!segments.isEmpty() && indexSegment().match(segments.last()).hasMatch())
        segments.removeLast();
    if (segments.isEmpty())
        return true;
    return segments.size() == 1 && languageSegment().match(segments.first()).hasMatch();
}

// A query that only says where the visitor came from or which language to show.
bool isTrackingOnlyQuery(const QUrl& url)
{
    if (!url.hasQuery())
        return true;
    const auto items = QUrlQuery(url).queryItems();
    return std::all_of(items.begin(), items.end(), [](const QPair<QString, QString>& item) {
        const QString key = item.first.toLower();
        static const QStringList keys = {
            QStringLiteral("ref"), QStringLiteral("from"),   QStringLiteral("source"), QStringLiteral("src"),
            QStringLiteral("spm"), QStringLiteral("fbclid"), QStringLiteral("gclid"),  QStringLiteral("lang"),
            QStringLiteral("hl"),  QStringLiteral("locale")};
        return key.isEmpty() || key.startsWith(QLatin1StringView("utm_")) || keys.contains(key);
    });
}

// A fragment such as "#/deep/page" is a route of a single-page application, not an anchor.
bool isHomePage(const QUrl& url)
{
    const QString fragment = url.fragment();
    const bool route = fragment.startsWith(u'/') || fragment.startsWith(QLatin1StringView("!/"));
    return isRootPath(url.path()) && isTrackingOnlyQuery(url) && !route;
}

// Login and single sign-on pages: the site is there, it wants the visitor to sign in first.
bool isLoginPage(const QUrl& url)
{
    static const QStringList hostLabels = {
        QStringLiteral("accounts"), QStringLiteral("account"), QStringLiteral("login"),
        QStringLiteral("signin"),   QStringLiteral("auth"),    QStringLiteral("sso"),
        QStringLiteral("passport"), QStringLiteral("id"),      QStringLiteral("idp"),
        QStringLiteral("cas"),      QStringLiteral("oauth"),
    };
    if (hostLabels.contains(hostOf(url).section(u'.', 0, 0)))
        return true;
    static const QRegularExpression segment(
        QStringLiteral("^(?:log-?in|log-?on|sign-?in|sign_in|auth|authorize|authenticate|oauth2?|sso|cas|"
                       "saml|passport)(?:\\.\\w+)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QStringList segments = url.path().split(u'/', Qt::SkipEmptyParts);
    return std::any_of(segments.begin(), segments.end(),
                       [](const QString& s) { return segment.match(s).hasMatch(); });
}

// Paths of a site's own outbound links ("/go/partner"), which may well point at a home page.
bool isOutboundPath(const QUrl& url)
{
    static const QStringList first = {
        QStringLiteral("go"),       QStringLiteral("out"),   QStringLiteral("r"),
        QStringLiteral("redirect"), QStringLiteral("redir"), QStringLiteral("link"),
        QStringLiteral("links"),    QStringLiteral("url"),   QStringLiteral("jump"),
        QStringLiteral("click"),    QStringLiteral("visit"), QStringLiteral("away"),
        QStringLiteral("exit"),     QStringLiteral("aff"),   QStringLiteral("affiliate")};
    return first.contains(url.path().section(u'/', 1, 1).toLower());
}

QString decodedQuery(const QUrl& url)
{
    // Twice, for URLs that went through a login page's own encoding.
    const QString once = QUrl::fromPercentEncoding(url.query(QUrl::FullyEncoded).toUtf8());
    return QUrl::fromPercentEncoding(once.toUtf8()).toLower();
}

// Whether text holds name as a whole domain name, not as part of a longer one.
bool containsDomain(const QString& text, const QString& name)
{
    if (name.isEmpty())
        return false;
    const auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == u'-' || c == u'_'; };
    for (qsizetype at = text.indexOf(name); at >= 0; at = text.indexOf(name, at + 1)) {
        const qsizetype end = at + name.size();
        const bool startOk = at == 0 || (!isNameChar(text.at(at - 1)) && text.at(at - 1) != u'.');
        const bool endOk = end == text.size() ||
                           (!isNameChar(text.at(end)) &&
                            !(text.at(end) == u'.' && end + 1 < text.size() && isNameChar(text.at(end + 1))));
        if (startOk && endOk)
            return true;
    }
    return false;
}

// The names of the bookmark's domain as a page or a URL may write it.
QStringList domainNames(const QUrl& url)
{
    QStringList names;
    const QString ace = siteOf(url);
    if (ace.isEmpty())
        return names;
    names << ace;
    const QString unicode = QUrl::fromAce(ace.toLatin1()).toLower();
    if (!unicode.isEmpty() && unicode != ace)
        names << unicode;
    return names;
}

// A sale or parking URL that names the domain: in its query (sedo.com/...?domain=example.com,
// or split as ?d=example&e=com) or in its path (dan.com/buy-domain/example.com).
bool namesDomain(const QUrl& hop, const QUrl& original)
{
    const QString query = decodedQuery(hop);
    const QString path = QUrl::fromPercentEncoding(hop.path(QUrl::FullyEncoded).toUtf8()).toLower();
    const QStringList names = domainNames(original);
    for (const QString& name : names) {
        if (containsDomain(query, name) || containsDomain(path, name))
            return true;
    }
    const QString site = siteOf(original);
    const qsizetype dot = site.lastIndexOf(u'.');
    if (dot > 0) {
        const QUrlQuery items(hop);
        QStringList values;
        for (const auto& item : items.queryItems(QUrl::FullyDecoded))
            values << item.second.toLower();
        const QString label = site.left(dot).section(u'.', -1);
        if (values.contains(label) && values.contains(site.mid(dot + 1)))
            return true;
    }
    return false;
}

// A redirect that keeps the way back: "/login?next=/deep", "/?returnUrl=https://site/deep".
bool carriesOriginal(const QUrl& hop, const QUrl& original)
{
    const QString query = decodedQuery(hop);
    if (query.isEmpty())
        return false;
    const QString path = QUrl::fromPercentEncoding(original.path(QUrl::FullyEncoded).toUtf8()).toLower();
    return (path.size() > 1 && query.contains(path)) ||
           query.contains(original.toString(QUrl::FullyDecoded | QUrl::RemoveFragment).toLower());
}

bool isDeepLink(const QUrl& url)
{
    return !isRootPath(url.path()) || !isTrackingOnlyQuery(url);
}

bool isSearchPage(const QUrl& url)
{
    static const QRegularExpression path(QStringLiteral("(?:^|/)(?:search|find|s)(?:/|\\.\\w+$|$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (path.match(url.path()).hasMatch())
        return true;
    const QUrlQuery query(url);
    for (const char* key : {"q", "s", "query", "search", "keyword", "keywords", "wd", "kw"}) {
        if (query.hasQueryItem(QLatin1StringView(key)))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The body's character set

QByteArray charsetParameter(QByteArrayView value)
{
    const QByteArray lower = value.toByteArray().toLower();
    for (qsizetype at = lower.indexOf("charset"); at >= 0; at = lower.indexOf("charset", at + 7)) {
        qsizetype p = at + 7;
        while (p < lower.size() && lower.at(p) == ' ')
            ++p;
        if (p >= lower.size() || lower.at(p) != '=')
            continue;
        ++p;
        while (p < lower.size() && (lower.at(p) == ' ' || lower.at(p) == '"' || lower.at(p) == '\''))
            ++p;
        const qsizetype start = p;
        while (p < lower.size() && (std::isalnum(static_cast<unsigned char>(lower.at(p))) ||
                                    QByteArrayView("_.:-").contains(lower.at(p))))
            ++p;
        if (p > start)
            return lower.sliced(start, p - start);
    }
    return {};
}

// A <meta charset> or http-equiv Content-Type in the head.
QByteArray metaCharset(QByteArrayView bytes)
{
    QByteArray head = bytes.first(std::min<qsizetype>(bytes.size(), 8192)).toByteArray().toLower();
    for (const char* end : {"<body", "</head"}) {
        const qsizetype at = head.indexOf(end);
        if (at >= 0)
            head.truncate(at);
    }
    for (qsizetype at = head.indexOf("<meta"); at >= 0; at = head.indexOf("<meta", at + 5)) {
        const qsizetype close = head.indexOf('>', at);
        const QByteArray found =
            charsetParameter(QByteArrayView(head).sliced(at, (close < 0 ? head.size() : close) - at));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

// Labels as browsers read them: GB2312 and GBK pages are decoded as GB18030, ISO-8859-1 and
// ASCII as Windows-1252, EUC-KR as its Windows superset.
QByteArray decoderName(QByteArray label)
{
    label = label.trimmed().toLower();
    if (label.isEmpty())
        return {};
    static const QHash<QByteArray, QByteArray> aliases = {
        {"utf8", "UTF-8"},
        {"utf-8", "UTF-8"},
        {"unicode-1-1-utf-8", "UTF-8"},
        {"utf-16", "UTF-8"},
        {"utf-16le", "UTF-8"},
        {"utf-16be", "UTF-8"},
        {"gb2312", "GB18030"},
        {"gbk", "GB18030"},
        {"x-gbk", "GB18030"},
        {"gb_2312-80", "GB18030"},
        {"csgb2312", "GB18030"},
        {"chinese", "GB18030"},
        {"cp936", "GB18030"},
        {"windows-936", "GB18030"},
        {"gb18030", "GB18030"},
        {"big5", "Big5-HKSCS"},
        {"big5-hkscs", "Big5-HKSCS"},
        {"cn-big5", "Big5-HKSCS"},
        {"x-x-big5", "Big5-HKSCS"},
        {"csbig5", "Big5-HKSCS"},
        {"shift_jis", "windows-31j"},
        {"shift-jis", "windows-31j"},
        {"sjis", "windows-31j"},
        {"x-sjis", "windows-31j"},
        {"ms_kanji", "windows-31j"},
        {"windows-31j", "windows-31j"},
        {"cp932", "windows-31j"},
        {"euc-kr", "windows-949"},
        {"ks_c_5601-1987", "windows-949"},
        {"cp949", "windows-949"},
        {"windows-949", "windows-949"},
        {"iso-8859-1", "windows-1252"},
        {"latin1", "windows-1252"},
        {"l1", "windows-1252"},
        {"us-ascii", "windows-1252"},
        {"ascii", "windows-1252"},
        {"windows-1252", "windows-1252"},
        {"cp1252", "windows-1252"},
    };
    const QByteArray name = aliases.value(label, label);
    if (QStringDecoder(name.constData()).isValid())
        return name;
    // Fall back on the plain names where ICU lacks the browser's superset.
    static const QHash<QByteArray, QByteArray> plain = {
        {"Big5-HKSCS", "Big5"}, {"windows-31j", "Shift_JIS"}, {"windows-949", "EUC-KR"}};
    const QByteArray fallback = plain.value(name);
    if (!fallback.isEmpty() && QStringDecoder(fallback.constData()).isValid())
        return fallback;
    return {};
}

QString decodeBody(QByteArrayView bytes, const QByteArray& contentType)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.sliced(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                          : QStringConverter::Utf16BE);
        return utf16.decode(bytes.sliced(2));
    }
    QByteArray name = decoderName(charsetParameter(contentType));
    if (name.isEmpty())
        name = decoderName(metaCharset(bytes));
    if (!name.isEmpty() && name != "UTF-8") {
        QStringDecoder decoder(name.constData());
        return decoder.decode(bytes);
    }
    // A multi-byte sequence cut at the end of a partial body stays in the decoder's state and is
    // no error; any invalid byte means the page was never UTF-8.
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError() || name == "UTF-8")
        return text;
    QStringDecoder latin(decoderName("windows-1252").constData());
    return latin.isValid() ? QString(latin.decode(bytes)) : QString::fromLatin1(bytes);
}

// ---------------------------------------------------------------------------------------------
// A small, tolerant scan of the markup: what a person sees first, and how big the page is.

QString decodeEntities(QStringView text)
{
    if (!text.contains(u'&'))
        return text.toString();
    static const QHash<QString, char16_t> named = {
        {QStringLiteral("amp"), u'&'},     {QStringLiteral("lt"), u'<'},
        {QStringLiteral("gt"), u'>'},      {QStringLiteral("quot"), u'"'},
        {QStringLiteral("apos"), u'\''},   {QStringLiteral("nbsp"), 0xA0},
        {QStringLiteral("ndash"), 0x2013}, {QStringLiteral("mdash"), 0x2014},
        {QStringLiteral("middot"), 0xB7},  {QStringLiteral("raquo"), 0xBB},
        {QStringLiteral("laquo"), 0xAB},   {QStringLiteral("hellip"), 0x2026},
        {QStringLiteral("copy"), 0xA9},    {QStringLiteral("rsquo"), 0x2019},
        {QStringLiteral("lsquo"), 0x2018}, {QStringLiteral("rdquo"), 0x201D},
        {QStringLiteral("ldquo"), 0x201C}, {QStringLiteral("bull"), 0x2022},
        {QStringLiteral("eacute"), 0xE9},  {QStringLiteral("egrave"), 0xE8},
        {QStringLiteral("ecirc"), 0xEA},   {QStringLiteral("agrave"), 0xE0},
        {QStringLiteral("aacute"), 0xE1},  {QStringLiteral("acirc"), 0xE2},
        {QStringLiteral("ccedil"), 0xE7},  {QStringLiteral("iacute"), 0xED},
        {QStringLiteral("oacute"), 0xF3},  {QStringLiteral("ocirc"), 0xF4},
        {QStringLiteral("uacute"), 0xFA},  {QStringLiteral("ntilde"), 0xF1},
        {QStringLiteral("auml"), 0xE4},    {QStringLiteral("ouml"), 0xF6},
        {QStringLiteral("uuml"), 0xFC},    {QStringLiteral("szlig"), 0xDF},
        {QStringLiteral("iexcl"), 0xA1},   {QStringLiteral("iquest"), 0xBF},
    };
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'&') {
            out += text.at(i);
            continue;
        }
        const qsizetype semi = text.indexOf(u';', i + 1);
        if (semi > i + 1 && semi - i <= 12) {
            const QStringView name = text.sliced(i + 1, semi - i - 1);
            if (name.startsWith(u'#')) {
                bool ok = false;
                const bool hex = name.size() > 1 && (name.at(1) == u'x' || name.at(1) == u'X');
                const char32_t code = name.sliced(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
                if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                    out += QString::fromUcs4(&code, 1);
                    i = semi;
                    continue;
                }
            } else if (const auto it = named.constFind(name.toString()); it != named.constEnd()) {
                out += QChar(*it);
                i = semi;
                continue;
            }
        }
        out += u'&';
    }
    return out;
}

bool isWide(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

// Amount of text in units of about a Latin letter: a Chinese, Japanese or Korean character
// says as much as two.
int textUnits(QStringView text)
{
    int units = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (!QChar::isSpace(c))
            units += isWide(c) ? 2 : 1;
    }
    return units;
}

struct Attribute
{
    QString name; // lower case
    QString value;
};

QString attribute(const QList<Attribute>& attributes, QLatin1StringView name)
{
    for (const Attribute& a : attributes) {
        if (a.name == name)
            return a.value;
    }
    return {};
}

bool hasAttribute(const QList<Attribute>& attributes, QLatin1StringView name)
{
    return std::any_of(attributes.begin(), attributes.end(),
                       [&](const Attribute& a) { return a.name == name; });
}

struct Heading
{
    int level = 0;
    QString text;
};

constexpr int LeadingProseBlocks = 8;

class PageScan
{
public:
    explicit PageScan(QStringView html) : m_html(html) { run(); }

    bool titleSeen = false; // a complete <title> was read
    QString title;
    Heading firstHeading; // the first visible h1 or h2 with text; level 0: none yet
    int h1Count = 0;
    int h2Count = 0;
    bool noindex = false; // meta robots noindex in the head
    QString refresh;      // content of the head's meta refresh
    QStringList resources;
    QStringList blocks; // short visible runs of text between block boundaries
    // Of the blocks, the first few that are not link text: where a page's own message stands.
    QStringList leadingProse;
    int links = 0;
    int visibleUnits = 0;
    int nonLinkUnits = 0;
    bool inBody = false;

private:
    void run();
    bool readRaw(qsizetype& i, QLatin1StringView name, QString* content);
    void startTag(const QString& name, const QList<Attribute>& attributes, bool selfClosing);
    void endTag(const QString& name);
    void text(QStringView raw);
    void flushBlock();
    bool hidden() const { return !m_hiddenTag.isEmpty(); }

    QStringView m_html;
    QString m_block;
    bool m_blockIsProse = false;
    QString m_headingText;
    int m_headingLevel = 0;
    bool m_inLink = false;
    int m_svgDepth = 0;
    QString m_hiddenTag;
    int m_hiddenDepth = 0;
};

bool isVoid(const QString& name)
{
    static const QStringList names = {
        QStringLiteral("area"),  QStringLiteral("base"),  QStringLiteral("br"),     QStringLiteral("col"),
        QStringLiteral("embed"), QStringLiteral("hr"),    QStringLiteral("img"),    QStringLiteral("input"),
        QStringLiteral("link"),  QStringLiteral("meta"),  QStringLiteral("source"), QStringLiteral("track"),
        QStringLiteral("wbr"),   QStringLiteral("param"), QStringLiteral("keygen")};
    return names.contains(name);
}

bool isBlock(const QString& name)
{
    static const QStringList names = {
        QStringLiteral("p"),          QStringLiteral("div"),    QStringLiteral("h1"),
        QStringLiteral("h2"),         QStringLiteral("h3"),     QStringLiteral("h4"),
        QStringLiteral("h5"),         QStringLiteral("h6"),     QStringLiteral("li"),
        QStringLiteral("ul"),         QStringLiteral("ol"),     QStringLiteral("section"),
        QStringLiteral("article"),    QStringLiteral("main"),   QStringLiteral("header"),
        QStringLiteral("footer"),     QStringLiteral("nav"),    QStringLiteral("aside"),
        QStringLiteral("td"),         QStringLiteral("th"),     QStringLiteral("tr"),
        QStringLiteral("table"),      QStringLiteral("form"),   QStringLiteral("br"),
        QStringLiteral("blockquote"), QStringLiteral("pre"),    QStringLiteral("center"),
        QStringLiteral("dd"),         QStringLiteral("dt"),     QStringLiteral("dl"),
        QStringLiteral("body"),       QStringLiteral("figure"), QStringLiteral("figcaption"),
        QStringLiteral("button"),     QStringLiteral("hr")};
    return names.contains(name);
}

// Elements whose content is not markup; their text is never visible (title aside).
bool isRawText(const QString& name)
{
    static const QStringList names = {QStringLiteral("script"),   QStringLiteral("style"),
                                      QStringLiteral("textarea"), QStringLiteral("noscript"),
                                      QStringLiteral("xmp"),      QStringLiteral("iframe"),
                                      QStringLiteral("noembed"),  QStringLiteral("noframes")};
    return names.contains(name);
}

bool isHeadElement(const QString& name)
{
    static const QStringList names = {QStringLiteral("html"),     QStringLiteral("head"),
                                      QStringLiteral("title"),    QStringLiteral("meta"),
                                      QStringLiteral("link"),     QStringLiteral("script"),
                                      QStringLiteral("style"),    QStringLiteral("base"),
                                      QStringLiteral("noscript"), QStringLiteral("template")};
    return names.contains(name);
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':';
}

// Reads up to the end tag of a raw text element; false when the input ends first.
bool PageScan::readRaw(qsizetype& i, QLatin1StringView name, QString* content)
{
    for (qsizetype at = i; (at = m_html.indexOf(u"</", at)) >= 0; at += 2) {
        const qsizetype after = at + 2 + name.size();
        if (after > m_html.size())
            return false;
        if (m_html.sliced(at + 2, name.size()).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (after < m_html.size() && isNameChar(m_html.at(after)))
            continue;
        const qsizetype close = m_html.indexOf(u'>', after);
        if (close < 0)
            return false;
        if (content)
            *content = m_html.sliced(i, at - i).toString();
        i = close + 1;
        return true;
    }
    return false;
}

void PageScan::run()
{
    const QStringView s = m_html;
    qsizetype i = 0;
    while (i < s.size()) {
        const qsizetype lt = s.indexOf(u'<', i);
        if (lt < 0) {
            text(s.sliced(i));
            break;
        }
        if (lt > i)
            text(s.sliced(i, lt - i));
        i = lt;
        if (i + 1 >= s.size())
            break;
        const QChar next = s.at(i + 1);
        if (next == u'!') {
            if (s.sliced(i).startsWith(u"<!--")) {
                const qsizetype end = s.indexOf(u"-->", i + 4);
                if (end < 0)
                    break;
                i = end + 3;
            } else {
                const qsizetype end = s.indexOf(u'>', i);
                if (end < 0)
                    break;
                i = end + 1;
            }
            continue;
        }
        if (next == u'?') {
            const qsizetype end = s.indexOf(u'>', i);
            if (end < 0)
                break;
            i = end + 1;
            continue;
        }
        const bool closing = next == u'/';
        qsizetype p = i + (closing ? 2 : 1);
        if (p >= s.size())
            break;
        if (!s.at(p).isLetter()) {
            text(s.sliced(i, 1));
            ++i;
            continue;
        }
        const qsizetype nameStart = p;
        while (p < s.size() && isNameChar(s.at(p)))
            ++p;
        const QString name = s.sliced(nameStart, p - nameStart).toString().toLower();
        QList<Attribute> attributes;
        bool selfClosing = false;
        bool cut = false;
        while (true) {
            while (p < s.size() && (s.at(p).isSpace() || s.at(p) == u'/')) {
                selfClosing = s.at(p) == u'/';
                ++p;
            }
            if (p >= s.size()) {
                cut = true;
                break;
            }
            if (s.at(p) == u'>') {
                ++p;
                break;
            }
            selfClosing = false;
            const qsizetype attrStart = p;
            while (p < s.size() && !s.at(p).isSpace() && s.at(p) != u'/' && s.at(p) != u'>' &&
                   s.at(p) != u'=')
                ++p;
            Attribute attr;
            attr.name = s.sliced(attrStart, p - attrStart).toString().toLower();
            while (p < s.size() && s.at(p).isSpace())
                ++p;
            if (p < s.size() && s.at(p) == u'=') {
                ++p;
                while (p < s.size() && s.at(p).isSpace())
                    ++p;
                if (p < s.size() && (s.at(p) == u'"' || s.at(p) == u'\'')) {
                    const qsizetype end = s.indexOf(s.at(p), p + 1);
                    if (end < 0) {
                        cut = true;
                        break;
                    }
                    attr.value = decodeEntities(s.sliced(p + 1, end - p - 1));
                    p = end + 1;
                } else {
                    const qsizetype valueStart = p;
                    while (p < s.size() && !s.at(p).isSpace() && s.at(p) != u'>')
                        ++p;
                    attr.value = decodeEntities(s.sliced(valueStart, p - valueStart));
                }
            }
            if (!attr.name.isEmpty())
                attributes.append(attr);
        }
        if (cut)
            break;
        i = p;
        if (closing) {
            endTag(name);
            continue;
        }
        startTag(name, attributes, selfClosing);
        if (name == u"title" && m_svgDepth == 0) {
            QString content;
            if (!readRaw(i, QLatin1StringView("title"), &content))
                break;
            if (!titleSeen) {
                title = decodeEntities(content).simplified();
                titleSeen = true;
            }
        } else if (isRawText(name) && !selfClosing) {
            if (!readRaw(i, QLatin1StringView(name.toLatin1()), nullptr))
                break;
        }
    }
    flushBlock();
}

void PageScan::startTag(const QString& name, const QList<Attribute>& attributes, bool selfClosing)
{
    if (!inBody && !isHeadElement(name))
        inBody = true;
    if (name == u"body")
        inBody = true;
    if (isBlock(name))
        flushBlock();

    if (hidden()) {
        if (name == m_hiddenTag && !selfClosing)
            ++m_hiddenDepth;
    } else if (!isVoid(name) && !selfClosing) {
        QString style = attribute(attributes, QLatin1StringView("style")).toLower();
        style.remove(u' ');
        if (name == u"template" || hasAttribute(attributes, QLatin1StringView("hidden")) ||
            style.contains(QLatin1StringView("display:none")) ||
            style.contains(QLatin1StringView("visibility:hidden"))) {
            m_hiddenTag = name;
            m_hiddenDepth = 1;
        }
    }

    if (name == u"svg" && !selfClosing)
        ++m_svgDepth;
    else if (name == u"a") {
        if (hasAttribute(attributes, QLatin1StringView("href")))
            ++links;
        m_inLink = true;
    } else if ((name == u"h1" || name == u"h2") && !hidden() && m_headingLevel == 0) {
        m_headingLevel = name == u"h1" ? 1 : 2;
        m_headingText.clear();
    } else if (name == u"meta") {
        const QString metaName = attribute(attributes, QLatin1StringView("name")).toLower();
        const QString content = attribute(attributes, QLatin1StringView("content"));
        if (!inBody && (metaName == u"robots" || metaName == u"googlebot") &&
            content.contains(QLatin1StringView("noindex"), Qt::CaseInsensitive))
            noindex = true;
        if (!inBody && refresh.isEmpty() &&
            attribute(attributes, QLatin1StringView("http-equiv"))
                    .compare(QLatin1StringView("refresh"), Qt::CaseInsensitive) == 0)
            refresh = content;
    } else if (name == u"script" || name == u"iframe" || name == u"frame" || name == u"embed") {
        const QString src = attribute(attributes, QLatin1StringView("src")).trimmed();
        if (!src.isEmpty())
            resources << src;
    }
}

void PageScan::endTag(const QString& name)
{
    if (isBlock(name))
        flushBlock();
    if (hidden() && name == m_hiddenTag && --m_hiddenDepth == 0)
        m_hiddenTag.clear();
    if (name == u"head")
        inBody = true;
    if (name == u"svg" && m_svgDepth > 0)
        --m_svgDepth;
    else if (name == u"a")
        m_inLink = false;
    else if (m_headingLevel > 0 && name.size() == 2 && name.at(0) == u'h' && name.at(1) >= u'1' &&
             name.at(1) <= u'6') {
        const QString headingText = m_headingText.simplified();
        if (!headingText.isEmpty()) {
            (m_headingLevel == 1 ? h1Count : h2Count)++;
            if (firstHeading.level == 0)
                firstHeading = {m_headingLevel, headingText};
        }
        m_headingLevel = 0;
    }
}

void PageScan::text(QStringView raw)
{
    const QString decoded = decodeEntities(raw);
    const int units = textUnits(decoded);
    if (units == 0)
        return;
    inBody = true;
    if (hidden())
        return;
    if (m_headingLevel > 0)
        m_headingText += decoded;
    visibleUnits += units;
    if (!m_inLink)
        nonLinkUnits += units;
    m_block += decoded;
    m_blockIsProse = m_blockIsProse || !m_inLink;
}

void PageScan::flushBlock()
{
    if (m_block.isEmpty())
        return;
    // A message is a short sentence; longer runs are not worth tidying up.
    const QString block = m_block.size() <= 1000 ? m_block.simplified() : QString();
    if (m_blockIsProse && leadingProse.size() < LeadingProseBlocks)
        leadingProse << block;
    m_block.clear();
    m_blockIsProse = false;
    if (!block.isEmpty() && block.size() <= 200 && blocks.size() < 400)
        blocks << block;
}

// ---------------------------------------------------------------------------------------------
// Messages

QString normalized(const QString& text)
{
    QString s = text.toLower();
    s.replace(u'\u2019', u'\'').replace(u'\u2018', u'\'').replace(u'\u00A0', u' ');
    return s.simplified();
}

// The parts of a title: "Page not found | Acme", "页面不存在_新浪网", "404 - 找不到页面", "Blog » Post".
// Opening quotation marks do not part a title: «Página no encontrada» is a quotation.
QStringList segmentsOf(const QString& text)
{
    static const QRegularExpression separators(
        QStringLiteral("\\s*[|\uFF5C_\u2013\u2014\u00B7\u2022\u00BB\u203A]\\s*|\\s+-+\\s*|\\s*-+\\s+|"
                       "(?<=[\\x{3000}-\\x{9FFF}\\x{FF00}-\\x{FFEF}])-+|-+(?=[\\x{3000}-\\x{9FFF}])"));
    QStringList parts = normalized(text).split(separators, Qt::SkipEmptyParts);
    for (QString& part : parts)
        part = part.trimmed();
    parts.removeAll(QString());
    return parts;
}

const char* const NotFoundPatterns[] = {
    // English
    "(?:the |this |that )?(?:requested "
    ")?(?:page|file|document|resource|content|url|link|post|article|entry|item|"
    "product|user|profile|video|thread|topic|route)?s? ?(?:was |is )?not found",
    "(?:the |this |that )?(?:page|file|document|resource|content|url|link|post|article|item|video)s?"
    "(?: you(?:'re| are| were) looking for| you requested| you (?:are|were) trying to (?:reach|access|view)|"
    " requested)? (?:could not|couldn't|can't|cannot|can not) be found",
    "(?:we |i )?(?:could not|couldn't|can't|cannot|can not)(?: seem to)? find (?:that|this|the|your|the "
    "requested|"
    "what you(?:'re| are| were) looking for)(?: page| file| content| article| post)?(?: you(?:'re| are| "
    "were) "
    "looking for| you requested)?",
    "(?:the |this |that )?(?:requested )?(?:page|file|post|article|content|item|video|product)"
    "(?: you(?:'re| are| were) looking for| you requested)? (?:does not|doesn't|no longer) exists?(?: "
    "anymore)?",
    "(?:the |this |that )?(?:page|post|article|content|item|video|product) (?:is|was|has been) (?:no longer "
    "available|removed|deleted|taken down)",
    "(?:this |the )?(?:page|content|video) (?:isn't|is not) available(?: anymore| any more)?",
    "no such (?:page|file|post|article)",
    "page (?:missing|gone)",
    "it looks like nothing was found at this location",
    // Chinese
    "(?:(?:该|此|这个|本|您|你|該|這個)?(?:所|要|想要)?(?:访问|请求|查找|浏览|查看|寻找|找|打开|訪問|請求|"
    "瀏覽|"
    "開啟)?的?)?"
    "(?:页面|网页|文章|内容|帖子|主题|资源|文件|链接|网址|商品|信息|视频|新闻|博文|条目|頁面|網頁|內容|資源|"
    "檔案|"
    "連結|網址|資訊|影片)"
    "(?:已经|已|好像|似乎|可能|暂时|已經|暫時)?(?:不存在|找不到|未找到|没有找到|无法找到|被删除|已被删除|"
    "删除|失效|"
    "走丢|丢失|不见|过期|下线|去火星|被移除|移除|沒有找到|無法找到|被刪除|已被刪除|刪除|過期|下線)了?"
    "(?:[，,]?或(?:者)?(?:已经|已)?(?:被)?(?:删除|移除|失效|过期|下线|更改|移动|更名|刪除|過期)了?)?",
    "(?:无法|没有|没能|無法|沒有)?找不到(?:该|此|这个|您要的|您要访问的|您访问的|你要找的|所请求的|您请求的|"
    "相关|"
    "該|您要的|相關)?(?:页面|网页|文章|内容|頁面|網頁|內容)",
    "404(?:错误|页面)",
    // German, French, Spanish, Portuguese, Italian, Dutch, Polish, Turkish, Russian
    "(?:die )?(?:angeforderte |gesuchte )?seite (?:wurde )?(?:nicht gefunden|existiert nicht(?: mehr)?|"
    "konnte nicht gefunden werden|ist nicht (?:mehr )?verfügbar)",
    "nicht gefunden",
    "page (?:introuvable|non trouvée|non trouvee|inexistante)",
    "(?:la |cette )?page (?:demandée |que vous recherchez )?(?:n'existe pas|n'existe plus|est introuvable)",
    "(?:la )?página (?:no encontrada|no existe|que buscas no existe|solicitada no existe)",
    "no se (?:encontró|encuentra|ha encontrado) la página",
    "(?:a )?página (?:não encontrada|não existe|que você procura não existe)",
    "(?:la )?pagina (?:non trovata|non esiste|richiesta non esiste)",
    "pagina niet gevonden",
    "(?:nie znaleziono strony|strona nie (?:została znaleziona|istnieje))",
    "sayfa bulunamadı",
    "(?:запрашиваемая )?страница не (?:найдена|существует)",
    // Japanese, Korean, Vietnamese
    "(?:お探しの|指定された)?(?:ページ|記事|ファイル)(?:は|が)?(?:見つかりません(?:でした)?|存在しません|"
    "削除されました)",
    "(?:요청하신 )?페이지(?:를|가)? (?:찾을 수 없습니다|존재하지 않습니다|없습니다)",
    "không tìm thấy trang",
};

const QRegularExpression& notFoundMessage()
{
    static const QRegularExpression re = [] {
        QStringList alternatives;
        for (const char* pattern : NotFoundPatterns)
            alternatives << QString::fromUtf8(pattern);
        return QRegularExpression(QStringLiteral("^(?:") + alternatives.join(u'|') + QStringLiteral(")$"),
                                  QRegularExpression::UseUnicodePropertiesOption);
    }();
    return re;
}

// Words around a message that say nothing of their own: "Oops!", "Error 404:", "抱歉，".
const QString& fillerWords()
{
    static const QString words = QStringLiteral(
        "oops|whoops|ooops|uh[- "
        "]oh|sorry|error|http|404|410|错误|抱歉|对不起|很抱歉|非常抱歉|哎呀|糟糕|啊哦|提示|出错了|"
        "エラー|申し訳ございません|申し訳ありません|すみません|오류|죄송합니다|fehler|entschuldigung|hoppla|"
        "erreur|oups|"
        "désolé|lo sentimos|ups|erro|ops|desculpe|errore|spiacenti|ci dispiace|ошибка|упс|извините");
    return words;
}

enum class Message
{
    None,
    Words,   // says that the page does not exist
    CodeOnly // nothing but "404", "Error 404"
};

Message messageOf(const QString& segment)
{
    static const QRegularExpression leading(
        QStringLiteral("^(?:[\\s\\p{P}\\p{S}]+|(?:%1)(?![\\p{Ll}\\p{Lu}]))").arg(fillerWords()),
        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression trailing(
        QStringLiteral("(?:[\\s\\p{P}\\p{S}]+|(?<![\\p{Ll}\\p{Lu}])(?:%1))$").arg(fillerWords()),
        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression code(QStringLiteral("(?<!\\d)(?:404|410)(?!\\d)"));
    QString s = normalized(segment);
    const bool hadCode = code.match(s).hasMatch();
    for (bool changed = true; changed && !s.isEmpty();) {
        changed = false;
        for (const QRegularExpression* re : {&leading, &trailing}) {
            const auto match = re->match(s);
            if (match.hasMatch() && match.capturedLength() > 0) {
                s.remove(match.capturedStart(), match.capturedLength());
                changed = true;
            }
        }
    }
    if (s.isEmpty())
        return hadCode ? Message::CodeOnly : Message::None;
    return notFoundMessage().match(s).hasMatch() ? Message::Words : Message::None;
}

// A heading or a block of text that is, as a whole, a not-found message: every part of it
// ("404 - Page not found"), not a message among other words.
bool isWholeMessage(const QString& text)
{
    const QStringList parts = segmentsOf(text);
    bool words = false;
    for (const QString& part : parts) {
        const Message m = messageOf(part);
        if (m == Message::None)
            return false;
        words = words || m == Message::Words;
    }
    return !parts.isEmpty() && (words || parts.size() <= 2);
}

const QRegularExpression& strongParkedPhrase()
{
    static const QRegularExpression re(
        QStringLiteral(
            "this (?:domain|web ?site) (?:name )?(?:is|may be|might be|could be) (?:now )?(?:for "
            "sale|available for "
            "(?:sale|purchase)|parked)|buy this domain|this (?:web ?page|domain|site) is parked|"
            "is parked free,? courtesy of|(?:this |the )?domain (?:name )?has expired|"
            "(?:该|此|本|該)(?:域名|網域|网域)(?:已|正在|现|现已|已经|現|已經)?(?:出售|待售|转让|轉讓|停放|"
            "被停放|可出售|过期|過期|到期)|(?:域名|網域)(?:正在)?(?:出售|待售|转让|轉讓)中|"
            "diese domain (?:steht zum verkauf|ist (?:möglicherweise )?zu verkaufen|kaufen|wurde geparkt)|"
            "ce (?:nom de )?domaine (?:est|pourrait être) à vendre|"
            "este dominio (?:está|esta|se) (?:a la venta|en venta|vende)|este domínio está à venda|"
            "questo dominio è in vendita|(?:deze domeinnaam|dit domein) is te koop|"
            "このドメイン(?:は|を)(?:販売中|売り出し中|購入できます|購入)|"
            "이 도메인(?:은|을)? ?(?:판매 ?중|판매합니다|구매)|этот домен прода[её]тся"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// "coolname.com is for sale", "coolname.com - 该域名正在出售" for the page's own domain, which the
// caller has replaced by U+E000. A bare "for sale" after the name counts only as the whole text:
// "Example.com | For Sale" may be the classifieds section of a live site.
bool ownDomainForSale(const QString& marked)
{
    static const QRegularExpression re(
        QStringLiteral(
            "(?:^|[^\\w.-])\uE000\\s+(?:is|may be|might be) (?:now )?(?:for sale|parked|available for "
            "(?:sale|purchase))|^\uE000\\s+for sale$|(?:^|[^\\w.-])\uE000\\s*(?:[-\u2013\u2014|:\uFF1A]\\s*)?"
            "(?:(?:该|此)?域名(?:正在出售|出售中|待售|出售|转让|停放)|正在出售|出售中|待售|停放中|已停放|"
            "steht zum verkauf|ist zu verkaufen|est à vendre|está a la venta|está à venda|è in vendita|"
            "is te koop|は販売中|판매 ?중)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re.match(marked).hasMatch();
}

// A title or heading that states it: "This domain is for sale!", "coolname.com - 该域名正在出售",
// not one that asks or tells about it ("What happens when this domain is parked?").
bool saysParked(const QString& text, const QStringList& ownNames)
{
    QString marked = text;
    for (const QString& name : ownNames) {
        if (marked.contains(name))
            marked.replace(QStringLiteral("www.") + name, QStringLiteral("\uE000"))
                .replace(name, QStringLiteral("\uE000"));
    }
    if (marked != text && ownDomainForSale(marked))
        return true;
    static const QRegularExpression leading(QStringLiteral("^[\\s\\p{P}\\p{S}]+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    const QStringList parts = segmentsOf(text);
    for (QString part : parts) {
        part.remove(leading);
        if (part.endsWith(u'?') || part.endsWith(u'\uFF1F'))
            continue;
        const auto match = strongParkedPhrase().match(part);
        if (match.hasMatch() && match.capturedStart() == 0)
            return true;
    }
    return false;
}

bool isGenericParkedSegment(const QString& segment)
{
    static const QRegularExpression re(
        QStringLiteral("^(?:(?:premium )?domain(?: name)? (?:is )?(?:for sale|parked|expired)|parked domain|"
                       "(?:域名|網域|网域)(?:出售|待售|转让|轉讓|停放|已过期|已過期|已到期))$"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re.match(segment).hasMatch();
}

// ---------------------------------------------------------------------------------------------
// Rules on the body. Each says Yes, No, or Wait (the rest of the body could still decide it).

enum class Rule
{
    No,
    Yes,
    Wait
};

struct Page
{
    const PageScan& scan;
    QUrl pageUrl;         // where the redirects ended
    QStringList ownNames; // the bookmark's and the final page's domain names
    bool redirected = false;
    bool last = false; // no more of the body will come
};

// Limits of size beyond which a page is a real page whatever its title says.
constexpr int ParkedTextLimit = 5000;
constexpr int ParkedLinkLimit = 100;
constexpr int GenericParkedTextLimit = 2000;
constexpr int GenericParkedLinkLimit = 40;
constexpr int LanderTextLimit = 1000;
constexpr int LanderLinkLimit = 30;
constexpr int LanderPhraseTextLimit = 2000;
constexpr int LanderPhraseLinkLimit = 40;
constexpr int NotFoundTextLimit = 3000; // text outside links

Rule whenSmall(const Page& page, int textLimit, int linkLimit)
{
    if (page.scan.visibleUnits > textLimit || page.scan.links > linkLimit)
        return Rule::No;
    return page.last ? Rule::Yes : Rule::Wait;
}

// The title names nothing but the domain (or is missing), as parking landers have it: also
// "Welcome to coolname.com" and the old lander formula "coolname.com - coolname Resources and
// Information."
bool titleIsJustTheDomain(const Page& page)
{
    QString rest = normalized(page.scan.title);
    bool named = false;
    for (const QString& name : page.ownNames) {
        if (rest.contains(name)) {
            named = true;
            rest.remove(QStringLiteral("www.") + name);
            rest.remove(name);
        }
    }
    if (named) {
        static const QRegularExpression formula(
            QStringLiteral("^\\s*welcome to\\b|\\s[-\\w]+ resources and information\\.?\\s*$"));
        rest.remove(formula);
    }
    static const QRegularExpression punctuation(QStringLiteral("[\\s\\p{P}\\p{S}]"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    rest.remove(punctuation);
    return rest.isEmpty();
}

Rule parkedRule(const Page& page, QString* sign)
{
    const PageScan& scan = page.scan;
    const QString title = normalized(scan.title);
    const QString heading = normalized(scan.firstHeading.text);
    for (const QString* text : {&title, &heading}) {
        if (saysParked(*text, page.ownNames)) {
            *sign = (text == &title ? QStringLiteral("title: ") : QStringLiteral("heading: ")) + *text;
            return whenSmall(page, ParkedTextLimit, ParkedLinkLimit);
        }
    }
    const QStringList segments = segmentsOf(scan.title) + segmentsOf(scan.firstHeading.text);
    for (const QString& segment : segments) {
        if (isGenericParkedSegment(segment)) {
            *sign = QStringLiteral("title or heading: ") + segment;
            return whenSmall(page, GenericParkedTextLimit, GenericParkedLinkLimit);
        }
    }
    if (titleIsJustTheDomain(page)) {
        for (const QString& src : scan.resources) {
            const QUrl url = page.pageUrl.resolved(QUrl(src, QUrl::TolerantMode));
            if (isParkingResource(url)) {
                *sign = QStringLiteral("nearly empty page loading ") + hostOf(url);
                return whenSmall(page, LanderTextLimit, LanderLinkLimit);
            }
        }
        for (const QString& block : scan.blocks) {
            const QString text = normalized(block);
            if (saysParked(text, page.ownNames)) {
                *sign = QStringLiteral("domain-only title, text: ") + text;
                return whenSmall(page, LanderPhraseTextLimit, LanderPhraseLinkLimit);
            }
        }
        if (scan.visibleUnits > LanderPhraseTextLimit || scan.links > LanderPhraseLinkLimit)
            return Rule::No;
        return page.last ? Rule::No : Rule::Wait;
    }
    // A parked heading could still come after a title that says nothing.
    if (scan.firstHeading.level == 0 && !page.last && scan.visibleUnits <= ParkedTextLimit &&
        scan.links <= ParkedLinkLimit)
        return Rule::Wait;
    return Rule::No;
}

Rule softNotFoundRule(const Page& page, QString* sign)
{
    const PageScan& scan = page.scan;
    if (scan.nonLinkUnits > NotFoundTextLimit)
        return Rule::No;
    const Heading& heading = scan.firstHeading;
    const bool headingKnown = heading.level > 0 || page.last;

    // The main heading says so. An h2 is the main heading only on a page without h1 that is
    // not a list of articles.
    if (heading.level > 0 && isWholeMessage(heading.text)) {
        if (heading.level == 1 || (scan.h1Count == 0 && scan.h2Count <= 3)) {
            *sign = QStringLiteral("heading: ") + heading.text;
            return page.last ? Rule::Yes : Rule::Wait;
        }
    }

    // The title says so, and the heading does not contradict it: no heading, or one that names
    // the site (a logo) rather than an article about such errors.
    const QStringList titleParts = segmentsOf(scan.title);
    QString titleMessage;
    bool titleHasWords = false;
    for (const QString& part : titleParts) {
        const Message m = messageOf(part);
        if (m != Message::None) {
            titleMessage = part;
            titleHasWords = titleHasWords || m == Message::Words;
        }
    }
    if (!titleMessage.isEmpty()) {
        if (!headingKnown)
            return Rule::Wait;
        const QString headingText = normalized(heading.text);
        const bool siteName =
            heading.level > 0 && titleParts.contains(headingText) && messageOf(headingText) == Message::None;
        if (heading.level == 0 || siteName || (titleHasWords && titleParts.size() == 1)) {
            *sign = QStringLiteral("title: ") + scan.title;
            return page.last ? Rule::Yes : Rule::Wait;
        }
    }

    // noindex with such a message, or a search page offered instead with one.
    const bool searchInstead = page.redirected && isSearchPage(page.pageUrl);
    if (scan.noindex || searchInstead) {
        for (const QString& block : scan.leadingProse) {
            if (isWholeMessage(block)) {
                *sign = (scan.noindex ? QStringLiteral("noindex, text: ")
                                      : QStringLiteral("search page, text: ")) +
                        block;
                return page.last ? Rule::Yes : Rule::Wait;
            }
        }
        if (!page.last && scan.leadingProse.size() < LeadingProseBlocks)
            return Rule::Wait;
    }

    if (!scan.titleSeen && !page.last && !scan.inBody)
        return Rule::Wait;
    return headingKnown ? Rule::No : Rule::Wait;
}

bool looksLikeMarkup(QByteArrayView bytes)
{
    const QByteArrayView bom("\xEF\xBB\xBF");
    if (bom.startsWith(bytes))
        return true; // too little to tell
    if (bytes.startsWith(bom))
        bytes = bytes.sliced(3);
    for (const char c : bytes) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f')
            continue;
        return c == '<';
    }
    return true;
}

// "5; url=/", "0;URL='https://...'".
QString refreshTarget(const QString& content)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d++)(?:\\.\\d*)?(?:\\s*[;,]\\s*|\\s+)(?:url\\s*=\\s*)?[\"']?([^\"'\\s]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = re.match(content);
    if (!match.hasMatch() || match.captured(1).toInt() > 10)
        return {};
    return match.captured(2);
}

} // namespace

bool PageJudge::wantsBody(int status, const QByteArray& contentType)
{
    if (status < 200 || status > 299 || status == 204 || status == 205)
        return false;
    const qsizetype semicolon = contentType.indexOf(';');
    const QByteArray type = (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
    return type.isEmpty() || type == "text/html" || type == "application/xhtml+xml";
}

PageVerdict PageJudge::judgeRedirects(const PageEvidence& evidence)
{
    if (evidence.redirects.isEmpty())
        return verdict(Kind::Alive, QStringLiteral("no redirects"));
    const QUrl original = parseUrl(evidence.requestedUrl);
    const QUrl final = parseUrl(evidence.redirects.last());
    if (original.isEmpty() || final.isEmpty())
        return verdict(Kind::Alive, QStringLiteral("unreadable URL"));

    if (!isForSaleService(original)) {
        for (const QString& hopText : evidence.redirects) {
            const QUrl hop = parseUrl(hopText);
            if (!hop.isEmpty() && isForSaleService(hop) && namesDomain(hop, original))
                return verdict(Kind::Parked, QStringLiteral("redirect to ") + hostOf(hop) +
                                                 QStringLiteral(" naming the domain"));
        }
    }

    if (!isDeepLink(original))
        return verdict(Kind::Alive, QStringLiteral("not a deep link"));
    if (!isHomePage(final))
        return verdict(Kind::Alive, QStringLiteral("ends at a deep page"));
    for (const QString& hopText : evidence.redirects) {
        const QUrl hop = parseUrl(hopText);
        if (hop.isEmpty())
            continue;
        if (isLoginPage(hop))
            return verdict(Kind::Alive, QStringLiteral("login redirect"));
        if (carriesOriginal(hop, original))
            return verdict(Kind::Alive, QStringLiteral("redirect keeps the original URL"));
    }
    if (siteOf(final) != siteOf(original) && (isShortener(hostOf(original)) || isOutboundPath(original)))
        return verdict(Kind::Alive, QStringLiteral("outbound link"));
    return verdict(Kind::DeepLinkToHome, QStringLiteral("deep link ends at a home page"),
                   evidence.redirects.last());
}

PageVerdict PageJudge::judge(const PageEvidence& evidence)
{
    PageVerdict byUrl = judgeRedirects(evidence);
    if (byUrl.kind != Kind::Alive)
        return byUrl;
    if (!wantsBody(evidence.status, evidence.contentType))
        return verdict(Kind::Alive, QStringLiteral("no HTML body"));

    const QByteArrayView bytes =
        QByteArrayView(evidence.body).first(std::min<qsizetype>(evidence.body.size(), MaxBodyBytes));
    const bool last = evidence.bodyComplete || evidence.body.size() >= MaxBodyBytes;
    if (evidence.contentType.trimmed().isEmpty() && !looksLikeMarkup(bytes))
        return verdict(Kind::Alive, QStringLiteral("not markup"));
    if (bytes.trimmed().isEmpty())
        return last ? verdict(Kind::Alive, QStringLiteral("empty body"))
                    : verdict(Kind::NeedMoreBody, QString());

    const QString html = decodeBody(bytes, evidence.contentType);
    const PageScan scan(html);

    const QUrl requested = parseUrl(evidence.requestedUrl);
    const QUrl pageUrl = evidence.redirects.isEmpty() ? requested : parseUrl(evidence.redirects.last());

    // A refresh in the head sends the visitor on at once, as a redirect would.
    const QString refresh = refreshTarget(scan.refresh);
    if (!refresh.isEmpty() && !pageUrl.isEmpty()) {
        PageEvidence moved = evidence;
        moved.redirects << pageUrl.resolved(QUrl(refresh, QUrl::TolerantMode)).toString();
        PageVerdict byRefresh = judgeRedirects(moved);
        if (byRefresh.kind != Kind::Alive) {
            byRefresh.sign = QStringLiteral("meta refresh: ") + byRefresh.sign;
            return byRefresh;
        }
    }

    QStringList ownNames = domainNames(requested);
    for (const QString& name : domainNames(pageUrl)) {
        if (!ownNames.contains(name))
            ownNames << name;
    }
    const Page page{scan, pageUrl, ownNames, !evidence.redirects.isEmpty(), last};

    QString parkedSign;
    const bool onSaleService = isForSaleService(requested) || isForSaleService(pageUrl);
    const Rule parked = onSaleService ? Rule::No : parkedRule(page, &parkedSign);
    if (parked == Rule::Yes)
        return verdict(Kind::Parked, parkedSign);
    QString notFoundSign;
    const Rule notFound = softNotFoundRule(page, &notFoundSign);
    if (notFound == Rule::Yes)
        return verdict(Kind::SoftNotFound, notFoundSign);
    if (parked == Rule::Wait || notFound == Rule::Wait)
        return verdict(Kind::NeedMoreBody, parkedSign.isEmpty() ? notFoundSign : parkedSign);
    return verdict(Kind::Alive, QStringLiteral("nothing says it is gone"));
}
