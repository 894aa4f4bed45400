#pragma once

#include <QString>

#include <exception>

// The proxy controls as the user typed them: Edit2 (host), Edit3 (port), Edit5 (user name),
// Edit4 (password) and the selected index of cbb1 (-1 when nothing is selected).
struct ProxyFields
{
    QString host;
    QString port;
    QString user;
    QString password;
    int typeIndex = 0;
};

// The port field did not convert to an integer. Ends the probe that read it.
class ProxyPortError : public std::exception
{
public:
    explicit ProxyPortError(QString message);
    const char* what() const noexcept override { return m_utf8.constData(); }
    const QString& message() const { return m_message; }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Removes every leading and trailing character from U+0000 to U+0020.
QString trimControls(const QString& text);

// Converts a port field the way the proxy controls have always been read: optional leading
// blanks, an optional sign, then decimal digits or hexadecimal digits after "$", "x" or "0x";
// nothing may follow and the value must fit in 32 bits.
bool convertPort(const QString& text, int* out);

// What a request does about a proxy, derived afresh from the fields for every attempt.
struct ProxySettings
{
    enum class Type
    {
        None,
        Http,
        Socks5
    };

    Type type = Type::None;
    QString host; // trimmed; empty only for a SOCKS5 proxy, which then fails every request
    int port = 0; // as converted; a value outside 1..65535 fails the request
    bool useCredentials = false;
    QString user;     // trimmed
    QString password; // trimmed

    // Throws ProxyPortError when a host is typed and the port does not convert.
    static ProxySettings fromFields(const ProxyFields& fields);

    // The message for the error box when a run must not start with these fields, or an empty
    // string when they are usable.
    static QString startProblem(const ProxyFields& fields);
};
