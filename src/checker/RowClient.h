#pragma once

#include "checker/AttemptOutcome.h"
#include "checker/PageJudge.h"
#include "checker/ProxySettings.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

typedef void CURL;
typedef void CURLM;
struct curl_slist;
class HostGate;

// Initialises libcurl for the whole process. Call once in main() before any thread starts.
void initHttpClient();

// The HTTP client of one probed row: one libcurl handle, used for the row's attempts so that its
// cookies carry over, and released with the object. Each get() is one attempt: an HTTP/1.1 GET
// with a browser's headers that follows redirects itself and is decided by the final response's
// status line and headers and, for a web page that says it is there, by the beginning of the
// page (PageJudge). No other body is downloaded: the transfer stops once the headers are in, or
// once the page is judged, which also closes that connection, so an endless stream or a huge file
// costs a few kilobytes and a page at most PageJudge::MaxBodyBytes.
class RowClient
{
public:
    static constexpr int ConnectTimeoutMs = 5000;
    // From sending the request to the first byte of the response: a slow server is not a dead one.
    static constexpr int FirstByteTimeoutMs = 20000;
    // The longest wait for the next bytes of a response once it has begun, not a cap on the
    // whole transfer.
    static constexpr int ReadTimeoutMs = 5000;
    // Whatever the server does, an attempt ends within this time, redirects included. It counts
    // from the attempt's first request: a wait for a turn at a busy host is not part of it.
    static constexpr int AttemptLimitMs = 30000;
    // From a response's status line to the end of its headers. A server sends its headers in
    // one go; one that drips them is not waited for to the overall limit.
    static constexpr int HeaderLimitMs = 10000;
    static constexpr int MaxRedirects = 14;
    // A Retry-After longer than this is not waited for.
    static constexpr int MaxRetryAfterMs = 30000;
    // Small, so that what the system takes in beyond what is read stays small too.
    static constexpr int ReceiveBufferBytes = 32 * 1024;

    // stillWanted is asked while a request waits; once it returns false the request is dropped.
    // With a gate, every request waits for its turn at the host it goes to.
    explicit RowClient(std::function<bool()> stillWanted = {}, HostGate* gate = nullptr);
    ~RowClient();
    RowClient(const RowClient&) = delete;
    RowClient& operator=(const RowClient&) = delete;

    // True when the URL answers with a final 2xx and the page is the one asked for.
    bool get(const QString& url, const ProxySettings& proxy);
    // What the last get() found out.
    const AttemptOutcome& outcome() const { return m_outcome; }
    QString lastError() const { return m_outcome.success ? QString() : m_outcome.text(); }

    // Interrupts a waiting request so that stillWanted is asked at once. Any thread.
    void wake();

    // Shortens the overall limit of an attempt, for tests.
    void setAttemptLimitMs(int ms) { m_attemptLimitMs = ms; }
    void setHeaderLimitMs(int ms) { m_headerLimitMs = ms; }
    // Bytes that came in over the connections that the last get() closed, as the system's TCP
    // stack counted them, for measurements.
    qint64 bytesReceived() const { return m_socketBytes; }
    // Bytes of the body that the last get() read, after decoding.
    qint64 bodyBytesRead() const { return m_bodyBytes; }

private:
    using Clock = std::chrono::steady_clock;

    // The easy handle's setup and the proxy of an attempt: RowClientSetup.cpp.
    bool applyProxy(const QByteArray& url, const ProxySettings& proxy);

    // The transfer and its callbacks: RowClientTransfer.cpp.
    int perform(Clock::time_point deadline);

    static int onSocketOpen(void* self, int fd, int purpose);
    static int onSocketClose(void* self, int fd);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static int onProgress(void* self, long long dltotal, long long dlnow, long long ultotal, long long ulnow);
    static int onRequestReady(void* self, char*, char*, int, int);
    // The final response's headers are in: whether its body is to be read.
    bool wantsBody();
    // Asks the judge about what came of the body so far; true once it has decided.
    bool judgePage(bool complete);

    // What the attempt came to: RowClientOutcome.cpp.
    bool fail(AttemptOutcome::Error error, const QString& detail = {});
    // source: one of the program's own texts, in the AttemptOutcome context.
    bool fail(AttemptOutcome::Error error, const char* source, const QString& arg = {});
    void classifyFailure(int code, const ProxySettings& proxy);
    // True when the failure was met on the way through the proxy, and is classified.
    bool classifyProxyFailure(int code, qint64 connectedUs, const QString& words);
    void classifyConnectionFailure(int code, qint64 connectedUs, const QString& words);
    void applyPageVerdict();

    std::function<bool()> m_stillWanted;
    HostGate* m_gate = nullptr;
    CURLM* m_multi = nullptr;
    CURL* m_easy = nullptr;
    curl_slist* m_headers = nullptr;
    char m_curlError[256] = {};
    QByteArray m_caFile;
    AttemptOutcome m_outcome;
    int m_attemptLimitMs = AttemptLimitMs;
    int m_headerLimitMs = HeaderLimitMs;
    qint64 m_socketBytes = 0;
    qint64 m_bodyBytes = 0;
    bool m_limitReached = false;
    bool m_headersTooSlow = false;

    // The response being received, filled in by the header callback.
    int m_status = 0;
    QByteArray m_reason;
    QByteArray m_location;
    QByteArray m_retryAfter;
    QByteArray m_contentType;
    qint64 m_contentLength = -1;
    bool m_encoded = false;
    bool m_proxyChallenge = false;
    bool m_headersDone = false;
    Clock::time_point m_statusLineAt;

    // The page of a final 2xx response: what the judge is shown and what it said.
    PageEvidence m_page;
    PageVerdict m_redirectVerdict;
    PageVerdict m_bodyVerdict;
    bool m_readingBody = false;
    bool m_pageDecided = false;

    // Read-time-out bookkeeping, touched by the transfer's callbacks on the calling thread.
    Clock::time_point m_lastActivity;
    bool m_awaitingResponse = false;
    long long m_lastDown = 0;
    long long m_lastUp = 0;
};
