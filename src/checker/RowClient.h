#pragma once

#include "checker/ProxySettings.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

typedef void CURL;
typedef void CURLM;
struct curl_slist;

// Initialises libcurl for the whole process. Call once in main() before any thread starts.
void initHttpClient();

// The HTTP client of one probed row: one libcurl handle, reused for the row's attempts so that
// its cookies and its open connection carry over, and released with the object. Each get() is
// one attempt: an HTTP/1.1 GET that follows redirects itself and tells success from failure.
class RowClient
{
public:
    static constexpr int ConnectTimeoutMs = 5000;
    // The longest wait for the next bytes of a response, not a cap on the whole transfer.
    static constexpr int ReadTimeoutMs = 5000;
    static constexpr int MaxRedirects = 14;

    // stillWanted is asked while a request waits; once it returns false the request is dropped.
    explicit RowClient(std::function<bool()> stillWanted = {});
    ~RowClient();
    RowClient(const RowClient&) = delete;
    RowClient& operator=(const RowClient&) = delete;

    // True when the URL answers with a final 2xx (or a 15th redirect in a row).
    bool get(const QString& url, const ProxySettings& proxy);

    // Interrupts a waiting request so that stillWanted is asked at once. Any thread.
    void wake();

    // Why the last get() failed, for diagnostics.
    const QString& lastError() const { return m_error; }

    // The URL handed to libcurl for the text of a URL cell, or an empty array when the text
    // names no host or a scheme other than http and https without an explicit port.
    static QByteArray requestUrl(const QString& text);

private:
    bool fail(const QString& why);
    bool applyProxy(const QByteArray& url, const ProxySettings& proxy);
    int perform();
    QString curlErrorText(int code) const;

    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static int onProgress(void* self, long long dltotal, long long dlnow, long long ultotal, long long ulnow);
    static int onRequestReady(void* self, char*, char*, int, int);

    std::function<bool()> m_stillWanted;
    CURLM* m_multi = nullptr;
    CURL* m_easy = nullptr;
    curl_slist* m_headers = nullptr;
    char m_curlError[256] = {};
    QByteArray m_caFile;
    QString m_error;

    // Read-time-out bookkeeping, touched by the transfer's callbacks on the calling thread.
    std::chrono::steady_clock::time_point m_lastActivity;
    bool m_awaitingResponse = false;
    long long m_lastDown = 0;
    long long m_lastUp = 0;
};
