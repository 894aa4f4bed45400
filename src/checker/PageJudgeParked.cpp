// The rule on parked and for-sale domains, from a page's title, first heading, size and scripts.

#include "checker/PageJudgeRules.h"

#include "checker/PageJudgeUrls.h"
#include "checker/PageJudgeWords.h"

#include <QRegularExpression>

#include <initializer_list>

namespace PageJudgeRules {

using PageJudgeText::normalized;
using PageJudgeText::PageScan;
using PageJudgeText::segmentsOf;

namespace {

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
    if (marked != text && PageJudgeWords::ownDomainForSale().match(marked).hasMatch())
        return true;
    static const QRegularExpression leading(QStringLiteral("^[\\s\\p{P}\\p{S}]+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    const QStringList parts = segmentsOf(text);
    for (QString part : parts) {
        part.remove(leading);
        if (part.endsWith(u'?') || part.endsWith(u'\uFF1F'))
            continue;
        const auto match = PageJudgeWords::strongParkedPhrase().match(part);
        if (match.hasMatch() && match.capturedStart() == 0)
            return true;
    }
    return false;
}

// Limits of size beyond which a page is a real page whatever its title says.
constexpr int ParkedTextLimit = 5000;
constexpr int ParkedLinkLimit = 100;
constexpr int GenericParkedTextLimit = 2000;
constexpr int GenericParkedLinkLimit = 40;
constexpr int LanderTextLimit = 1000;
constexpr int LanderLinkLimit = 30;
constexpr int LanderPhraseTextLimit = 2000;
constexpr int LanderPhraseLinkLimit = 40;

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
    if (named)
        rest.remove(PageJudgeWords::landerTitleFormula());
    static const QRegularExpression punctuation(QStringLiteral("[\\s\\p{P}\\p{S}]"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    rest.remove(punctuation);
    return rest.isEmpty();
}

} // namespace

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
        if (PageJudgeWords::genericParkedSegment().match(segment).hasMatch()) {
            *sign = QStringLiteral("title or heading: ") + segment;
            return whenSmall(page, GenericParkedTextLimit, GenericParkedLinkLimit);
        }
    }
    if (titleIsJustTheDomain(page)) {
        for (const QString& src : scan.resources) {
            const QUrl url = page.pageUrl.resolved(QUrl(src, QUrl::TolerantMode));
            if (PageJudgeWords::isParkingResource(url)) {
                *sign = QStringLiteral("nearly empty page loading ") + PageJudgeUrls::hostOf(url);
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

} // namespace PageJudgeRules
