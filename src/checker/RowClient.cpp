// An attempt from the first request to the final response, redirects followed here. The handle's
// setup is in RowClientSetup.cpp, the transfer and its callbacks in RowClientTransfer.cpp, and
// what an attempt came to in RowClientOutcome.cpp.

#include "checker/RowClient.h"

#include "checker/HostGate.h"
#include "checker/PageJudgeUrls.h"
#include "checker/WebUrl.h"

#include <QDateTime>
#include <QLocale>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>

namespace {

// A permanent redirect to a sign-in page, to a search or to a page that carries the old address
// back ("/login?next=/deep") is no new home of the page: the bookmark keeps its address.
bool worthMovingTo(const QString& requested, const QString& final)
{
    using namespace PageJudgeUrls;
    const QUrl from = parseUrl(requested);
    const QUrl to = parseUrl(final);
    if (isLoginPage(to) && !isLoginPage(from))
        return false;
    if (isSearchPage(to) && !isSearchPage(from))
        return false;
    return !carriesOriginal(to, from);
}

} // namespace

namespace {

// The wire form of a URL cell, or of a redirect's target resolved against the URL that sent it.
// Credentials in the URL answer a 401 only with a password that is not blank.
QByteArray requestTarget(const WebUrl& url)
{
    const QByteArray& userInfo = url.userInfo();
    const qsizetype colon = userInfo.indexOf(':');
    const QByteArray password =
        colon < 0 ? QByteArray() : QByteArray::fromPercentEncoding(userInfo.mid(colon + 1));
    return url.href(!password.trimmed().isEmpty());
}

WebUrl resolveLocation(const QByteArray& base, const QByteArray& location)
{
    const QString text = QString::fromUtf8(location);
    const WebUrl absolute = WebUrl::parse(text);
    if (absolute.kind() != WebUrl::Kind::Invalid)
        return absolute;
    QString relative = text.trimmed();
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QUrl resolved = QUrl::fromEncoded(base).resolved(QUrl(relative));
    return WebUrl::parse(QString::fromUtf8(resolved.toEncoded()));
}

// Delta seconds or an HTTP date; -1 when absent, unreadable or too far off.
int retryAfterMs(const QByteArray& value, int maxMs)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return -1;
    qint64 ms = -1;
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok);
    if (ok) {
        ms = seconds >= 0 ? seconds * 1000 : -1;
    } else {
        QDateTime when = QLocale::c().toDateTime(QString::fromLatin1(text),
                                                 QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
        if (when.isValid()) {
            when.setTimeSpec(Qt::UTC);
            ms = std::max<qint64>(0, QDateTime::currentDateTimeUtc().msecsTo(when));
        }
    }
    return ms >= 0 && ms <= maxMs ? int(ms) : -1;
}

} // namespace

void RowClient::wake()
{
    if (m_multi)
        curl_multi_wakeup(m_multi);
}

bool RowClient::get(const QString& text, const ProxySettings& proxy)
{
    using Error = AttemptOutcome::Error;
    m_outcome = AttemptOutcome();
    m_socketBytes = 0;
    m_bodyBytes = 0;
    if (proxy.type != ProxySettings::Type::None)
        m_outcome.proxy = proxy.host + QLatin1Char(':') + QString::number(proxy.port);
    if (!m_easy || !m_multi)
        return fail(Error::ConnectionLost, QT_TRANSLATE_NOOP("AttemptOutcome", "无法创建 HTTP 客户端"));
    WebUrl url = WebUrl::parse(text);
    if (!url.isWeb())
        return fail(Error::InvalidUrl);
    QByteArray target = requestTarget(url);
    m_page = PageEvidence();
    m_page.requestedUrl = QString::fromUtf8(target);
    // The clock runs while requests are out, not while they wait for their turn at a busy host:
    // no link is judged on a request that was never sent.
    auto deadline = Clock::now() + std::chrono::milliseconds(m_attemptLimitMs);
    // Only a chain of permanent redirects says that the page has a new address; a temporary one
    // anywhere on the way may send the next request elsewhere.
    bool permanentOnly = true;

    for (;;) {
        if (!applyProxy(target, proxy))
            return false;
        curl_easy_setopt(m_easy, CURLOPT_URL, target.constData());
        if (m_gate) {
            const Clock::time_point queued = Clock::now();
            if (!m_gate->enter(url.host(), [this] { return !m_stillWanted || m_stillWanted(); }))
                return fail(Error::Cancelled);
            deadline += Clock::now() - queued;
        }
        const int code = perform(deadline);
        if (m_gate)
            m_gate->leave(url.host());
        if (!m_headersDone) {
            classifyFailure(code, proxy);
            return false;
        }

        m_outcome.status = m_status;
        m_outcome.reason = QString::fromLatin1(m_reason);
        if (m_status >= 200 && m_status < 300) {
            if (m_readingBody && !m_pageDecided)
                judgePage(code == CURLE_OK);
            applyPageVerdict();
            if (m_outcome.success && m_outcome.redirects > 0 && permanentOnly &&
                m_outcome.finalUrl != m_page.requestedUrl &&
                worthMovingTo(m_page.requestedUrl, m_outcome.finalUrl))
                m_outcome.movedTo = m_outcome.finalUrl;
            return m_outcome.success;
        }
        if (m_status >= 300 && m_status < 400 && m_status != 304 && !m_location.isEmpty()) {
            // A loop or an endless chain: a browser gives up with an error, and so does this.
            if (++m_outcome.redirects > MaxRedirects) {
                m_outcome.status = 0;
                return fail(Error::TooManyRedirects);
            }
            permanentOnly = permanentOnly && (m_status == 301 || m_status == 308);
            url = resolveLocation(target, m_location);
            if (!url.isWeb()) {
                m_outcome.status = 0;
                return fail(Error::BadRedirect, QString::fromUtf8(m_location));
            }
            target = requestTarget(url);
            m_outcome.finalUrl = QString::fromUtf8(target);
            m_page.redirects << m_outcome.finalUrl;
            continue;
        }
        // Some proxies turn down credentials with a 401 that carries their own challenge.
        if (proxy.type == ProxySettings::Type::Http &&
            (m_status == 407 || (m_status == 401 && m_proxyChallenge))) {
            m_outcome.status = 0;
            return fail(Error::Proxy, QT_TRANSLATE_NOOP("AttemptOutcome", "代理服务器要求身份验证"));
        }
        if (m_status == 429 || m_status == 503)
            m_outcome.retryAfterMs = retryAfterMs(m_retryAfter, MaxRetryAfterMs);
        return false;
    }
}
