// The rule on "page not found" pages served as a success.

#include "checker/PageJudgeRules.h"

#include "checker/PageJudgeUrls.h"
#include "checker/PageJudgeWords.h"

#include <QRegularExpression>

#include <initializer_list>

namespace PageJudgeRules {

using PageJudgeText::Heading;
using PageJudgeText::LeadingProseBlocks;
using PageJudgeText::normalized;
using PageJudgeText::PageScan;
using PageJudgeText::segmentsOf;

namespace {

enum class Message
{
    None,
    Words,   // says that the page does not exist
    CodeOnly // nothing but "404", "Error 404"
};

Message messageOf(const QString& segment)
{
    static const QRegularExpression leading(
        QStringLiteral("^(?:[\\s\\p{P}\\p{S}]+|(?:%1)(?![\\p{Ll}\\p{Lu}]))")
            .arg(PageJudgeWords::fillerWords()),
        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression trailing(
        QStringLiteral("(?:[\\s\\p{P}\\p{S}]+|(?<![\\p{Ll}\\p{Lu}])(?:%1))$")
            .arg(PageJudgeWords::fillerWords()),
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
    return PageJudgeWords::notFoundMessage().match(s).hasMatch() ? Message::Words : Message::None;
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

// Text outside links beyond which a page is a real page whatever its title says.
constexpr int NotFoundTextLimit = 3000;

} // namespace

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
    const bool searchInstead = page.redirected && PageJudgeUrls::isSearchPage(page.pageUrl);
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

} // namespace PageJudgeRules
