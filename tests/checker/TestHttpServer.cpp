/*
 * Runs a small HTTP/1.1 server on loopback addresses whose request path selects a scripted answer:
 * statuses, redirects, cookies, stalled or endless replies, and web pages. start() opens the
 * sockets and launches an accept thread, which gives every accepted connection a thread of its
 * own. That thread runs the SOCKS5 handshake if the mode is on, then alternates readRequest() and
 * respond() until one returns false. The log, hit counters, SOCKS settings and connection threads
 * are shared under m_mutex. stop() writes one byte to a wake pipe that nobody reads, so the pipe
 * stays readable and ends the waits of all threads that poll it.
 */
#include "TestHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The length is computed from the body, so a client on a kept-alive connection knows where the
// answer ends; the body "body" gives Content-Length: 4. Text passed as headers must end each line
// with its own \r\n, because the \r\n added after it is the blank line that closes the header
// block.
QByteArray response(int status, const QByteArray& reason, const QByteArray& headers = {},
                    const QByteArray& body = {})
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + headers + "\r\n" + body;
}

// The location goes out exactly as given, so callers do any decoding or encoding. Lines in extra
// need their own \r\n, as in response().
QByteArray redirect(const QByteArray& location, const QByteArray& extra = {})
{
    return response(302, "Found", "Location: " + location + "\r\n" + extra, "moved");
}

QByteArray html(const QByteArray& head, const QByteArray& body)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">" + head + "</head>\n<body>" + body +
           "</body></html>\n";
}

// A long article: enough text and links that no page rule would take it for an empty shell.
QByteArray article(const QByteArray& heading, const QByteArray& topic)
{
    QByteArray text = "<h1>" + heading + "</h1>";
    for (int i = 0; i < 40; ++i)
        text += "<p>" + topic + " Paragraph " + QByteArray::number(i) +
                " goes on about it at some length, with examples, history and advice for readers who "
                "want to understand it properly. <a href=\"/posts/" +
                QByteArray::number(i) + "\">Related post</a></p>";
    return text;
}

// The pages of /html/NAME, as real sites serve them.
QByteArray page(const QByteArray& name)
{
    // A name that matches nothing falls through to the long Welcome page, so a mistyped name still
    // yields a normal page and not an error.
    if (name == "soft-404")
        return html("<title>404 Not Found</title>", "<h1>Not Found</h1>");
    if (name == "soft-404-zh")
        return html("<title>页面不存在</title>",
                    "<h1>抱歉，您访问的页面不存在</h1><p><a href=\"/\">返回首页</a></p>");
    if (name == "parked")
        return html("<title>This domain is for sale</title>",
                    "<h1>Buy this domain</h1><p>Make an offer today.</p>");
    if (name == "parked-zh")
        return html("<title>该域名正在出售</title>", "<h1>该域名正在出售</h1><p>联系我们购买。</p>");
    // This page and the two after it carry the wording of the short error and sale pages above,
    // but wrap it in a full article. They are the counterexamples: matching on the title alone
    // would confuse them with the real thing.
    if (name == "about-404")
        return html("<title>How to fix a 404 error on your site</title>",
                    article("How to fix a 404 error", "A missing page makes visitors leave."));
    if (name == "domain-shop")
        return html("<title>Domains for sale - Find your perfect domain name</title>",
                    article("Find your perfect domain name", "Every domain for sale here is checked."));
    if (name == "title-not-found")
        return html("<title>Not Found | The Lost Tapes, reviewed</title>",
                    article("The Lost Tapes: Not Found, reviewed", "The album was never released."));
    if (name == "login")
        return html("<title>Sign in</title>", "<h1>Sign in</h1><form><input name=\"user\"></form>");
    return html("<title>Welcome</title>", article("Welcome", "A page like any other."));
}

} // namespace

TestHttpServer::TestHttpServer() = default;

TestHttpServer::~TestHttpServer()
{
    stop();
}

bool TestHttpServer::start(const QList<QByteArray>& addresses)
{
    // The first address picks a free port; the others must get the same one.
    for (int tries = 0; tries < 20 && m_listenFds.empty(); ++tries) {
        quint16 port = 0;
        for (const QByteArray& text : addresses) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                break;
            const int on = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            socklen_t length = sizeof address;
            if (::inet_pton(AF_INET, text.constData(), &address.sin_addr) != 1 ||
                (ntohl(address.sin_addr.s_addr) >> 24) != 127 ||
                ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::listen(fd, 256) != 0 ||
                ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
                ::close(fd);
                // If one address cannot take the port, the sockets already opened in this round
                // are dropped too. The list is then empty again, which is what lets the outer loop
                // try another port.
                for (const int open : m_listenFds)
                    ::close(open);
                m_listenFds.clear();
                break;
            }
            port = ntohs(address.sin_port);
            m_listenFds.push_back(fd);
        }
        if (m_listenFds.size() == size_t(addresses.size()))
            m_port = port;
    }
    if (m_listenFds.empty())
        return false;
    m_addresses = addresses;
    if (::pipe2(m_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    // The thread starts last, because acceptLoop() reads m_listenFds and m_wakePipe without a
    // lock. Clients may connect as soon as start() returns true, since the sockets are already
    // listening and the kernel queues them.
    m_acceptThread = std::thread([this] { acceptLoop(); });
    return true;
}

void TestHttpServer::stop()
{
    // An empty list means nothing is running, so calling stop() twice, or calling it and then
    // destroying the object, does no harm.
    if (m_listenFds.empty())
        return;
    // The flag is set before the byte is written, so a thread woken by the pipe already finds
    // stopping() true.
    m_stopping.store(true);
    if (m_wakePipe[1] >= 0) {
        const char byte = 1;
        (void)!::write(m_wakePipe[1], &byte, 1);
    }
    // The accept thread is joined first. After that nothing adds to m_connections and nothing
    // polls the listening sockets, so the list can be emptied and the descriptors closed.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    // The threads are moved out under the lock but joined without it. Connection threads take
    // m_mutex to log requests and count hits, so joining them with the lock held could deadlock.
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        connections.swap(m_connections);
    }
    for (std::thread& t : connections)
        t.join();
    for (const int fd : m_listenFds)
        ::close(fd);
    m_listenFds.clear();
    for (int& fd : m_wakePipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

// Usable after start() has succeeded, as it needs the port chosen there. The address is an index
// into the list given to start(), and the path must bring its own leading slash.
QByteArray TestHttpServer::url(const QByteArray& path, int address) const
{
    return "http://" + m_addresses.value(address) + ':' + QByteArray::number(m_port) + path;
}

// Each connection reads the mode once, when its thread begins, so a change does not touch
// connections already being served. An empty user means the handshake asks for no login.
void TestHttpServer::setSocks(bool on, const QByteArray& user, const QByteArray& password)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_socks = on;
    m_socksUser = user;
    m_socksPassword = password;
}

// The log is copied element by element: a list that shared its storage with the caller would be
// detached by the server thread's next append, a hand-off that ThreadSanitizer cannot follow.
QList<TestHttpServer::Request> TestHttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return QList<Request>(m_requests.begin(), m_requests.end());
}

QList<TestHttpServer::SocksHandshake> TestHttpServer::handshakes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return QList<SocksHandshake>(m_handshakes.begin(), m_handshakes.end());
}

// Counts connections accepted since the last clearLog(), including closed ones; it is not the
// number open now.
int TestHttpServer::connectionCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connectionCount;
}

// Clearing the hits also restarts the scripted paths that count them, such as /self-once/, /cycle,
// /until/ and /flaky/. Connection numbers begin again at 1, while connections still open keep the
// number they were given.
void TestHttpServer::clearLog()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
    m_handshakes.clear();
    m_hits.clear();
    m_connectionCount = 0;
}

void TestHttpServer::acceptLoop()
{
    std::vector<pollfd> fds;
    for (const int fd : m_listenFds)
        fds.push_back({fd, POLLIN, 0});
    // The wake pipe must stay the last entry: the loop below stops at i + 1 < fds.size() so that
    // it never calls accept4() on it.
    fds.push_back({m_wakePipe[0], POLLIN, 0});
    while (!stopping()) {
        if (::poll(fds.data(), nfds_t(fds.size()), 1000) <= 0 || stopping())
            continue;
        for (size_t i = 0; i + 1 < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            const int fd = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            // The number and the thread are stored under one lock. The new thread may need m_mutex
            // at once and then simply waits until this block ends. Finished threads stay in the
            // list until stop() joins them.
            std::lock_guard<std::mutex> lock(m_mutex);
            const int connection = ++m_connectionCount;
            m_connections.emplace_back([this, fd, connection] { serve(fd, connection); });
        }
    }
}

// Returns false on a timeout, a poll error or a stop, and callers treat these alike. A hang-up or
// socket error also sets revents and gives true, so the caller learns of it from the recv() that
// follows.
bool TestHttpServer::waitReadable(int fd, int timeoutMs)
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
    const int n = ::poll(fds, 2, timeoutMs);
    if (n <= 0 || stopping())
        return false;
    return fds[0].revents != 0;
}

bool TestHttpServer::sendAll(int fd, const QByteArray& data)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error return, where the default SIGPIPE would end the whole
        // process.
        const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
        m_bytesSent += n;
    }
    return true;
}

void TestHttpServer::serve(int fd, int connection)
{
    ++m_open;
    bool socks;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        socks = m_socks;
    }
    if (!socks || socksHandshake(fd)) {
        // The buffer outlives a single request, because one recv() may bring the start of the
        // next. The Request is reused as well: connection and localAddress are set once here, and
        // readRequest() replaces the other fields each time.
        QByteArray buffer;
        Request request;
        request.connection = connection;
        sockaddr_in local{};
        socklen_t length = sizeof local;
        char text[INET_ADDRSTRLEN] = {};
        // The socket's own end shows which of the listening addresses the client connected to.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
            ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text))
            request.localAddress = text;
        while (readRequest(fd, buffer, request) && respond(fd, request)) {
        }
    }
    ::close(fd);
    // A thread serves exactly one connection, so its CPU time at this point is the cost of that
    // connection. It is added before m_open drops.
    rusage usage{};
    if (::getrusage(RUSAGE_THREAD, &usage) == 0)
        m_cpuMicros += qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000 +
                       usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    --m_open;
}

// Plays the proxy's side of SOCKS5 but connects nowhere: after the success reply the same socket
// carries HTTP, which this server answers itself. Whatever the client asked for is recorded for
// handshakes().
bool TestHttpServer::socksHandshake(int fd)
{
    QByteArray pending;
    // Delivers exactly n bytes and keeps any surplus in pending for the next call. With n equal to
    // 0 it succeeds at once with an empty result, which covers zero-length fields.
    auto readExact = [&](int n, QByteArray& out) {
        while (pending.size() < n) {
            if (!waitReadable(fd, 10000))
                return false;
            char chunk[512];
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0)
                return false;
            pending.append(chunk, got);
        }
        out = pending.left(n);
        pending.remove(0, n);
        return true;
    };
    SocksHandshake record;
    QByteArray user, password;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        user = m_socksUser;
        password = m_socksPassword;
    }
    // Every exit goes through here, so failed handshakes are logged too, with the fields that had
    // been read by then.
    auto finish = [&](bool ok) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_handshakes.append(record);
        return ok;
    };

    QByteArray bytes;
    // The greeting is the version, a count and that many method bytes. The quint8 conversion
    // matters because char may be signed: a count of 200 would otherwise turn negative.
    if (!readExact(2, bytes) || bytes[0] != 5 || !readExact(quint8(bytes[1]), record.methods))
        return finish(false);
    // Method 0 is no authentication and 2 is user name and password. The client must offer the
    // wanted one; otherwise it gets 0xFF, meaning none is acceptable.
    const char wanted = user.isEmpty() ? 0 : 2;
    if (!record.methods.contains(wanted)) {
        sendAll(fd, QByteArray("\x05\xFF", 2));
        return finish(false);
    }
    sendAll(fd, QByteArray(1, 5) + QByteArray(1, wanted));
    if (wanted == 2) {
        // The login message is a version, the user length, the user, the password length and the
        // password. The same variable serves both lengths: the first read leaves the user length
        // in its second byte, the later one-byte read leaves the password length in its first. The
        // order of the || chain is therefore essential.
        QByteArray length;
        if (!readExact(2, length) || !readExact(quint8(length[1]), record.user) || !readExact(1, length) ||
            !readExact(quint8(length[0]), record.password))
            return finish(false);
        const bool accepted = record.user == user && record.password == password;
        sendAll(fd, QByteArray(1, 1) + QByteArray(1, accepted ? 0 : 1));
        if (!accepted)
            return finish(false);
    }
    // The four bytes are version, command, a reserved byte and address type. Only command 1,
    // CONNECT, is served.
    if (!readExact(4, bytes) || bytes[1] != 1)
        return finish(false);
    record.addressType = bytes[3];
    if (record.addressType == 1) {
        if (!readExact(4, bytes))
            return finish(false);
        record.host = QByteArray::number(quint8(bytes[0])) + '.' + QByteArray::number(quint8(bytes[1])) +
                      '.' + QByteArray::number(quint8(bytes[2])) + '.' + QByteArray::number(quint8(bytes[3]));
    } else if (record.addressType == 3) {
        if (!readExact(1, bytes) || !readExact(quint8(bytes[0]), record.host))
            return finish(false);
    } else if (record.addressType == 4) {
        if (!readExact(16, record.host))
            return finish(false);
    } else {
        return finish(false);
    }
    if (!readExact(2, bytes))
        return finish(false);
    // The port arrives high byte first: 0x1F 0x90 gives 31 * 256 + 144 = 8080.
    record.port = quint8(bytes[0]) * 256 + quint8(bytes[1]);
    sendAll(fd, QByteArray("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10));
    // The client has to wait for the reply before it sends HTTP. Bytes that came early would sit
    // in pending, which serve() never sees, so the handshake counts as failed.
    return finish(pending.isEmpty());
}

// A request ends at its blank line. Bytes after it remain in buffer for the next call, so requests
// sent back to back are still answered one by one. A client silent for 30 seconds, or one that
// closes, ends the connection.
bool TestHttpServer::readRequest(int fd, QByteArray& buffer, Request& request)
{
    qsizetype end;
    while ((end = buffer.indexOf("\r\n\r\n")) < 0) {
        if (!waitReadable(fd, 30000))
            return false;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, n);
    }
    // Splitting at \n leaves a \r on the lines, which the trimmed() calls remove.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    buffer.remove(0, end + 4);
    request.at = std::chrono::steady_clock::now();
    // value() yields an empty array for a missing part, so a malformed request line gives empty
    // fields and no out-of-range access.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    request.version = first.value(2);
    request.headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.append(request);
    return true;
}

// Returns whether the connection may carry another request; false makes serve() close it. Branches
// are tried from top to bottom and the first match answers.
bool TestHttpServer::respond(int fd, const Request& request)
{
    const bool keepAlive = request.headers.value("connection").toLower() != "close";
    QByteArray path = request.target;
    QByteArray query;
    // The cut is at the first question mark, so the query may itself hold a target with a query.
    // /hop/301?/hop/308?/html/page leaves /hop/308?/html/page, which is split again when the
    // client follows it.
    if (const qsizetype q = path.indexOf('?'); q >= 0) {
        query = path.mid(q + 1);
        path.truncate(q);
    }
    auto send = [&](const QByteArray& data) { return sendAll(fd, data) && keepAlive; };

    // A full URL as the target is what a client sends to an HTTP proxy. The answer is fixed and
    // nothing is fetched.
    if (path.startsWith("http://"))
        return send(response(200, "OK", {}, "proxied"));
    if (path.startsWith("/status/")) {
        const int status = path.mid(8).toInt();
        return send(response(status, "Status", {}, status == 204 || status == 304 ? QByteArray() : "body"));
    }
    if (path.startsWith("/redirect/")) {
        // The number counts the redirects still to come: /redirect/2 leads to /redirect/1, then
        // /redirect/0, which answers "arrived". Text that is not a number reads as 0 and arrives
        // at once.
        const int left = path.mid(10).toInt();
        if (left <= 0)
            return send(response(200, "OK", {}, "arrived"));
        return send(redirect("/redirect/" + QByteArray::number(left - 1)));
    }
    if (path == "/loop")
        return send(redirect("/loop"));
    if (path.startsWith("/hop/")) {
        // /hop/301?/hop/308?/html/page: a redirect of that status to the rest of the query, which
        // may be another hop; without a query, to itself.
        const int status = path.mid(5).toInt();
        const QByteArray reason = status == 301   ? "Moved Permanently"
                                  : status == 308 ? "Permanent Redirect"
                                  : status == 307 ? "Temporary Redirect"
                                  : status == 303 ? "See Other"
                                                  : "Found";
        const QByteArray location = query.isEmpty() ? request.target : query;
        return send(response(status, reason, "Location: " + location + "\r\n", {}));
    }
    if (path.startsWith("/self-once/")) {
        // The first request of each target: a 301 to itself; then the page.
        int hit;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A new key starts at 0, so the first request gets 1. The key is the full target, so a
            // different query string has its own first time.
            hit = ++m_hits[request.target];
        }
        if (hit == 1)
            return send(response(301, "Moved Permanently", "Location: " + request.target + "\r\n", {}));
        return send(response(200, "OK", "Content-Type: text/html\r\n", page("article")));
    }
    // The query is decoded once, so a location with reserved characters can be passed
    // percent-encoded.
    if (path == "/to")
        return send(redirect(QByteArray::fromPercentEncoding(query)));
    if (path == "/not-modified-with-location")
        return send(response(304, "Not Modified", "Location: /status/200\r\n"));
    // Two responses answer one request: an interim 100, then the real 200, which the client has to
    // read past the first to find.
    if (path == "/continue")
        return send("HTTP/1.1 100 Continue\r\n\r\n" + response(200, "OK", {}, "after continue"));
    // Chunks of 5 and 6 bytes make "hello world", and the zero-size chunk ends the body.
    if (path == "/chunked")
        return send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                    "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
    if (path == "/set-cookie")
        return send(response(200, "OK", "Set-Cookie: probe=1; Path=/\r\n", "cookie set"));
    if (path == "/set-cookie-redirect")
        return send(redirect("/need-cookie", "Set-Cookie: probe=1; Path=/\r\n"));
    if (path == "/need-cookie") {
        const bool has = request.headers.value("cookie").contains("probe=1");
        return send(has ? response(200, "OK", {}, "cookie seen")
                        : response(403, "Forbidden", {}, "no cookie"));
    }
    if (path == "/auth") {
        const QByteArray expected = "Basic " + QByteArray("user:secret").toBase64();
        if (request.headers.value("authorization") == expected)
            return send(response(200, "OK", {}, "welcome"));
        return send(response(401, "Unauthorized", "WWW-Authenticate: Basic realm=\"test\"\r\n", "who?"));
    }
    // Bytes the client sends meanwhile are read and dropped, which is also how its closing is
    // noticed. The 100 ms wait keeps the loop checking for a stop.
    if (path == "/hang") {
        // Holds the connection without a byte until the client gives up or the server stops.
        while (!stopping()) {
            if (waitReadable(fd, 100)) {
                char byte;
                if (::recv(fd, &byte, 1, 0) <= 0)
                    return false;
            }
        }
        return false;
    }
    // The blank line is held back while seven header lines go out a second apart, so the response
    // takes about seven seconds though data keeps flowing. Polling the wake pipe serves as a sleep
    // that stop() can cut short: 0 means the time passed.
    if (path == "/slow") {
        if (!sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n"))
            return false;
        for (int i = 0; i < 7; ++i) {
            pollfd wake = {m_wakePipe[0], POLLIN, 0};
            if (::poll(&wake, 1, 1000) != 0 || !sendAll(fd, "X-Slow: " + QByteArray::number(i) + "\r\n"))
                return false;
        }
        return sendAll(fd, "\r\n") && keepAlive;
    }
    if (path == "/endless" || path == "/huge") {
        const bool endless = path == "/endless";
        // Without a length the /endless body lasts until the connection closes, so this branch
        // cannot return true and reuse the connection.
        const QByteArray head =
            endless ? QByteArray("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n")
                    : QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                 "Content-Length: 1073741824\r\n\r\n");
        if (!sendAll(fd, head))
            return false;
        const QByteArray block(64 * 1024, 'x');
        for (qint64 sent = 0; (endless || sent < (qint64(1) << 30)) && !stopping(); sent += block.size()) {
            pollfd out = {fd, POLLOUT, 0};
            // A client that stops reading leaves the server waiting here, not inside send().
            if (::poll(&out, 1, 100) <= 0)
                continue;
            if (!sendAll(fd, block))
                return false;
        }
        return false;
    }
    if (path == "/drip" || path == "/continue-forever") {
        const bool drip = path == "/drip";
        if (drip && !sendAll(fd, "HTTP/1.1 200 OK\r\n"))
            return false;
        const QByteArray piece =
            drip ? QByteArray("X-Drip: 1\r\n") : QByteArray("HTTP/1.1 100 Continue\r\n\r\n");
        // /drip sends a header line one byte at a time, starting over when it runs out: 11 bytes
        // at 50 ms make about 550 ms a line, and the header block never ends. The other path sends
        // a whole interim response every 100 ms. Only a stop or a failed send leaves the loop.
        for (qsizetype i = 0;; ++i) {
            pollfd wake = {m_wakePipe[0], POLLIN, 0};
            if (::poll(&wake, 1, drip ? 50 : 100) != 0)
                return false;
            if (!sendAll(fd, drip ? piece.mid(i % piece.size(), 1) : piece))
                return false;
        }
    }
    // Returning false closes the connection in the middle of a header line.
    if (path == "/cut-headers") {
        sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: te");
        return false;
    }
    if (path.startsWith("/delay/")) {
        const int now = ++m_delays;
        // Raises the recorded peak of overlapping delays without a lock. A failed exchange reloads
        // seen: with a peak of 3 and now at 4, a thread that stores 5 first makes seen 5, and the
        // loop ends without lowering it.
        for (int seen = m_maxDelays.load(); now > seen && !m_maxDelays.compare_exchange_weak(seen, now);) {
        }
        pollfd wake = {m_wakePipe[0], POLLIN, 0};
        const bool stopped = ::poll(&wake, 1, path.mid(7).toInt()) != 0;
        // Counted down before the answer goes out, so a client that sends its next request only
        // after this answer does not appear to overlap with itself.
        --m_delays;
        return !stopped && send(response(200, "OK", {}, "late"));
    }
    if (path.startsWith("/html/"))
        return send(response(200, "OK", "Content-Type: text/html; charset=utf-8\r\n", page(path.mid(6))));
    if (path.startsWith("/deflate/")) {
        // zlib's stream without the length that qCompress puts before it.
        return send(response(200, "OK", "Content-Type: text/html\r\nContent-Encoding: deflate\r\n",
                             qCompress(page(path.mid(9))).mid(4)));
    }
    if (path.startsWith("/moved/"))
        return send(response(301, "Moved Permanently", "Location: /html/" + path.mid(7) + "\r\n", {}));
    if (path.startsWith("/gone-home/"))
        return send(response(301, "Moved Permanently", "Location: /\r\n", {}));
    // The original path travels in the query, without any query of its own; /login ignores it and
    // serves the same form.
    if (path.startsWith("/members/"))
        return send(redirect("/login?next=" + path));
    if (path == "/login")
        return send(response(200, "OK", "Content-Type: text/html\r\n", page("login")));
    if (path == "/bot-wall")
        return send(response(403, "Forbidden", "Content-Type: text/html\r\ncf-mitigated: challenge\r\n",
                             html("<title>Just a moment...</title>", "<p>Checking your browser</p>")));
    if (path == "/endless-html") {
        // Markup that never says anything: a judge keeps asking for more.
        if (!sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<!DOCTYPE html><html><head>"))
            return false;
        const QByteArray block(16 * 1024, ' ');
        while (!stopping()) {
            pollfd out = {fd, POLLOUT, 0};
            if (::poll(&out, 1, 100) <= 0)
                continue;
            if (!sendAll(fd, block))
                return false;
        }
        return false;
    }
    if (path == "/cycle") {
        // Answers as the paths of the query in turn, per query: /cycle?/status/200,/status/404
        const QList<QByteArray> paths = query.split(',');
        // Hits 1, 2, 3 with two paths select entries 0, 1, 0. An empty query still splits into one
        // empty entry, so the divisor is never 0, and the empty target gets the default answer.
        int hit;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            hit = ++m_hits[request.target];
        }
        // Only a copy is changed, and the log keeps the target the client sent. The lock is
        // released by now, which it must be, because the nested respond() may take m_mutex itself.
        Request as = request;
        as.target = paths.value((hit - 1) % paths.size());
        return respond(fd, as);
    }
    if (path.startsWith("/until/")) {
        // Answers the first N requests of each such target, then closes without a word.
        int hit;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            hit = ++m_hits[request.target];
        }
        // /until/3 answers three times; the fourth request gets no bytes, only a closed
        // connection.
        if (hit > path.mid(7).toInt())
            return false;
        return send(response(200, "OK", {}, "while it lasts"));
    }
    if (path == "/rate-limited")
        return send(response(429, "Too Many Requests", {}, "slow down"));
    // Decoding allows values with spaces, such as a date, which could not stand in a request line
    // unencoded. /unavailable/ below passes its value on as it is.
    if (path.startsWith("/retry-after/"))
        return send(response(429, "Too Many Requests",
                             "Retry-After: " + QByteArray::fromPercentEncoding(path.mid(13)) + "\r\n",
                             "later"));
    if (path.startsWith("/unavailable/"))
        return send(response(503, "Service Unavailable", "Retry-After: " + path.mid(13) + "\r\n", "later"));
    if (path.startsWith("/flaky/")) {
        int hit;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Keyed by the path alone, so requests that differ only in their query share one
            // count. Odd hits succeed and even ones fail, beginning with a success.
            hit = ++m_hits[path];
        }
        return send(hit % 2 ? response(200, "OK", {}, "up") : response(500, "Error", {}, "down"));
    }
    // Targets that match no branch still succeed, so a misspelt path shows up as a 200 with the
    // body "ok", not as a 404.
    return send(response(200, "OK", {}, "ok"));
}
