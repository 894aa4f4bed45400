#pragma once

#include <QString>

// What one attempt of a probe found out: the final response's status line and where it came
// from, or why no usable response came. It says in words, for the mark's tooltip, the dead-link
// file and the check report, why a link was judged as it was.
struct AttemptOutcome
{
    enum class Error
    {
        None,             // a response came; status tells the rest
        InvalidUrl,       // no browser could open it; no connection was made
        NameNotFound,     // the host name does not resolve
        Refused,          // the server refused the connection
        ConnectTimeout,   // no connection within the connect time-out
        ReadTimeout,      // the server went silent for the read time-out inside a response
        NoResponse,       // the request went out and no byte of a response came back in time
        TotalTimeout,     // the attempt reached its overall limit
        Tls,              // handshake or certificate; detail names the certificate's problem
        Proxy,            // the proxy itself: unreachable, refused, time-out, handshake, credentials
        HeadersCutOff,    // the connection ended inside the response's headers
        SlowHeaders,      // the headers of a response took longer than their limit
        BadRedirect,      // a redirect to something other than http or https
        TooManyRedirects, // a redirect loop or an endless chain
        ConnectionLost,   // any other failure of the connection; detail has the client's words
        Cancelled,        // the run ended while the attempt waited
    };

    // What the beginning of a page said about it, beyond its status.
    enum class Page
    {
        Plain,          // nothing beyond the status
        Parked,         // a parked domain or one for sale
        SoftNotFound,   // a "not found" page served as a success
        DeepLinkToHome, // a page below the root sent to a home page
    };
    // The mark of the attempt in the grid.
    enum class Mark
    {
        Success,    // the page is there
        Failure,    // it is not, or no usable answer came
        Restricted, // the site is there but keeps robots or strangers out, or is down for a while
        Suspect,    // the site answered with something other than the page asked for
    };

    bool success = false;
    Error error = Error::None;
    Page page = Page::Plain;
    int status = 0;    // the final HTTP status; 0 when no response came from the server
    QString reason;    // its reason phrase
    QString finalUrl;  // where the redirects ended, when they went anywhere
    int redirects = 0; // redirects followed
    // Where the page went for good: the final URL of a page that is there, reached through
    // permanent redirects (301, 308) alone, when it is not the URL asked for. Empty otherwise.
    QString movedTo;
    QString detail; // the certificate's problem, the client's own words, ...
    // When detail is one of the program's own texts: its Chinese source (with %1 for
    // detailArg), so that the window can show it translated while files keep the Chinese.
    const char* detailSource = nullptr;
    QString detailArg;
    QString proxy;         // "host:port" of the proxy in use, if any
    int retryAfterMs = -1; // a Retry-After of at most 30 s on a 429 or 503

    // A response from the web server, whatever its status.
    bool answered() const { return status > 0 && error == Error::None; }
    bool rateLimited() const { return !success && answered() && status == 429; }
    // Logins, bot walls, robots turned away (999) and maintenance: the site is there.
    bool restricted() const
    {
        return !success && answered() && page == Page::Plain &&
               (status == 401 || status == 403 || status == 503 || status == 999);
    }
    bool suspect() const { return !success && answered() && page == Page::DeepLinkToHome; }
    bool proxyFailure() const { return error == Error::Proxy; }
    Mark mark() const
    {
        return success        ? Mark::Success
               : restricted() ? Mark::Restricted
               : suspect()    ? Mark::Suspect
                              : Mark::Failure;
    }
    // A failure that says the link itself is gone, as opposed to a limit or a broken proxy.
    bool countsAgainstLink() const
    {
        return mark() == Mark::Failure && !rateLimited() && !proxyFailure() && error != Error::Cancelled;
    }
    // Failed without any answer from the server's host (outages look like this).
    bool silentFailure() const
    {
        return !success && !answered() && !proxyFailure() && error != Error::InvalidUrl &&
               error != Error::Cancelled;
    }

    // Files (the check report, the dead-link file's reason line) keep the Chinese whatever the
    // interface language, so that both programs write the same bytes; the mark's tooltip and
    // messages show the translation.
    enum class Wording
    {
        File,
        Shown
    };
    // The whole outcome, as the mark's tooltip shows it.
    QString text(Wording wording = Wording::File) const;
    // The gist, for counting like outcomes: "HTTP 404", "Connection refused".
    QString brief(Wording wording = Wording::File) const;

    // One of the program's own texts with its argument. A text without %1 (or a translation
    // that left it out) stays as it is rather than have QString::arg() complain.
    static QString fillIn(const QString& text, const QString& arg);
};

// The outcome of one attempt as a worker hands it to its run.
struct AttemptReport
{
    qint64 id = -1;  // the link's id
    int attempt = 0; // 1..3
    QString url;     // the trimmed cell text
    QByteArray host; // the host asked, empty when the URL has none
    AttemptOutcome outcome;
};
