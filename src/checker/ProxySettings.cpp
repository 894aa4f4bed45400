/*
 * Turns the typed proxy fields into the settings of a request, or into the message that keeps a
 * run from starting. fromFields and startProblem both ignore the port while the host field is
 * empty and otherwise read it with convertPort; on failure one throws and the other returns the
 * same text. Only startProblem checks the port's range.
 */
#include "checker/ProxySettings.h"

#include <QCoreApplication>

#include <limits>

// The UTF-8 copy keeps the pointer from what() valid as long as the error lives. It is made from
// m_message, since the parameter has been moved from by then.
ProxyPortError::ProxyPortError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

QString trimControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Wider blanks such as U+00A0 and U+3000 stay. In a text of blanks only, begin reaches end and
    // the result is empty.
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

// Writes to out only on success.
bool convertPort(const QString& text, int* out)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    // "$1F90", "x1F90" and "0x1F90" all give 8080.
    if (i < n && (text.at(i) == QLatin1Char('$') || text.at(i) == QLatin1Char('x') ||
                  text.at(i) == QLatin1Char('X'))) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text.at(i) == QLatin1Char('0') &&
               (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // Nothing left after the sign or prefix: "", "-" and "0x" fail here.
    if (i == n)
        return false;

    // Hexadecimal takes any 32-bit pattern and reads it as signed; decimal must fit as it stands.
    const quint64 limit =
        base == 16 ? 0xFFFFFFFFull : quint64(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
    quint64 magnitude = 0;
    for (; i < n; ++i) {
        const ushort c = text.at(i).unicode();
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        // Checking after each digit keeps the product far below 64-bit overflow, however long the
        // text.
        magnitude = magnitude * base + digit;
        if (magnitude > limit)
            return false;
    }
    // Unsigned negation wraps, so "-2147483648" needs no special case; "$FFFFFFFF" becomes -1.
    const quint32 bits = quint32(magnitude);
    *out = int(negative ? 0u - bits : bits);
    return true;
}

namespace {

QString portMessage(const QString& port)
{
    if (port.isEmpty())
        return QCoreApplication::translate("ProxySettings", "已填写代理服务器，但代理端口为空");
    return QCoreApplication::translate("ProxySettings", "代理端口“%1”不是有效的整数").arg(port);
}

} // namespace

ProxySettings ProxySettings::fromFields(const ProxyFields& fields)
{
    ProxySettings settings;
    if (fields.host.isEmpty())
        return settings;

    // Read before the host is trimmed, so a bad port throws even beside a blank host.
    int port = 0;
    if (!convertPort(fields.port, &port))
        throw ProxyPortError(portMessage(fields.port));

    const QString host = trimControls(fields.host);
    // Any other index, -1 included, selects SOCKS5.
    if (fields.typeIndex == 0) {
        // A host of blanks only means no HTTP proxy at all.
        if (host.isEmpty())
            return settings;
        settings.type = Type::Http;
    } else {
        settings.type = Type::Socks5;
    }
    settings.host = host;
    settings.port = port;
    // Tests the untrimmed name: blanks alone switch credentials on, and a password without a user
    // name is ignored.
    if (!fields.user.isEmpty()) {
        settings.useCredentials = true;
        settings.user = trimControls(fields.user);
        settings.password = trimControls(fields.password);
    }
    return settings;
}

QString ProxySettings::startProblem(const ProxyFields& fields)
{
    if (fields.host.isEmpty())
        return {};
    int port = 0;
    if (!convertPort(fields.port, &port))
        return portMessage(fields.port);
    // Only a proxy that can be reached needs a port to reach it on.
    if (!trimControls(fields.host).isEmpty() && (port < 1 || port > 65535))
        return QCoreApplication::translate("ProxySettings", "代理端口 %1 不在 1 到 65535 之间").arg(port);
    return {};
}
