/*
 * Packs a bookmark's attributes into one byte block and reads them back. The append methods end in
 * appendEntry(), which adds one entry at the end; read() decodes one entry and returns where the
 * next begins, so a walk starts at 0 and stops at the block's size. Nothing marks the borders
 * between entries, so the writing and reading sides must agree on the layout byte for byte.
 */
#include "bookmarks/BookmarkAttributes.h"

#include <iterator>

namespace {

// Each entry: a flags byte; the name, as a one-byte code when it is one of the names browsers
// write (in their case) or else as a length and its bytes; then, for an attribute with a value
// of its own, the value's length and bytes. Lengths are 7 bits a byte, low bits first.
enum Flag : unsigned
{
    HasValue = 1,
    IsUrl = 2,
    KnownName = 4,
};

// A name's place in this list is its code in the block. The code is one byte, so the list must not
// grow past 256 names. Upper and lower case forms are separate entries, so that a name comes back
// in the case it was written.
const char* const KnownNames[] = {
    "HREF",
    "ADD_DATE",
    "LAST_MODIFIED",
    "LAST_VISIT",
    "ICON",
    "ICON_URI",
    "TAGS",
    "SHORTCUTURL",
    "FOLDED",
    "PERSONAL_TOOLBAR_FOLDER",
    "LAST_CHARSET",
    "PRIVATE",
    "FEEDURL",
    "WEB_PANEL",
    "POST_DATA",
    "UNFILED_BOOKMARKS_FOLDER",
    "ID",
    "href",
    "add_date",
    "tags",
    "private",
    "last_modified",
    "icon",
};
constexpr int KnownNameCount = int(std::size(KnownNames));

int knownCode(QByteArrayView name)
{
    // The comparison is exact: "Href" has no code and is stored letter by letter.
    for (int i = 0; i < KnownNameCount; ++i) {
        if (name == KnownNames[i])
            return i;
    }
    return -1;
}

void appendLength(QByteArray& out, qsizetype n)
{
    auto v = static_cast<quint64>(n);
    do {
        const char byte = char(v & 0x7F);
        v >>= 7;
        // The high bit says that more bytes follow. A length of 300 becomes 0xAC (the low 7 bits,
        // 44, plus the high bit) and then 0x02; a length of 0 still writes one byte.
        out += v ? char(byte | 0x80) : byte;
    } while (v);
}

qsizetype readLength(const QByteArray& data, qsizetype& pos)
{
    quint64 v = 0;
    for (int shift = 0; pos < data.size(); shift += 7) {
        const auto byte = static_cast<unsigned char>(data[pos++]);
        // Undoes appendLength(): 0xAC and 0x02 give 44 + (2 << 7) = 300. pos ends just after the
        // last length byte.
        v |= quint64(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            break;
    }
    return qsizetype(v);
}

} // namespace

void BookmarkAttributes::appendEntry(QByteArrayView nameUtf8, QByteArrayView valueUtf8, unsigned flags)
{
    const int code = knownCode(nameUtf8);
    // Must be set before the flags byte is written, since read() decides from it how the name is
    // stored.
    if (code >= 0)
        flags |= KnownName;
    m_data += char(flags);
    if (code >= 0) {
        m_data += char(code);
    } else {
        appendLength(m_data, nameUtf8.size());
        m_data += nameUtf8;
    }
    // The URL entry has a value but stores none. HREF added through appendUrl() takes two bytes:
    // flags 7 (1 + 2 + 4) and code 0.
    if ((flags & HasValue) && !(flags & IsUrl)) {
        appendLength(m_data, valueUtf8.size());
        m_data += valueUtf8;
    }
}

void BookmarkAttributes::append(QByteArrayView nameUtf8, QByteArrayView valueUtf8, bool hasValue)
{
    appendEntry(nameUtf8, valueUtf8, hasValue ? HasValue : 0u);
}

void BookmarkAttributes::appendText(const QString& name, const QString& value, bool hasValue)
{
    // The temporary UTF-8 arrays live until the call ends, and append() copies their bytes into
    // the block.
    append(QByteArrayView(name.toUtf8()), QByteArrayView(value.toUtf8()), hasValue);
}

void BookmarkAttributes::appendUrl(QByteArrayView nameUtf8)
{
    appendEntry(nameUtf8, {}, HasValue | IsUrl);
}

qsizetype BookmarkAttributes::read(qsizetype pos, Entry& e) const
{
    const auto flags = static_cast<unsigned char>(m_data[pos++]);
    e.HasValue = flags & HasValue;
    e.IsUrl = flags & IsUrl;
    if (flags & KnownName) {
        const int code = static_cast<unsigned char>(m_data[pos++]);
        e.Name = QByteArrayView(KnownNames[code < KnownNameCount ? code : 0]);
    } else {
        const qsizetype n = readLength(m_data, pos);
        // This view, like that of the value below, points into m_data, so the entry is usable only
        // until the block changes.
        e.Name = QByteArrayView(m_data.constData() + pos, n);
        pos += n;
    }
    // find() reuses one Entry for the whole walk, so an attribute without a value must not keep
    // the value of the one before.
    e.Value = {};
    if (e.HasValue && !e.IsUrl) {
        const qsizetype n = readLength(m_data, pos);
        e.Value = QByteArrayView(m_data.constData() + pos, n);
        pos += n;
    }
    return pos;
}

QList<BookmarkAttributes::Attribute> BookmarkAttributes::list(const QString& url) const
{
    QList<Attribute> out;
    forEach(url, [&out](const Attribute& a) { out.append(a); });
    return out;
}

const BookmarkAttributes::Entry* BookmarkAttributes::find(QLatin1StringView name, Entry& e) const
{
    for (qsizetype pos = 0; pos < m_data.size();) {
        pos = read(pos, e);
        // The first match wins, so with both HREF and href present the one written earlier is
        // returned.
        if (QLatin1StringView(e.Name.data(), e.Name.size()).compare(name, Qt::CaseInsensitive) == 0)
            return &e;
    }
    return nullptr;
}

QString BookmarkAttributes::value(QLatin1StringView name, const QString& url) const
{
    Entry e;
    if (!find(name, e))
        return QString();
    // Without a url argument the URL entry reads as empty. An attribute without a value also reads
    // as empty, like a missing one; contains() tells them apart.
    return e.IsUrl ? url : QString::fromUtf8(e.Value);
}

bool BookmarkAttributes::contains(QLatin1StringView name) const
{
    Entry e;
    return find(name, e) != nullptr;
}
