#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// A scripted HTTP/1.1 server on 127.0.0.1 (or on several loopback addresses at one port) for
// exact protocol cases. It runs on threads of its own (one per connection), so a test's event
// loop stays free, and it records every request.
// In SOCKS5 mode each connection first goes through an RFC 1928 handshake (with RFC 1929 user
// name and password when required), which is recorded, and is then served as HTTP.
//
// Paths: /status/N, /redirect/N (N hops, then 200), /loop (redirects to itself), /to?URL,
// /hop/N?URL (a redirect with status N to URL, which may be another hop; to itself without URL),
// /self-once/... (a 301 to itself the first time each, then a page),
// /not-modified-with-location, /continue (100 first), /chunked, /set-cookie, /set-cookie-redirect,
// /need-cookie, /auth (Basic user:secret), /hang (never answers), /slow (a header line a
// second, seven in all), /flaky/... (200, 500, 200, ... per path), /endless (a body without end),
// /huge (a 1 GB body), /drip (header lines a byte every 50 ms, without end), /continue-forever
// (an interim 100 every 100 ms), /cut-headers (the connection ends inside the headers),
// /delay/N (200 after N ms), /rate-limited (429), /retry-after/N (429 with Retry-After: N), /unavailable/N
// (503 with Retry-After: N), /html/NAME (a page as sites serve it: soft-404, soft-404-zh, parked,
// parked-zh, about-404, domain-shop, title-not-found, login, anything else a plain article),
// /deflate/NAME (the same, deflate-encoded), /moved/NAME (301 to /html/NAME), /gone-home/... (301 to
// the root), /members/... (302 to /login?next=...), /bot-wall (403 with a challenge page),
// /endless-html (markup that never ends), /cycle?P1,P2,... (answers as P1, P2, ... in turn), /until/N (the
// first N requests of each target answered, then the connection closed without a response); anything else
// answers 200 "ok". A request in absolute form is answered 200 as a proxy would.
class TestHttpServer
{
public:
    struct Request
    {
        int connection = 0;
        QByteArray method;
        QByteArray target;
        QByteArray version;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray localAddress;              // the address the client connected to
        std::chrono::steady_clock::time_point at;
    };
    struct SocksHandshake
    {
        QByteArray methods;
        QByteArray user;
        QByteArray password;
        int addressType = 0; // 1 IPv4, 3 domain name, 4 IPv6
        QByteArray host;
        int port = 0;
    };

    TestHttpServer();
    ~TestHttpServer();

    // Listens on every address given (loopback addresses only), all at the same port.
    bool start(const QList<QByteArray>& addresses = {QByteArrayLiteral("127.0.0.1")});
    void stop();
    quint16 port() const { return m_port; }
    // A URL of the server at its first address, or at the address with the given index.
    QByteArray url(const QByteArray& path, int address = 0) const;
    int addressCount() const { return int(m_addresses.size()); }
    // Bytes that the server handed to the system for sending, bodies included.
    qint64 bytesSent() const { return m_bytesSent.load(); }
    // Processor time of the connections served so far, for measurements of the client alone.
    double cpuSeconds() const { return m_cpuMicros.load() / 1e6; }

    // SOCKS5 mode; with a user name only the user name and password method is accepted.
    void setSocks(bool on, const QByteArray& user = {}, const QByteArray& password = {});

    QList<Request> requests() const;
    QList<SocksHandshake> handshakes() const;
    int connectionCount() const;
    int openConnections() const { return m_open.load(); }
    // The most /delay/N requests that were being answered at the same time.
    int maxConcurrentDelays() const { return m_maxDelays.load(); }
    void clearLog();

private:
    void acceptLoop();
    void serve(int fd, int connection);
    bool socksHandshake(int fd);
    bool readRequest(int fd, QByteArray& buffer, Request& request);
    bool respond(int fd, const Request& request);
    bool waitReadable(int fd, int timeoutMs);
    bool sendAll(int fd, const QByteArray& data);
    bool stopping() const { return m_stopping.load(); }

    std::vector<int> m_listenFds;
    QList<QByteArray> m_addresses;
    std::atomic<qint64> m_bytesSent{0};
    std::atomic<qint64> m_cpuMicros{0};
    int m_wakePipe[2] = {-1, -1};
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_open{0};
    std::atomic<int> m_delays{0};
    std::atomic<int> m_maxDelays{0};
    std::thread m_acceptThread;

    mutable std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    QList<Request> m_requests;
    QList<SocksHandshake> m_handshakes;
    std::map<QByteArray, int> m_hits;
    int m_connectionCount = 0;
    bool m_socks = false;
    QByteArray m_socksUser;
    QByteArray m_socksPassword;
};
