/*
 * Cuts an http or https URL into scheme, user part, host, port, path and query, and puts each into
 * one normal form. WebUrl::parse() drops blanks, finds the scheme, separates the authority from
 * what follows it, then passes the host to parseHost() and the path to encodePath(). parseHost()
 * settles bracketed IPv6 addresses itself and tries a name that passed its checks as an IPv4
 * address through parseIpv4(). The result starts as Invalid and becomes Web in the last step, so a
 * return on the way leaves a URL that href() gives as empty.
 */
#include "checker/WebUrl.h"

#include <QList>
#include <QUrl>

#include <arpa/inet.h>

#include <algorithm>

namespace {

bool isAsciiAlpha(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isSlash(QChar c)
{
    return c == u'/' || c == u'\\';
}

enum class EncodeSet
{
    Path,
    Query,
    UserInfo
};

// "%" passes in each set unless it is part of no test at all, so "%20" in the input does not turn
// into "%2520".
bool mustEncode(unsigned char byte, EncodeSet set)
{
    // The test sees UTF-8 bytes, so a letter outside ASCII is escaped byte by byte: "é" becomes
    // "%C3%A9".
    if (byte <= 0x20 || byte >= 0x7F)
        return true;
    switch (set) {
    case EncodeSet::Query:
        return QByteArrayView("\"#<>'").contains(char(byte));
    case EncodeSet::Path:
        return QByteArrayView("\"#<>?`{}").contains(char(byte));
    // ":" and "@" must be escaped here, because parse() joins user and password with a plain ":"
    // and href() closes the part with a plain "@".
    case EncodeSet::UserInfo:
        return QByteArrayView("\"#<>?`{}/:;=@[\\]^|").contains(char(byte));
    }
    return false;
}

// Existing escapes stay as they are, as in a browser.
QByteArray percentEncode(QStringView text, EncodeSet set)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (const char ch : utf8) {
        const auto byte = static_cast<unsigned char>(ch);
        if (mustEncode(byte, set)) {
            static const char hex[] = "0123456789ABCDEF";
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

// The escaped spelling has to be matched here: percentEncode() passes it through, so it would
// reach the server unresolved.
bool isSingleDot(QStringView s)
{
    return s == u"." || s.compare(u"%2e", Qt::CaseInsensitive) == 0;
}

bool isDoubleDot(QStringView s)
{
    return s == u".." || s.compare(u".%2e", Qt::CaseInsensitive) == 0 ||
           s.compare(u"%2e.", Qt::CaseInsensitive) == 0 || s.compare(u"%2e%2e", Qt::CaseInsensitive) == 0;
}

// The path with its dot segments resolved, as a browser requests it.
QByteArray encodePath(const QString& path)
{
    QList<QStringView> segments;
    // parse() cuts the path where the authority ends, so it is empty or starts with a slash or
    // backslash; dropping that character avoids an empty first segment.
    const QStringView rest = QStringView(path).mid(path.isEmpty() ? 0 : 1);
    qsizetype start = 0;
    // Runs one step past the last character, so that the end of the text closes the final segment
    // like a slash does.
    for (qsizetype i = 0; i <= rest.size(); ++i) {
        if (i < rest.size() && !isSlash(rest.at(i)))
            continue;
        const QStringView segment = rest.mid(start, i - start);
        const bool last = i == rest.size();
        if (isDoubleDot(segment)) {
            // A ".." with nothing left to remove is ignored: "/../a" gives "/a".
            if (!segments.isEmpty())
                segments.removeLast();
            // An empty segment keeps the closing slash when the path ends in a dot segment:
            // "/a/b/.." gives "/a/", not "/a".
            if (last)
                segments.append(QStringView());
        } else if (isSingleDot(segment)) {
            if (last)
                segments.append(QStringView());
        } else {
            segments.append(segment);
        }
        start = i + 1;
    }
    // Joining with "/" also turns the backslashes of the input into slashes.
    QByteArray out;
    for (const QStringView segment : segments)
        out += '/' + percentEncode(segment, EncodeSet::Path);
    return out.isEmpty() ? QByteArray("/") : out;
}

// One part of a numeric host: decimal, octal after a leading 0, hexadecimal after 0x.
bool parseIpv4Number(QStringView part, quint64* value)
{
    if (part.isEmpty())
        return false;
    int radix = 10;
    // A lone "0" is too short for either prefix and stays decimal; "0x" with no digits after it
    // counts as 0.
    if (part.size() >= 2 && part.at(0) == u'0' && (part.at(1) == u'x' || part.at(1) == u'X')) {
        radix = 16;
        part = part.mid(2);
    } else if (part.size() >= 2 && part.at(0) == u'0') {
        radix = 8;
        part = part.mid(1);
    }
    quint64 n = 0;
    for (const QChar c : part) {
        int digit;
        if (isAsciiDigit(c))
            digit = c.unicode() - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c.unicode() - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c.unicode() - u'A' + 10;
        else
            return false;
        // Rejects "08" too: the leading 0 made it octal, and 8 is no octal digit.
        if (digit >= radix)
            return false;
        n = n * quint64(radix) + quint64(digit);
        // Capping after each digit keeps a long number from wrapping round quint64 to a small
        // value that would look valid.
        if (n > 0xFFFFFFFFull)
            n = 0x100000000ull; // anything this large fails below
    }
    *value = n;
    return true;
}

// NotNumeric lets parseHost() keep the text as a name, while Failure makes it reject the host.
enum class Ipv4
{
    NotNumeric,
    Address,
    Failure
};

// A host whose last label is a number is an IPv4 address or no host at all.
Ipv4 parseIpv4(const QString& host, QByteArray* out)
{
    // One closing dot is allowed, so "127.0.0.1." is still read as an address.
    QList<QStringView> parts = QStringView(host).split(u'.');
    if (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    const QStringView last = parts.last();
    quint64 ignored;
    // The digit test catches labels such as "09", which parseIpv4Number() refuses as octal. They
    // must end in Failure below, not pass as a name.
    const bool endsInNumber = !last.isEmpty() && (std::all_of(last.begin(), last.end(), isAsciiDigit) ||
                                                  parseIpv4Number(last, &ignored));
    if (!endsInNumber)
        return Ipv4::NotNumeric;
    if (parts.size() > 4)
        return Ipv4::Failure;
    QList<quint64> numbers;
    for (const QStringView part : parts) {
        quint64 n;
        if (!parseIpv4Number(part, &n))
            return Ipv4::Failure;
        numbers.append(n);
    }
    for (qsizetype i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255)
            return Ipv4::Failure;
    }
    // The last number fills the bytes that the numbers before it leave over. In "127.1" there are
    // two numbers, so rest is 3, the last must be below 2^24, and the address is 127 * 2^24 + 1,
    // or 127.0.0.1.
    const int rest = 5 - int(numbers.size());
    if (numbers.last() >= (quint64(1) << (8 * rest)))
        return Ipv4::Failure;
    quint64 address = numbers.last();
    for (qsizetype i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    *out = QByteArray::number((address >> 24) & 255) + '.' + QByteArray::number((address >> 16) & 255) + '.' +
           QByteArray::number((address >> 8) & 255) + '.' + QByteArray::number(address & 255);
    return Ipv4::Address;
}

bool isForbiddenDomainByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F || QByteArrayView("#%/:<>?@[\\]^|").contains(c);
}

// The host of a special URL serialised, or an empty array when no browser would accept it.
QByteArray parseHost(const QString& input)
{
    if (input.isEmpty())
        return {};
    if (input.startsWith(u'[')) {
        if (!input.endsWith(u']'))
            return {};
        const QByteArray inner = input.mid(1, input.size() - 2).toLatin1();
        in6_addr address;
        char text[INET6_ADDRSTRLEN];
        // A zone such as "%eth0" is refused. Going through binary and back gives each address one
        // spelling: "[0:0:0:0:0:0:0:1]" becomes "[::1]".
        if (inner.contains('%') || inet_pton(AF_INET6, inner.constData(), &address) != 1 ||
            !inet_ntop(AF_INET6, &address, text, sizeof text))
            return {};
        return '[' + QByteArray(text) + ']';
    }
    // Decoded before the checks, so an escaped delimiter is seen for what it is: "a%2Fb" becomes
    // "a/b" and is rejected below.
    const QString domain = QString::fromUtf8(QByteArray::fromPercentEncoding(input.toUtf8()));
    const bool ascii = std::all_of(domain.begin(), domain.end(), [](QChar c) { return c.unicode() < 0x80; });
    QByteArray ace;
    // Plain ASCII names need only lower-casing. Names with other characters or with "xn--" go
    // through IDNA, where an empty result means the name is not valid.
    if (ascii && !domain.contains(QLatin1String("xn--"), Qt::CaseInsensitive))
        ace = domain.toLatin1().toLower();
    else
        ace = QUrl::toAce(domain);
    if (ace.isEmpty() || std::any_of(ace.begin(), ace.end(), isForbiddenDomainByte))
        return {};
    QByteArray address;
    switch (parseIpv4(QString::fromLatin1(ace), &address)) {
    case Ipv4::Address:
        return address;
    case Ipv4::Failure:
        return {};
    case Ipv4::NotNumeric:
        break;
    }
    return ace;
}

} // namespace

WebUrl WebUrl::parse(const QString& text)
{
    WebUrl url;
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    QString input;
    input.reserve(end - begin);
    // Done before the scheme is looked for, so a line break inside "http" does not hide it.
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = text.at(i);
        if (c != u'\t' && c != u'\n' && c != u'\r')
            input += c;
    }

    // A host with a port but no scheme is caught here as well: "localhost:8080" yields the scheme
    // "localhost" and so NotWeb.
    qsizetype colon = -1;
    if (!input.isEmpty() && isAsciiAlpha(input.at(0))) {
        for (qsizetype i = 1; i < input.size(); ++i) {
            const QChar c = input.at(i);
            if (c == u':') {
                colon = i;
                break;
            }
            if (!isAsciiAlpha(c) && !isAsciiDigit(c) && c != u'+' && c != u'-' && c != u'.')
                break;
        }
    }
    if (colon < 0)
        return url;
    url.m_scheme = input.left(colon).toLower();
    if (url.m_scheme != QLatin1String("http") && url.m_scheme != QLatin1String("https")) {
        url.m_kind = Kind::NotWeb;
        return url;
    }

    qsizetype pos = colon + 1;
    while (pos < input.size() && isSlash(input.at(pos)))
        ++pos;
    qsizetype authorityEnd = pos;
    while (authorityEnd < input.size() && !isSlash(input.at(authorityEnd)) &&
           input.at(authorityEnd) != u'?' && input.at(authorityEnd) != u'#')
        ++authorityEnd;
    const QString authority = input.mid(pos, authorityEnd - pos);
    QString rest = input.mid(authorityEnd);
    // Cut off before the query is looked for, so the "?" in "/a#b?c" does not start one.
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0)
        rest.truncate(hash);

    // With "a@b@host" the user is "a@b", stored as "a%40b". Without an "@" the index is -1, and
    // mid(at + 1) below takes the whole authority.
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0) {
        const QStringView userInfo = QStringView(authority).left(at);
        const qsizetype split = userInfo.indexOf(u':');
        url.m_userInfo = percentEncode(split < 0 ? userInfo : userInfo.left(split), EncodeSet::UserInfo);
        if (split >= 0)
            url.m_userInfo += ':' + percentEncode(userInfo.mid(split + 1), EncodeSet::UserInfo);
    }
    const QString hostPort = authority.mid(at + 1);

    // Colons inside brackets belong to an IPv6 address; the first one outside starts the port.
    qsizetype portColon = -1;
    bool inBrackets = false;
    for (qsizetype i = 0; i < hostPort.size(); ++i) {
        const QChar c = hostPort.at(i);
        if (c == u'[')
            inBrackets = true;
        else if (c == u']')
            inBrackets = false;
        else if (c == u':' && !inBrackets) {
            portColon = i;
            break;
        }
    }
    const QString host = portColon < 0 ? hostPort : hostPort.left(portColon);
    if (portColon >= 0) {
        const QStringView digits = QStringView(hostPort).mid(portColon + 1);
        if (!std::all_of(digits.begin(), digits.end(), isAsciiDigit))
            return url;
        if (!digits.isEmpty()) {
            bool ok = false;
            const qlonglong port = digits.size() > 10 ? -1 : digits.toLongLong(&ok);
            if (!ok || port < 0 || port > 65535)
                return url;
            const int defaultPort = url.m_scheme == QLatin1String("https") ? 443 : 80;
            url.m_port = port == defaultPort ? -1 : int(port);
        }
    }
    url.m_host = parseHost(host);
    if (url.m_host.isEmpty())
        return url;

    // A bare "?" is kept, so "/a?" and "/a" stay different.
    const qsizetype question = rest.indexOf(u'?');
    url.m_pathAndQuery = encodePath(question < 0 ? rest : rest.left(question));
    if (question >= 0)
        url.m_pathAndQuery += '?' + percentEncode(QStringView(rest).mid(question + 1), EncodeSet::Query);
    url.m_kind = Kind::Web;
    return url;
}

// Needs no separator before the path, since encodePath() puts a slash first. Without withUserInfo
// both user and password are left out.
QByteArray WebUrl::href(bool withUserInfo) const
{
    if (m_kind != Kind::Web)
        return {};
    QByteArray out = m_scheme.toLatin1() + "://";
    if (withUserInfo && !m_userInfo.isEmpty())
        out += m_userInfo + '@';
    out += m_host;
    if (m_port >= 0)
        out += ':' + QByteArray::number(m_port);
    return out + m_pathAndQuery;
}
