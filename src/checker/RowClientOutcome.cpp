// What an attempt came to: a failure in the words the user reads, or the judge's word on a page.

#include "checker/RowClient.h"

#include <curl/curl.h>

#include <cerrno>

namespace {

// The certificate's problem in words, from OpenSSL's verify result; null when it has none.
const char* certificateProblem(long verifyResult)
{
    // A result not listed here, 0 included, gives null, and the caller then falls back on
    // libcurl's own words.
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

// Returns false so that a caller can end with "return fail(...)". Source and argument are emptied
// so that neither outlives the text it belonged to. The status stays as it was, which is why get()
// zeroes it before it fails on a response it did receive.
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
    // The plain overload empties source and argument, so both are set after it.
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
    // The two flags come before the code: perform() gives CURLE_OPERATION_TIMEDOUT for its own
    // limits, and libcurl gives the same code for a connection that took too long.
    if (m_limitReached) {
        fail(Error::TotalTimeout);
        return;
    }
    if (m_headersTooSlow) {
        fail(Error::SlowHeaders);
        return;
    }
    // Comes from perform()'s loop or from onProgress(), in both cases because stillWanted returned
    // false.
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        fail(Error::Cancelled);
        return;
    }
    // Only a time-out after onRequestReady() belongs here; an earlier one is still about
    // connecting and falls through. Silence for 20000 ms with m_status at 0 is NoResponse, while a
    // 200 status line followed by 5000 ms of silence is ReadTimeout.
    if (code == CURLE_OPERATION_TIMEDOUT && m_awaitingResponse) {
        fail(m_status > 0 ? Error::ReadTimeout : Error::NoResponse);
        return;
    }
    // An interim response counts too: a 100 followed by a closed connection ends here, as only a
    // final response sets m_headersDone.
    if (m_status > 0) {
        fail(Error::HeadersCutOff);
        return;
    }
    curl_off_t connectedUs = 0;
    curl_easy_getinfo(m_easy, CURLINFO_CONNECT_TIME_T, &connectedUs);
    // The proxy is asked first because libcurl's connect time and codes then concern the proxy's
    // connection. False hands the failure on, such as a bad site certificate met behind a working
    // tunnel.
    if (proxy.type != ProxySettings::Type::None && classifyProxyFailure(code, connectedUs, words))
        return;
    classifyConnectionFailure(code, connectedUs, words);
}

bool RowClient::classifyProxyFailure(int code, qint64 connectedUs, const QString& words)
{
    using Error = AttemptOutcome::Error;
    if (code == CURLE_COULDNT_RESOLVE_PROXY) {
        fail(Error::Proxy, QT_TRANSLATE_NOOP("AttemptOutcome", "找不到代理服务器"));
        return true;
    }
    // Without a connect time the proxy itself was not reached. A time-out after that point is left
    // to classifyConnectionFailure().
    if (connectedUs == 0 && (code == CURLE_COULDNT_CONNECT || code == CURLE_OPERATION_TIMEDOUT)) {
        fail(Error::Proxy, code == CURLE_COULDNT_CONNECT
                               ? QT_TRANSLATE_NOOP("AttemptOutcome", "无法连接代理服务器")
                               : QT_TRANSLATE_NOOP("AttemptOutcome", "连接代理服务器超时"));
        return true;
    }
    // The setup keeps CONNECT's answer from the header callback, so m_status does not show it. The
    // code is 0 when no CONNECT was answered, as with a plain http target.
    long connectCode = 0;
    curl_easy_getinfo(m_easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    if (connectCode == 401 || connectCode == 403 || connectCode == 405 || connectCode == 407) {
        fail(Error::Proxy, QT_TRANSLATE_NOOP("AttemptOutcome", "代理服务器拒绝转发（HTTP %1）"),
             QString::number(connectCode));
        return true;
    }
    if (code == CURLE_PROXY) {
        long socks = CURLPX_OK;
        curl_easy_getinfo(m_easy, CURLINFO_PROXY_ERROR, &socks);
        // Some SOCKS replies speak of the target rather than the proxy; they get the same errors
        // as a direct connection would.
        switch (socks) {
        case CURLPX_RESOLVE_HOST:
            fail(Error::NameNotFound);
            return true;
        case CURLPX_REPLY_CONNECTION_REFUSED:
            fail(Error::Refused);
            return true;
        case CURLPX_REPLY_TTL_EXPIRED:
            fail(Error::ConnectTimeout);
            return true;
        case CURLPX_REPLY_HOST_UNREACHABLE:
        case CURLPX_REPLY_NETWORK_UNREACHABLE:
        case CURLPX_REPLY_GENERAL_SERVER_FAILURE:
            fail(Error::ConnectionLost, words);
            return true;
        case CURLPX_USER_REJECTED:
        case CURLPX_NO_AUTH:
        case CURLPX_REQUEST_FAILED:
            fail(Error::Proxy, QT_TRANSLATE_NOOP("AttemptOutcome", "代理服务器拒绝了用户名或认证方式"));
            return true;
        default:
            fail(Error::Proxy, QT_TRANSLATE_NOOP("AttemptOutcome", "与代理服务器握手失败"));
            return true;
        }
    }
    return false;
}

void RowClient::classifyConnectionFailure(int code, qint64 connectedUs, const QString& words)
{
    using Error = AttemptOutcome::Error;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        fail(Error::NameNotFound);
        return;
    case CURLE_COULDNT_CONNECT: {
        long osError = 0;
        curl_easy_getinfo(m_easy, CURLINFO_OS_ERRNO, &osError);
        // Other system errors, such as an unreachable network, share this libcurl code and keep
        // its words.
        if (osError == ECONNREFUSED)
            fail(Error::Refused);
        else
            fail(Error::ConnectionLost, words);
        return;
    }
    case CURLE_OPERATION_TIMEDOUT:
        // TCP was up but the request was not yet ready to go.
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
        // A name mismatch can leave the verify result without a problem, so it is recognised by
        // libcurl's message and given the text of result 62.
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

void RowClient::applyPageVerdict()
{
    using Kind = PageVerdict::Kind;
    using Page = AttemptOutcome::Page;
    // A parking redirect was judged without a body; a page that says what it is outweighs
    // where the redirects went.
    const bool bodySpoke = m_bodyVerdict.kind != Kind::Alive && m_bodyVerdict.kind != Kind::NeedMoreBody;
    // With DeepLinkToHome from the redirects, a body judged SoftNotFound wins, but an Alive body
    // leaves DeepLinkToHome standing.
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
        // Without an address in the verdict, the one get() noted at the last redirect stays.
        if (!verdict.finalUrl.isEmpty())
            m_outcome.finalUrl = verdict.finalUrl;
        break;
    case Kind::Alive:
    case Kind::NeedMoreBody:
        m_outcome.page = Page::Plain;
        break;
    }
    // get() returns this value and considers movedTo only when it is true.
    m_outcome.success = m_outcome.page == Page::Plain;
}
