#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// A scripted HTTP/1.1 server on 127.0.0.1 for exact protocol cases. It runs on threads of its
// own (one per connection), so a test's event loop stays free, and it records every request.
// In SOCKS5 mode each connection first goes through an RFC 1928 handshake (with RFC 1929 user
// name and password when required), which is recorded, and is then served as HTTP.
//
// Paths: /status/N, /redirect/N (N hops, then 200), /loop (redirects to itself), /to?URL,
// /not-modified-with-location, /continue (100 first), /chunked, /set-cookie, /set-cookie-redirect,
// /need-cookie, /auth (Basic user:secret), /hang (never answers), /slow (one byte a second,
// seven in all), /flaky/... (200, 500, 200, ... per path); anything else answers 200 "ok".
// A request in absolute form is answered 200 as a proxy would.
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

    bool start();
    void stop();
    quint16 port() const { return m_port; }
    QByteArray url(const QByteArray& path) const;

    // SOCKS5 mode; with a user name only the user name and password method is accepted.
    void setSocks(bool on, const QByteArray& user = {}, const QByteArray& password = {});

    QList<Request> requests() const;
    QList<SocksHandshake> handshakes() const;
    int connectionCount() const;
    int openConnections() const { return m_open.load(); }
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

    int m_listenFd = -1;
    int m_wakePipe[2] = {-1, -1};
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_open{0};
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
