#pragma once

#include <QByteArray>
#include <QString>

// The text of a URL cell read the way a browser reads it (the WHATWG URL rules for http and
// https): blanks and control characters around it and tabs and line breaks inside it do not
// count, a backslash is a slash, the last "@" of the authority ends the user part, default
// ports drop, host names go through IDNA and numeric hosts are normalised. The probe then asks
// exactly the host a browser would open for the same bookmark.
class WebUrl
{
public:
    enum class Kind
    {
        Web,    // http or https with a usable host
        NotWeb, // a scheme other than http and https: javascript:, place:, mailto:, ...
        Invalid // no scheme at all, or an http(s) URL that no browser could open
    };

    static WebUrl parse(const QString& text);

    Kind kind() const { return m_kind; }
    bool isWeb() const { return m_kind == Kind::Web; }
    // Lower case, without the colon; empty when the text has no scheme.
    const QString& scheme() const { return m_scheme; }
    // The serialised host: a lower-case ASCII name, a dotted IPv4 address or "[v6]".
    const QByteArray& host() const { return m_host; }
    // -1 for the scheme's default port.
    int port() const { return m_port; }
    // Percent-encoded "user" or "user:password", without the "@".
    const QByteArray& userInfo() const { return m_userInfo; }
    // Path and query, percent-encoded; the fragment stays with the browser.
    const QByteArray& pathAndQuery() const { return m_pathAndQuery; }

    // The whole URL as it goes on the wire; empty unless isWeb().
    QByteArray href(bool withUserInfo = true) const;

private:
    Kind m_kind = Kind::Invalid;
    QString m_scheme;
    QByteArray m_host;
    int m_port = -1;
    QByteArray m_userInfo;
    QByteArray m_pathAndQuery;
};
