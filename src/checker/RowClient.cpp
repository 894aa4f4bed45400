#include "checker/RowClient.h"

#include "checker/HostGate.h"
#include "checker/WebUrl.h"

#include <QDateTime>
#include <QLocale>
#include <QUrl>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>

namespace {

// What a current desktop Chrome sends when it opens a page: some sites turn away browsers they do
// not know, and a bot wall looks at more than the User-Agent.
const char UserAgent[] = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                         "Chrome/143.0.0.0 Safari/537.36";
const char* const NavigationHeaders[] = {
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,image/apng,*/*;"
    "q=0.8,application/signed-exchange;v=b3;q=0.7",
    "Accept-Language: zh-CN,zh;q=0.9,en;q=0.8",
    "Upgrade-Insecure-Requests: 1",
    "Sec-Fetch-Site: none",
    "Sec-Fetch-Mode: navigate",
    "Sec-Fetch-User: ?1",
    "Sec-Fetch-Dest: document",
};

// Chrome's Accept-Encoding, less what this libcurl cannot decode: what is offered must be read.
QByteArray acceptEncoding()
{
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    QByteArray out = "gzip, deflate";
    if (info->features & CURL_VERSION_BROTLI)
        out += ", br";
    if (info->features & CURL_VERSION_ZSTD)
        out += ", zstd";
    return out;
}

// RFC 1929 carries each of the two in a length byte.
constexpr int MaxSocksCredentialBytes = 255;

using Clock = std::chrono::steady_clock;

// Percent-encodes what a host field cannot carry as it stands.
QByteArray encodeForRequest(const QString& text)
{
    QByteArray out;
    for (const char ch : text.toUtf8()) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte <= 0x20 || byte >= 0x7F) {
            out += '%';
            out += QByteArray::number(byte, 16).toUpper().rightJustified(2, '0');
        } else {
            out += ch;
        }
    }
    return out;
}

QByteArray encodeHost(const QString& host)
{
    const bool ascii = std::all_of(host.begin(), host.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return encodeForRequest(host);
    const QByteArray ace = QUrl::toAce(host);
    return ace.isEmpty() ? encodeForRequest(host) : ace;
}

// The target named by an address rather than a name; a SOCKS5 proxy is then given the address.
bool hostIsAddress(const QByteArray& url)
{
    CURLU* parsed = curl_url();
    bool address = false;
    char* host = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.constData(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        in_addr v4;
        address = host[0] == '[' || inet_pton(AF_INET, host, &v4) == 1;
    }
    curl_free(host);
    curl_url_cleanup(parsed);
    return address;
}

QByteArray socksCredential(const QString& text)
{
    return text.toUtf8().left(MaxSocksCredentialBytes);
}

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

// The certificate's problem in words, from OpenSSL's verify result; null when it has none.
const char* certificateProblem(long verifyResult)
{
    switch (verifyResult) {
    case 9:
        return QT_TRANSLATE_NOOP("AttemptOutcome", "证书尚未生效");
    case 10:
        return QT_TRANSLATE_NOOP("AttemptOutcome", "证书已过期");
    case 18:
    case 19:
        return QT_TRANSLATE_NOOP("AttemptOutcome", "证书是自签名的，不受信任");
    case 2:
    case 20:
    case 21:
        return QT_TRANSLATE_NOOP("AttemptOutcome", "证书的签发者不受信任");
    case 62:
        return QT_TRANSLATE_NOOP("AttemptOutcome", "证书与域名不符");
    default:
        return nullptr;
    }
}

} // namespace

void initHttpClient()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

RowClient::RowClient(std::function<bool()> stillWanted, HostGate* gate)
    : m_stillWanted(std::move(stillWanted)), m_gate(gate), m_multi(curl_multi_init()),
      m_easy(curl_easy_init())
{
    if (!m_multi || !m_easy)
        return;
    for (const char* header : NavigationHeaders)
        m_headers = curl_slist_append(m_headers, header);
    m_caFile = qgetenv("SSL_CERT_FILE");

    CURL* h = m_easy;
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_curlError);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &RowClient::onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &RowClient::onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &RowClient::onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, &RowClient::onSocketOpen);
    curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, this);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &RowClient::onSocketClose);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, this);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &RowClient::onRequestReady);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, this);
    // An empty cookie file turns the cookie engine on without reading anything: cookies live
    // in this handle and die with it.
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed by get() itself, which counts them and vets their targets.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(ConnectTimeoutMs));
    curl_easy_setopt(h, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2 | CURL_SSLVERSION_MAX_DEFAULT));
    // The proxy's own answer to CONNECT is not the site's response.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Trust what OpenSSL's own tools would trust when the environment names a CA file.
    if (!m_caFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, m_caFile.constData());
    curl_easy_setopt(h, CURLOPT_USERAGENT, UserAgent);
    static const QByteArray encodings = acceptEncoding();
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, encodings.constData());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, m_headers);
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
    // Proxies come from the window alone, never from http_proxy or no_proxy in the environment.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");
    // Dropping a request that is still resolving must not wait for the resolver.
    curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
}

RowClient::~RowClient()
{
    if (m_easy)
        curl_easy_cleanup(m_easy);
    // Closes the connections that the row kept open.
    if (m_multi)
        curl_multi_cleanup(m_multi);
    curl_slist_free_all(m_headers);
}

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
            return m_outcome.success;
        }
        if (m_status >= 300 && m_status < 400 && m_status != 304 && !m_location.isEmpty()) {
            // A loop or an endless chain: a browser gives up with an error, and so does this.
            if (++m_outcome.redirects > MaxRedirects) {
                m_outcome.status = 0;
                return fail(Error::TooManyRedirects);
            }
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

bool RowClient::wantsBody()
{
    m_page.status = m_status;
    m_page.contentType = m_contentType;
    m_page.body.clear();
    m_page.bodyComplete = false;
    m_bodyVerdict = PageVerdict();
    m_redirectVerdict = PageVerdict();
    m_pageDecided = false;
    if (m_status < 200 || m_status >= 300)
        return false;
    if (!m_page.redirects.isEmpty())
        m_redirectVerdict = PageJudge::judgeRedirects(m_page);
    // A redirect to a parking service says all there is to say.
    if (m_redirectVerdict.kind == PageVerdict::Kind::Parked)
        return false;
    return PageJudge::wantsBody(m_status, m_contentType);
}

bool RowClient::judgePage(bool complete)
{
    m_page.bodyComplete = complete;
    m_bodyVerdict = PageJudge::judge(m_page);
    if (m_bodyVerdict.kind != PageVerdict::Kind::NeedMoreBody)
        return m_pageDecided = true;
    // All there is, or all that is read: what the status said stands.
    if (complete || m_page.body.size() >= PageJudge::MaxBodyBytes) {
        m_bodyVerdict = PageVerdict();
        return m_pageDecided = true;
    }
    return false;
}

void RowClient::applyPageVerdict()
{
    using Kind = PageVerdict::Kind;
    using Page = AttemptOutcome::Page;
    // A parking redirect was judged without a body; a page that says what it is outweighs
    // where the redirects went.
    const bool bodySpoke = m_bodyVerdict.kind != Kind::Alive && m_bodyVerdict.kind != Kind::NeedMoreBody;
    const PageVerdict& verdict =
        m_redirectVerdict.kind != Kind::Parked && bodySpoke ? m_bodyVerdict : m_redirectVerdict;
    switch (verdict.kind) {
    case Kind::Parked:
        m_outcome.page = Page::Parked;
        break;
    case Kind::SoftNotFound:
        m_outcome.page = Page::SoftNotFound;
        break;
    case Kind::DeepLinkToHome:
        m_outcome.page = Page::DeepLinkToHome;
        if (!verdict.finalUrl.isEmpty())
            m_outcome.finalUrl = verdict.finalUrl;
        break;
    case Kind::Alive:
    case Kind::NeedMoreBody:
        m_outcome.page = Page::Plain;
        break;
    }
    m_outcome.success = m_outcome.page == Page::Plain;
}

bool RowClient::fail(AttemptOutcome::Error error, const QString& detail)
{
    m_outcome.success = false;
    m_outcome.error = error;
    m_outcome.detail = detail;
    m_outcome.detailSource = nullptr;
    m_outcome.detailArg.clear();
    return false;
}

bool RowClient::fail(AttemptOutcome::Error error, const char* source, const QString& arg)
{
    fail(error, AttemptOutcome::fillIn(QString::fromUtf8(source), arg));
    m_outcome.detailSource = source;
    m_outcome.detailArg = arg;
    return false;
}

void RowClient::classifyFailure(int code, const ProxySettings& proxy)
{
    using Error = AttemptOutcome::Error;
    const QString words =
        QString::fromUtf8(m_curlError[0] ? m_curlError : curl_easy_strerror(CURLcode(code)));
    if (m_limitReached) {
        fail(Error::TotalTimeout);
        return;
    }
    if (m_headersTooSlow) {
        fail(Error::SlowHeaders);
        return;
    }
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        fail(Error::Cancelled);
        return;
    }
    if (code == CURLE_OPERATION_TIMEDOUT && m_awaitingResponse) {
        fail(m_status > 0 ? Error::ReadTimeout : Error::NoResponse);
        return;
    }
    if (m_status > 0) {
        fail(Error::HeadersCutOff);
        return;
    }
    curl_off_t connectedUs = 0;
    curl_easy_getinfo(m_easy, CURLINFO_CONNECT_TIME_T, &connectedUs);
    if (proxy.type != ProxySettings::Type::None) {
        if (code == CURLE_COULDNT_RESOLVE_PROXY) {
            fail(Error::Proxy, QT_TRANSLATE_NOOP("AttemptOutcome", "找不到代理服务器"));
            return;
        }
        if (connectedUs == 0 && (code == CURLE_COULDNT_CONNECT || code == CURLE_OPERATION_TIMEDOUT)) {
            fail(Error::Proxy, code == CURLE_COULDNT_CONNECT
                                   ? QT_TRANSLATE_NOOP("AttemptOutcome", "无法连接代理服务器")
                                   : QT_TRANSLATE_NOOP("AttemptOutcome", "连接代理服务器超时"));
            return;
        }
        long connectCode = 0;
        curl_easy_getinfo(m_easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
        if (connectCode == 401 || connectCode == 403 || connectCode == 405 || connectCode == 407) {
            fail(Error::Proxy, QT_TRANSLATE_NOOP("AttemptOutcome", "代理服务器拒绝转发（HTTP %1）"),
                 QString::number(connectCode));
            return;
        }
        if (code == CURLE_PROXY) {
            long socks = CURLPX_OK;
            curl_easy_getinfo(m_easy, CURLINFO_PROXY_ERROR, &socks);
            switch (socks) {
            case CURLPX_RESOLVE_HOST:
                fail(Error::NameNotFound);
                return;
            case CURLPX_REPLY_CONNECTION_REFUSED:
                fail(Error::Refused);
                return;
            case CURLPX_REPLY_TTL_EXPIRED:
                fail(Error::ConnectTimeout);
                return;
            case CURLPX_REPLY_HOST_UNREACHABLE:
            case CURLPX_REPLY_NETWORK_UNREACHABLE:
            case CURLPX_REPLY_GENERAL_SERVER_FAILURE:
                fail(Error::ConnectionLost, words);
                return;
            case CURLPX_USER_REJECTED:
            case CURLPX_NO_AUTH:
            case CURLPX_REQUEST_FAILED:
                fail(Error::Proxy, QT_TRANSLATE_NOOP("AttemptOutcome", "代理服务器拒绝了用户名或认证方式"));
                return;
            default:
                fail(Error::Proxy, QT_TRANSLATE_NOOP("AttemptOutcome", "与代理服务器握手失败"));
                return;
            }
        }
    }
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        fail(Error::NameNotFound);
        return;
    case CURLE_COULDNT_CONNECT: {
        long osError = 0;
        curl_easy_getinfo(m_easy, CURLINFO_OS_ERRNO, &osError);
        if (osError == ECONNREFUSED)
            fail(Error::Refused);
        else
            fail(Error::ConnectionLost, words);
        return;
    }
    case CURLE_OPERATION_TIMEDOUT:
        if (connectedUs > 0)
            fail(Error::ConnectTimeout, QT_TRANSLATE_NOOP("AttemptOutcome", "TLS 握手未完成"));
        else
            fail(Error::ConnectTimeout);
        return;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CACERT_BADFILE: {
        long verify = 0;
        curl_easy_getinfo(m_easy, CURLINFO_SSL_VERIFYRESULT, &verify);
        const char* problem = certificateProblem(verify);
        if (!problem && code == CURLE_PEER_FAILED_VERIFICATION && words.contains(QLatin1String("host name")))
            problem = certificateProblem(62);
        if (problem)
            fail(Error::Tls, problem);
        else
            fail(Error::Tls, words);
        return;
    }
    case CURLE_GOT_NOTHING:
        fail(Error::ConnectionLost, QT_TRANSLATE_NOOP("AttemptOutcome", "服务器没有返回任何数据"));
        return;
    default:
        fail(Error::ConnectionLost, words);
        return;
    }
}

bool RowClient::applyProxy(const QByteArray& url, const ProxySettings& proxy)
{
    CURL* h = m_easy;
    if (proxy.type == ProxySettings::Type::None) {
        curl_easy_setopt(h, CURLOPT_PROXY, "");
        return true;
    }
    if (proxy.host.isEmpty())
        return fail(AttemptOutcome::Error::Proxy, QT_TRANSLATE_NOOP("AttemptOutcome", "代理服务器地址为空"));
    if (proxy.port < 1 || proxy.port > 65535)
        return fail(AttemptOutcome::Error::Proxy,
                    QT_TRANSLATE_NOOP("AttemptOutcome", "代理端口 %1 不在 1 到 65535 之间"),
                    QString::number(proxy.port));
    // A host field is a host, never a URL that would pick its own scheme, port or user.
    for (const QChar c : proxy.host) {
        if (c.unicode() <= 0x20 || QStringLiteral("/@?#\\").contains(c))
            return fail(AttemptOutcome::Error::Proxy,
                        QT_TRANSLATE_NOOP("AttemptOutcome", "代理服务器地址不是主机名"));
    }
    QByteArray host = encodeHost(proxy.host);
    if (host.contains(':') && !host.startsWith('['))
        host = '[' + host + ']';

    curl_easy_setopt(h, CURLOPT_PROXY, host.constData());
    curl_easy_setopt(h, CURLOPT_PROXYPORT, long(proxy.port));
    if (proxy.type == ProxySettings::Type::Http) {
        curl_easy_setopt(h, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
        if (proxy.useCredentials) {
            // A single Basic method makes libcurl send the credentials without a challenge.
            curl_easy_setopt(h, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, proxy.user.toUtf8().constData());
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, proxy.password.toUtf8().constData());
        } else {
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, nullptr);
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, nullptr);
        }
    } else {
        curl_easy_setopt(h, CURLOPT_PROXYTYPE,
                         long(hostIsAddress(url) ? CURLPROXY_SOCKS5 : CURLPROXY_SOCKS5_HOSTNAME));
        if (proxy.useCredentials) {
            curl_easy_setopt(h, CURLOPT_SOCKS5_AUTH, long(CURLAUTH_BASIC));
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, socksCredential(proxy.user).constData());
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, socksCredential(proxy.password).constData());
        } else {
            curl_easy_setopt(h, CURLOPT_SOCKS5_AUTH, long(CURLAUTH_NONE));
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, nullptr);
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, nullptr);
        }
    }
    return true;
}

int RowClient::perform(Clock::time_point deadline)
{
    m_curlError[0] = '\0';
    m_awaitingResponse = false;
    m_limitReached = false;
    m_headersTooSlow = false;
    m_lastDown = 0;
    m_lastUp = 0;
    m_lastActivity = Clock::now();
    m_status = 0;
    m_reason.clear();
    m_location.clear();
    m_retryAfter.clear();
    m_contentType.clear();
    m_contentLength = -1;
    m_encoded = false;
    m_proxyChallenge = false;
    m_headersDone = false;
    m_readingBody = false;
    m_pageDecided = false;

    if (curl_multi_add_handle(m_multi, m_easy) != CURLM_OK)
        return CURLE_FAILED_INIT;
    int result = -1;
    while (result < 0) {
        int running = 0;
        if (curl_multi_perform(m_multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == m_easy)
                result = message->data.result;
        }
        if (result >= 0)
            break;
        if (m_stillWanted && !m_stillWanted()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            m_limitReached = true;
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        waitMs = std::min<long long>(waitMs, 1000);
        if (m_status > 0 && !m_headersDone) {
            const auto inHeaders =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - m_statusLineAt).count();
            if (inHeaders >= m_headerLimitMs) {
                m_headersTooSlow = true;
                result = CURLE_OPERATION_TIMEDOUT;
                break;
            }
            waitMs = std::min<long long>(waitMs, m_headerLimitMs - inHeaders + 1);
        }
        if (m_awaitingResponse) {
            // The first byte of a response may take its time; after that the data must flow.
            const int limitMs = m_status > 0 ? ReadTimeoutMs : FirstByteTimeoutMs;
            const auto idle =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - m_lastActivity).count();
            if (idle >= limitMs) {
                result = CURLE_OPERATION_TIMEDOUT;
                break;
            }
            waitMs = std::min<long long>(waitMs, limitMs - idle);
        }
        curl_multi_poll(m_multi, nullptr, 0, int(waitMs), nullptr);
    }
    curl_multi_remove_handle(m_multi, m_easy);
    return result;
}

int RowClient::onSocketOpen(void*, int fd, int purpose)
{
    // At most the beginning of a page is ever read: a small window keeps a server from pushing
    // megabytes of a body into this host before the transfer is stopped.
    if (purpose == CURLSOCKTYPE_IPCXN) {
        const int size = ReceiveBufferBytes;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    return CURL_SOCKOPT_OK;
}

int RowClient::onSocketClose(void* self, int fd)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
        length >= offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        static_cast<RowClient*>(self)->m_socketBytes += qint64(info.tcpi_bytes_received);
    return ::close(fd);
}

size_t RowClient::onBody(char* data, size_t size, size_t count, void* self)
{
    auto* client = static_cast<RowClient*>(self);
    const size_t n = size * count;
    if (n == 0)
        return 0;
    // Only a page is ever read, and only until the judge has made up its mind.
    if (!client->m_readingBody || client->m_pageDecided)
        return CURL_WRITEFUNC_ERROR;
    client->m_lastActivity = Clock::now();
    QByteArray& body = client->m_page.body;
    const qsizetype take = std::min<qsizetype>(qsizetype(n), PageJudge::MaxBodyBytes - body.size());
    body.append(data, take);
    client->m_bodyBytes += take;
    // The whole body is in: the transfer ends by itself and keeps its connection.
    if (client->m_contentLength >= 0 && !client->m_encoded && body.size() >= client->m_contentLength)
        return n;
    return client->judgePage(false) ? CURL_WRITEFUNC_ERROR : n;
}

size_t RowClient::onHeader(char* data, size_t size, size_t count, void* self)
{
    auto* client = static_cast<RowClient*>(self);
    const size_t n = size * count;
    client->m_lastActivity = Clock::now();
    const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new response begins: an interim one or the final one.
        const qsizetype first = line.indexOf(' ');
        const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
        client->m_status = line.mid(first + 1, second < 0 ? -1 : second - first - 1).toInt();
        client->m_reason = second < 0 ? QByteArray() : line.mid(second + 1);
        client->m_location.clear();
        client->m_retryAfter.clear();
        client->m_contentType.clear();
        client->m_contentLength = -1;
        client->m_encoded = false;
        client->m_proxyChallenge = false;
        client->m_statusLineAt = client->m_lastActivity;
        return n;
    }
    if (line.isEmpty()) {
        if (client->m_status >= 100 && client->m_status < 200)
            return n;
        // The final response's headers are complete: stop here rather than download the body,
        // unless it is a page to look into.
        client->m_headersDone = true;
        client->m_readingBody = client->wantsBody();
        return client->m_readingBody ? n : 0;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon > 0) {
        const QByteArray name = line.left(colon).trimmed().toLower();
        if (name == "location")
            client->m_location = line.mid(colon + 1).trimmed();
        else if (name == "retry-after")
            client->m_retryAfter = line.mid(colon + 1).trimmed();
        else if (name == "proxy-authenticate")
            client->m_proxyChallenge = true;
        else if (name == "content-type")
            client->m_contentType = line.mid(colon + 1).trimmed();
        else if (name == "content-length") {
            bool ok = false;
            const qint64 length = line.mid(colon + 1).trimmed().toLongLong(&ok);
            client->m_contentLength = ok && length >= 0 ? length : -1;
        } else if (name == "content-encoding")
            client->m_encoded = line.mid(colon + 1).trimmed().toLower() != "identity";
    }
    return n;
}

int RowClient::onProgress(void* self, long long, long long dlnow, long long, long long ulnow)
{
    auto* client = static_cast<RowClient*>(self);
    if (dlnow != client->m_lastDown || ulnow != client->m_lastUp) {
        client->m_lastDown = dlnow;
        client->m_lastUp = ulnow;
        client->m_lastActivity = Clock::now();
    }
    return client->m_stillWanted && !client->m_stillWanted() ? 1 : 0;
}

int RowClient::onRequestReady(void* self, char*, char*, int, int)
{
    // From here on the connection is up and the read time-out applies.
    auto* client = static_cast<RowClient*>(self);
    client->m_awaitingResponse = true;
    client->m_lastActivity = Clock::now();
    return CURL_PREREQFUNC_OK;
}
