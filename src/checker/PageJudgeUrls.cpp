#include "checker/PageJudgeUrls.h"

#include "checker/PageJudgeWords.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>

namespace PageJudgeUrls {

namespace {

// "/", an index file, "/home", or the same under a language folder ("/en/", "/zh-cn/index.html").
bool isRootPath(const QString& path)
{
    QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    if (!segments.isEmpty() && PageJudgeWords::indexSegment().match(segments.last()).hasMatch())
        segments.removeLast();
    if (segments.isEmpty())
        return true;
    return segments.size() == 1 && PageJudgeWords::languageSegment().match(segments.first()).hasMatch();
}

// A query that only says where the visitor came from or which language to show.
bool isTrackingOnlyQuery(const QUrl& url)
{
    if (!url.hasQuery())
        return true;
    const auto items = QUrlQuery(url).queryItems();
    return std::all_of(items.begin(), items.end(), [](const QPair<QString, QString>& item) {
        const QString key = item.first.toLower();
        return key.isEmpty() || PageJudgeWords::isTrackingKey(key);
    });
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

} // namespace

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

// A fragment such as "#/deep/page" is a route of a single-page application, not an anchor.
bool isHomePage(const QUrl& url)
{
    const QString fragment = url.fragment();
    const bool route = fragment.startsWith(u'/') || fragment.startsWith(QLatin1StringView("!/"));
    return isRootPath(url.path()) && isTrackingOnlyQuery(url) && !route;
}

bool isDeepLink(const QUrl& url)
{
    return !isRootPath(url.path()) || !isTrackingOnlyQuery(url);
}

// Login and single sign-on pages: the site is there, it wants the visitor to sign in first.
bool isLoginPage(const QUrl& url)
{
    if (PageJudgeWords::loginHostLabels().contains(hostOf(url).section(u'.', 0, 0)))
        return true;
    const QRegularExpression& segment = PageJudgeWords::loginPathSegment();
    const QStringList segments = url.path().split(u'/', Qt::SkipEmptyParts);
    return std::any_of(segments.begin(), segments.end(),
                       [&](const QString& s) { return segment.match(s).hasMatch(); });
}

// Paths of a site's own outbound links ("/go/partner"), which may well point at a home page.
bool isOutboundPath(const QUrl& url)
{
    return PageJudgeWords::outboundPathSegments().contains(url.path().section(u'/', 1, 1).toLower());
}

bool isSearchPage(const QUrl& url)
{
    if (PageJudgeWords::searchPath().match(url.path()).hasMatch())
        return true;
    const QUrlQuery query(url);
    const QStringList& keys = PageJudgeWords::searchQueryKeys();
    return std::any_of(keys.begin(), keys.end(), [&](const QString& key) { return query.hasQueryItem(key); });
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

} // namespace PageJudgeUrls
