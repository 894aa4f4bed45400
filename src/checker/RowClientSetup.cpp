// The row client's libcurl handle as a browser's: its options and headers, set once, and the
// proxy of each attempt.

#include "checker/RowClient.h"

#include <QUrl>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>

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
