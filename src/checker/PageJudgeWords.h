#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

// What the page judge knows of the world: the parking and sale services, the link shorteners,
// the words of URLs, and the phrases in many languages with which pages say that they are gone
// or for sale. The rules that use them live with the judge; this is only the vocabulary, to be
// extended without reading the rules.
namespace PageJudgeWords {

// Scripts and frames that only the landing pages of parking services load.
bool isParkingResource(const QUrl& url);
// A parking service, a domain marketplace, or a registrar's sale or expiry page.
bool isForSaleService(const QUrl& url);
// A link shortener (lower-case host): its links point anywhere, home pages included.
bool isShortener(const QString& host);

// A path segment of a site's language folder ("en", "zh-cn") and of its index page.
const QRegularExpression& languageSegment();
const QRegularExpression& indexSegment();
// A query key (lower case) that only says where the visitor came from or which language to show.
bool isTrackingKey(const QString& key);
// The first host label and the path segments of login and single sign-on pages.
const QStringList& loginHostLabels();
const QRegularExpression& loginPathSegment();
// First path segments (lower case) of a site's own outbound links ("/go/partner").
const QStringList& outboundPathSegments();
// The path and the query keys of a search page.
const QRegularExpression& searchPath();
const QStringList& searchQueryKeys();

// A whole normalized text that says the page does not exist.
const QRegularExpression& notFoundMessage();
// Words around a message that say nothing of their own ("oops", "error", "抱歉"), as
// alternatives for an expression.
const QString& fillerWords();

// A stated parking or sale phrase, matched at the start of a title part.
const QRegularExpression& strongParkedPhrase();
// The page's own domain, replaced by U+E000, said to be for sale or parked.
const QRegularExpression& ownDomainForSale();
// A whole title part that says "domain for sale" without naming a domain.
const QRegularExpression& genericParkedSegment();
// What a parking lander's title says besides the domain: "Welcome to", "... Resources and
// Information."
const QRegularExpression& landerTitleFormula();

} // namespace PageJudgeWords
