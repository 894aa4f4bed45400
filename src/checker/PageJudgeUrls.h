#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// What the page judge reads from URLs: which site a URL belongs to, whether it is a home page or
// a deep link, and what the hops of a redirect chain say about the URL that was asked for.
namespace PageJudgeUrls {

// Empty unless the text is a URL with a host.
QUrl parseUrl(const QString& text);
QString hostOf(const QUrl& url);
// The host as a person names the site: "www." does not make another site.
QString siteOf(const QUrl& url);
// The names of the URL's domain as a page or a URL may write it: its ASCII form and, for an
// internationalized one, its Unicode form.
QStringList domainNames(const QUrl& url);

// A home page: "/", an index file or a language folder, with nothing in the query but tracking
// and language keys.
bool isHomePage(const QUrl& url);
// Anything but a home page.
bool isDeepLink(const QUrl& url);
// Login and single sign-on pages: the site is there, it wants the visitor to sign in first.
bool isLoginPage(const QUrl& url);
// Paths of a site's own outbound links ("/go/partner"), which may well point at a home page.
bool isOutboundPath(const QUrl& url);
bool isSearchPage(const QUrl& url);

// A sale or parking URL that names the original's domain.
bool namesDomain(const QUrl& hop, const QUrl& original);
// A redirect that keeps the way back to the original: "/login?next=/deep".
bool carriesOriginal(const QUrl& hop, const QUrl& original);

} // namespace PageJudgeUrls
