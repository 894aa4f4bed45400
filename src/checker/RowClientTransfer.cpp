// One request on the row's handle: the loop that drives it and holds its time limits, and the
// callbacks through which libcurl hands over the response's headers and the page's first bytes.

#include "checker/RowClient.h"

#include <curl/curl.h>

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>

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
