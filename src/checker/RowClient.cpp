#include "checker/RowClient.h"

#include <QUrl>

#include <curl/curl.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>

namespace {

const char AcceptHeader[] = "Accept: text/javascript, text/html, application/xml, text/xml, */*";
const char UserAgent[] = "Mozilla/5.0 (Windows NT 6.3; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                         "Chrome/46.0.2490.86 Safari/537.36";
// RFC 1929 carries each of the two in a length byte.
constexpr int MaxSocksCredentialBytes = 255;

using Clock = std::chrono::steady_clock;

bool isHttpScheme(const QByteArray& url)
{
    const QByteArray lower = url.left(8).toLower();
    return lower.startsWith("http://") || lower.startsWith("https://");
}

bool hasExplicitPort(const QString& hostPort)
{
    qsizetype colon = -1;
    if (hostPort.startsWith(QLatin1Char('['))) {
        const qsizetype close = hostPort.indexOf(QLatin1Char(']'));
        if (close < 0 || close + 1 >= hostPort.size() || hostPort.at(close + 1) != QLatin1Char(':'))
            return false;
        colon = close + 1;
    } else {
        colon = hostPort.lastIndexOf(QLatin1Char(':'));
        if (colon < 0)
            return false;
    }
    const QStringView digits = QStringView(hostPort).mid(colon + 1);
    return !digits.isEmpty() &&
           std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Percent-encodes what a request line cannot carry as it stands: controls, blanks, non-ASCII
// and the few characters that browsers always escape. Existing escapes stay as they are.
QByteArray encodeForRequest(const QString& text)
{
    static const QByteArray always = QByteArrayLiteral("\"<>`");
    QByteArray out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(utf8.size());
    for (const char ch : utf8) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte <= 0x20 || byte >= 0x7F || always.contains(ch)) {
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

} // namespace

void initHttpClient()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

RowClient::RowClient(std::function<bool()> stillWanted)
    : m_stillWanted(std::move(stillWanted)), m_multi(curl_multi_init()), m_easy(curl_easy_init())
{
    if (!m_multi || !m_easy)
        return;
    m_headers = curl_slist_append(nullptr, AcceptHeader);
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
    curl_easy_setopt(h, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2 | CURL_SSLVERSION_MAX_TLSv1_2));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Trust what OpenSSL's own tools would trust when the environment names a CA file.
    if (!m_caFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, m_caFile.constData());
    curl_easy_setopt(h, CURLOPT_USERAGENT, UserAgent);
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

QByteArray RowClient::requestUrl(const QString& text)
{
    const qsizetype separator = text.indexOf(QLatin1String("://"));
    if (separator < 0)
        return {};
    const QString scheme = text.left(separator).toLower();
    QString rest = text.mid(separator + 3);
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        rest.truncate(hash);

    qsizetype authorityEnd = rest.size();
    for (const QChar delimiter : {u'/', u'?', u'\\'}) {
        const qsizetype at = rest.indexOf(delimiter);
        if (at >= 0)
            authorityEnd = std::min(authorityEnd, at);
    }
    const QString authority = rest.left(authorityEnd);
    const QString tail = rest.mid(authorityEnd);
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    QString userInfo = at >= 0 ? authority.left(at) : QString();
    const QString hostPort = authority.mid(at + 1);

    QByteArray outScheme;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        outScheme = scheme.toLatin1();
    else if (hasExplicitPort(hostPort))
        outScheme = "http";
    else
        return {};

    // Credentials in the URL answer a 401 only with a password that is not blank.
    if (!userInfo.isEmpty()) {
        const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
        const QByteArray password =
            colon < 0 ? QByteArray() : QByteArray::fromPercentEncoding(userInfo.mid(colon + 1).toUtf8());
        if (password.trimmed().isEmpty())
            userInfo.clear();
    }

    QString host = hostPort;
    QString port;
    if (hasExplicitPort(hostPort)) {
        const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':'));
        host = hostPort.left(colon);
        port = hostPort.mid(colon);
    }

    QByteArray url = outScheme + "://";
    if (!userInfo.isEmpty())
        url += encodeForRequest(userInfo) + '@';
    url += encodeHost(host) + port.toLatin1() + encodeForRequest(tail);
    return url;
}

bool RowClient::get(const QString& url, const ProxySettings& proxy)
{
    m_error.clear();
    if (!m_easy || !m_multi)
        return fail(QStringLiteral("the HTTP client could not be made"));
    QByteArray target = requestUrl(url);
    if (target.isEmpty())
        return fail(QStringLiteral("not an http or https URL"));

    for (int redirects = 0;;) {
        if (!applyProxy(target, proxy))
            return false;
        curl_easy_setopt(m_easy, CURLOPT_URL, target.constData());
        const int code = perform();
        if (code != CURLE_OK)
            return fail(curlErrorText(code));

        long status = 0;
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200 && status < 300)
            return true;
        if (status >= 300 && status < 400 && status != 304) {
            char* location = nullptr;
            curl_easy_getinfo(m_easy, CURLINFO_REDIRECT_URL, &location);
            if (location) {
                // The redirect after the last one followed ends the chain as a success.
                if (++redirects > MaxRedirects)
                    return true;
                target = location;
                if (!isHttpScheme(target))
                    return fail(QStringLiteral("redirect to a scheme other than http or https"));
                continue;
            }
        }
        return fail(QStringLiteral("HTTP status %1").arg(status));
    }
}

bool RowClient::fail(const QString& why)
{
    m_error = why;
    return false;
}

bool RowClient::applyProxy(const QByteArray& url, const ProxySettings& proxy)
{
    CURL* h = m_easy;
    if (proxy.type == ProxySettings::Type::None) {
        curl_easy_setopt(h, CURLOPT_PROXY, "");
        return true;
    }
    if (proxy.host.isEmpty())
        return fail(QStringLiteral("the proxy host is blank"));
    if (proxy.port < 1 || proxy.port > 65535)
        return fail(QStringLiteral("proxy port %1 is out of range").arg(proxy.port));
    // A host field is a host, never a URL that would pick its own scheme, port or user.
    for (const QChar c : proxy.host) {
        if (c.unicode() <= 0x20 || QStringLiteral("/@?#\\").contains(c))
            return fail(QStringLiteral("the proxy host is not a host name"));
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

int RowClient::perform()
{
    m_curlError[0] = '\0';
    m_awaitingResponse = false;
    m_lastDown = 0;
    m_lastUp = 0;
    m_lastActivity = Clock::now();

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
        int waitMs = 1000;
        if (m_awaitingResponse) {
            const auto idle =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_lastActivity).count();
            if (idle >= ReadTimeoutMs) {
                result = CURLE_OPERATION_TIMEDOUT;
                std::snprintf(m_curlError, sizeof m_curlError, "no data for %d ms", ReadTimeoutMs);
                break;
            }
            waitMs = std::min<int>(waitMs, int(ReadTimeoutMs - idle));
        }
        curl_multi_poll(m_multi, nullptr, 0, waitMs, nullptr);
    }
    curl_multi_remove_handle(m_multi, m_easy);
    return result;
}

QString RowClient::curlErrorText(int code) const
{
    QString text = QString::fromUtf8(curl_easy_strerror(CURLcode(code)));
    if (m_curlError[0])
        text += QStringLiteral(": ") + QString::fromUtf8(m_curlError);
    return text;
}

size_t RowClient::onBody(char*, size_t size, size_t count, void* self)
{
    static_cast<RowClient*>(self)->m_lastActivity = Clock::now();
    return size * count;
}

size_t RowClient::onHeader(char*, size_t size, size_t count, void* self)
{
    static_cast<RowClient*>(self)->m_lastActivity = Clock::now();
    return size * count;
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
