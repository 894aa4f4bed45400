// The order in which the judge asks its questions. What it reads from URLs is in
// PageJudgeUrls.cpp, the rules on a body in PageJudgeParked.cpp and PageJudgeNotFound.cpp, the
// reading of a body in PageJudgeCharset.cpp and PageJudgeText.cpp, and the words that all of
// them look for in PageJudgeWords.cpp.

#include "checker/PageJudge.h"

#include "checker/PageJudgeRules.h"
#include "checker/PageJudgeText.h"
#include "checker/PageJudgeUrls.h"
#include "checker/PageJudgeWords.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

using PageJudgeRules::Rule;
using PageJudgeUrls::carriesOriginal;
using PageJudgeUrls::domainNames;
using PageJudgeUrls::hostOf;
using PageJudgeUrls::isDeepLink;
using PageJudgeUrls::isHomePage;
using PageJudgeUrls::isLoginPage;
using PageJudgeUrls::isOutboundPath;
using PageJudgeUrls::namesDomain;
using PageJudgeUrls::parseUrl;
using PageJudgeUrls::siteOf;
using PageJudgeWords::isForSaleService;
using PageJudgeWords::isShortener;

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

// Skips a byte order mark and leading whitespace, then wants '<' as the first real byte. Input
// that ends before such a byte counts as markup, so a short first piece of a page is not ruled out
// too early.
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
    // Longer delays are taken as a page meant to be read, not as a redirect: "10; url=/" gives
    // "/", "11; url=/" gives nothing. Fractions are dropped, so "10.9" still passes as 10.
    if (!match.hasMatch() || match.captured(1).toInt() > 10)
        return {};
    return match.captured(2);
}

} // namespace

bool PageJudge::wantsBody(int status, const QByteArray& contentType)
{
    if (status < 200 || status > 299 || status == 204 || status == 205)
        return false;
    // Parameters are cut off before comparing, so "Text/HTML; charset=gbk" matches as "text/html".
    const qsizetype semicolon = contentType.indexOf(';');
    const QByteArray type = (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
    return type.isEmpty() || type == "text/html" || type == "application/xhtml+xml";
}

// The order of the questions matters. A sale service is looked for first, since that verdict also
// holds for bookmarks that are not deep links; after that, each exception that explains a landing
// on a home page must fail before the link is called dead.
PageVerdict PageJudge::judgeRedirects(const PageEvidence& evidence)
{
    if (evidence.redirects.isEmpty())
        return verdict(Kind::Alive, QStringLiteral("no redirects"));
    const QUrl original = parseUrl(evidence.requestedUrl);
    const QUrl final = parseUrl(evidence.redirects.last());
    if (original.isEmpty() || final.isEmpty())
        return verdict(Kind::Alive, QStringLiteral("unreadable URL"));

    // A bookmark that itself points to a sale service is exempt, as moving about there says
    // nothing about a lost domain. Otherwise each hop is tested and not just the last, because the
    // service may send the visitor on again.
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
    // One hop is enough to clear the link, even in the middle of the chain: a login page, or a URL
    // that still carries the original, means the target was not forgotten.
    for (const QString& hopText : evidence.redirects) {
        const QUrl hop = parseUrl(hopText);
        if (hop.isEmpty())
            continue;
        if (isLoginPage(hop))
            return verdict(Kind::Alive, QStringLiteral("login redirect"));
        if (carriesOriginal(hop, original))
            return verdict(Kind::Alive, QStringLiteral("redirect keeps the original URL"));
    }
    // Both halves are needed. A shortener or outbound path exists to lead to another site, whose
    // home page is a fair target, but one that ends at its own site's home page still counts as
    // dead.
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
    // True when no further bytes will come, either because the server ended the body or because
    // the limit of 131072 bytes is reached. The rules get this flag through Page.
    const bool last = evidence.bodyComplete || evidence.body.size() >= MaxBodyBytes;
    if (evidence.contentType.trimmed().isEmpty() && !looksLikeMarkup(bytes))
        return verdict(Kind::Alive, QStringLiteral("not markup"));
    // Nothing but whitespace so far: a page that is still arriving may yet bring text, while one
    // that has ended is left alive.
    if (bytes.trimmed().isEmpty())
        return last ? verdict(Kind::Alive, QStringLiteral("empty body"))
                    : verdict(Kind::NeedMoreBody, QString());

    const QString html = PageJudgeText::decodeBody(bytes, evidence.contentType);
    const PageJudgeText::PageScan scan(html);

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

    // Names from the bookmark and from the final page are merged without duplicates, so the rules
    // know the page by either domain after a redirect.
    QStringList ownNames = domainNames(requested);
    for (const QString& name : domainNames(pageUrl)) {
        if (!ownNames.contains(name))
            ownNames << name;
    }
    const PageJudgeRules::Page page{scan, pageUrl, ownNames, !evidence.redirects.isEmpty(), last};

    QString parkedSign;
    // Pages of a sale service talk about domains for sale as their normal content, so the parked
    // rule is not asked there. The not-found rule still is.
    const bool onSaleService = isForSaleService(requested) || isForSaleService(pageUrl);
    const Rule parked = onSaleService ? Rule::No : PageJudgeRules::parkedRule(page, &parkedSign);
    if (parked == Rule::Yes)
        return verdict(Kind::Parked, parkedSign);
    QString notFoundSign;
    const Rule notFound = PageJudgeRules::softNotFoundRule(page, &notFoundSign);
    if (notFound == Rule::Yes)
        return verdict(Kind::SoftNotFound, notFoundSign);
    // Waiting comes after both rules have had their say, so a clear Yes from one is not held up by
    // the other's Wait. If both say Yes, parked wins because it is returned first.
    if (parked == Rule::Wait || notFound == Rule::Wait)
        return verdict(Kind::NeedMoreBody, parkedSign.isEmpty() ? notFoundSign : parkedSign);
    return verdict(Kind::Alive, QStringLiteral("nothing says it is gone"));
}
