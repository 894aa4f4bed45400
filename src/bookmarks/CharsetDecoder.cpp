#include "bookmarks/CharsetDecoder.h"

#include <QList>

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <optional>
#include <utility>

namespace {

// One character set: its names (the first one is how it is reported), then the names under
// which ICU or iconv may offer it, tried in order. "=latin1" and "=utf8" are Qt's fast paths.
// GBK and GB2312 are read as GB18030, which contains both.
struct SetEntry
{
    const char* Names;
    const char* Backends;
};

const SetEntry KnownSetTable[] = {
    {"US-ASCII|ascii|ansi_x3.4-1968|ansi_x3.4-1986|iso-ir-6|iso_646.irv:1991|iso646-us|us|ibm367|cp367|"
     "csascii",
     "US-ASCII|ASCII"},
    {"UTF-8|utf8|unicode-1-1-utf-8", "=utf8"},
    {"UTF-7|utf7|unicode-1-1-utf-7|csunicode11utf7", "UTF-7"},
    {"UTF-16BE|utf16be", "UTF-16BE"},
    {"UTF-16LE|utf16le", "UTF-16LE"},
    {"UTF-32BE|utf32be", "UTF-32BE"},
    {"UTF-32LE|utf32le", "UTF-32LE"},
    {"UCS-2BE|ucs2be", "UCS-2BE|UTF-16BE"},
    {"UCS-2LE|ucs2le", "UCS-2LE|UTF-16LE"},
    {"UCS-4BE|ucs4be", "UCS-4BE|UTF-32BE"},
    {"UCS-4LE|ucs4le", "UCS-4LE|UTF-32LE"},
    {"ISO-8859-1|iso8859-1|iso_8859-1|iso_8859-1:1987|latin1|l1|iso-ir-100|ibm819|cp819|csisolatin1",
     "=latin1"},
    {"ISO-8859-2|iso8859-2|iso_8859-2|iso_8859-2:1987|latin2|l2|iso-ir-101|csisolatin2", "ISO-8859-2"},
    {"ISO-8859-3|iso8859-3|iso_8859-3|iso_8859-3:1988|latin3|l3|iso-ir-109|csisolatin3", "ISO-8859-3"},
    {"ISO-8859-4|iso8859-4|iso_8859-4|iso_8859-4:1988|latin4|l4|iso-ir-110|csisolatin4", "ISO-8859-4"},
    {"ISO-8859-5|iso8859-5|iso_8859-5|iso_8859-5:1988|cyrillic|iso-ir-144|csisolatincyrillic", "ISO-8859-5"},
    {"ISO-8859-6|iso8859-6|iso_8859-6|iso_8859-6:1987|arabic|iso-ir-127|ecma-114|asmo-708|csisolatinarabic",
     "ISO-8859-6"},
    {"ISO-8859-7|iso8859-7|iso_8859-7|iso_8859-7:1987|greek|greek8|iso-ir-126|elot_928|ecma-118|"
     "csisolatingreek",
     "ISO-8859-7"},
    {"ISO-8859-8|iso8859-8|iso_8859-8|iso_8859-8:1988|hebrew|iso-ir-138|csisolatinhebrew|iso-8859-8-i|visual",
     "ISO-8859-8"},
    {"ISO-8859-9|iso8859-9|iso_8859-9|iso_8859-9:1989|latin5|l5|iso-ir-148|csisolatin5", "ISO-8859-9"},
    {"ISO-8859-10|iso8859-10|iso_8859-10|iso_8859-10:1992|latin6|l6|iso-ir-157|csisolatin6", "ISO-8859-10"},
    {"ISO-8859-13|iso8859-13|iso_8859-13|latin7|l7", "ISO-8859-13"},
    {"ISO-8859-14|iso8859-14|iso_8859-14|iso_8859-14:1998|latin8|l8|iso-ir-199|iso-celtic", "ISO-8859-14"},
    {"ISO-8859-15|iso8859-15|iso_8859-15|latin-9|latin9|l9", "ISO-8859-15"},
    {"ISO-8859-16|iso8859-16|iso_8859-16|iso_8859-16:2001|latin10|l10|iso-ir-226", "ISO-8859-16"},
    {"KOI8-R|koi8r|koi8|cskoi8r", "KOI8-R"},
    {"KOI8-U|koi8u", "KOI8-U"},
    {"KOI8-RU|koi8ru", "KOI8-RU"},
    {"WINDOWS-1250|cp1250|x-cp1250", "windows-1250|CP1250"},
    {"WINDOWS-1251|cp1251|x-cp1251", "windows-1251|CP1251"},
    {"WINDOWS-1252|cp1252|x-cp1252", "windows-1252|CP1252"},
    {"WINDOWS-1253|cp1253|x-cp1253", "windows-1253|CP1253"},
    {"WINDOWS-1254|cp1254|x-cp1254", "windows-1254|CP1254"},
    {"WINDOWS-1255|cp1255|x-cp1255", "windows-1255|CP1255"},
    {"WINDOWS-1256|cp1256|x-cp1256", "windows-1256|CP1256"},
    {"WINDOWS-1257|cp1257|x-cp1257", "windows-1257|CP1257"},
    {"WINDOWS-1258|cp1258|x-cp1258", "windows-1258|CP1258"},
    {"WINDOWS-874|cp874|x-cp874|ms874|dos-874", "windows-874|CP874"},
    {"IBM424|cp424|csibm424|ebcdic-cp-he", "IBM424|CP424"},
    {"IBM437|cp437|437|cspc8codepage437", "IBM437|CP437"},
    {"IBM737|cp737", "IBM737|CP737"},
    {"IBM775|cp775|cspc775baltic", "IBM775|CP775"},
    {"IBM850|cp850|850|cspc850multilingual", "IBM850|CP850"},
    {"IBM852|cp852|852|cspcp852", "IBM852|CP852"},
    {"IBM855|cp855|855|csibm855", "IBM855|CP855"},
    {"IBM856|cp856", "IBM856|CP856"},
    {"IBM857|cp857|857|csibm857", "IBM857|CP857"},
    {"IBM860|cp860|860|csibm860", "IBM860|CP860"},
    {"IBM861|cp861|861|cp-is|csibm861", "IBM861|CP861"},
    {"IBM862|cp862|862|cspc862latinhebrew", "IBM862|CP862"},
    {"IBM863|cp863|863|csibm863", "IBM863|CP863"},
    {"IBM864|cp864|csibm864", "IBM864|CP864"},
    {"IBM865|cp865|865|csibm865", "IBM865|CP865"},
    {"IBM866|cp866|866|csibm866", "IBM866|CP866"},
    {"IBM869|cp869|869|cp-gr|csibm869", "IBM869|CP869"},
    {"MACINTOSH|mac|macroman|x-mac-roman|csmacintosh", "macintosh|MACINTOSH"},
    {"X-MAC-CE|x-mac-centraleurroman|maccentraleurope|mac-centraleurope|macce",
     "x-mac-centraleurroman|MAC-CENTRALEUROPE"},
    {"X-MAC-ICELANDIC|maciceland|macicelandic|mac-is", "x-mac-icelandic|MAC-IS"},
    {"X-MAC-CROATIAN|maccroatian", "x-mac-croatian|MACCROATIAN"},
    {"X-MAC-ROMANIAN|macromania|macromanian", "x-mac-romanian|MACROMANIA"},
    {"X-MAC-CYRILLIC|maccyrillic|mac-cyrillic", "x-mac-cyrillic|MAC-CYRILLIC"},
    {"X-MAC-UKRAINIAN|macukraine|macukrainian|mac-uk", "x-mac-ukrainian|MAC-UK"},
    {"X-MAC-DINGBATS|macdingbats", "x-mac-dingbats|MACDINGBATS"},
    {"X-MAC-FARSI|macfarsi", "x-mac-farsi|MACFARSI"},
    {"X-MAC-GREEK|macgreek", "x-mac-greek|MACGREEK"},
    {"X-MAC-TURKISH|macturkish", "x-mac-turkish|MACTURKISH"},
    {"X-MAC-HEBREW|machebrew", "x-mac-hebrew|MACHEBREW"},
    {"X-MAC-ARABIC|macarabic", "x-mac-arabic|MACARABIC"},
    {"X-MAC-THAI|macthai", "x-mac-thai|MACTHAI"},
    {"NEXTSTEP|x-nextstep", "NEXTSTEP"},
    {"TIS-620|tis620|tis620-0|tis620.2529-1|tis620.2533-0", "TIS-620|TIS620"},
    {"JIS_X0201|x0201|cshalfwidthkatakana", "JIS_X0201|JISX0201-1976"},
    {"GB18030", "GB18030"},
    {"GBK|cp936|ms936|windows-936", "GB18030"},
    {"GB2312|csgb2312|gb_2312-80|euc-cn|x-euc-cn|chinese|iso-ir-58|csiso58gb231280", "GB18030"},
    {"BIG5|csbig5|cn-big5|x-x-big5|big-5", "Big5|BIG5"},
};

const SetEntry* findSet(QByteArrayView name)
{
    for (const SetEntry& e : KnownSetTable) {
        for (const QByteArray& alias : QByteArray(e.Names).split('|')) {
            if (QByteArrayView(alias).compare(name, Qt::CaseInsensitive) == 0)
                return &e;
        }
    }
    return nullptr;
}

QByteArray firstName(const SetEntry& e)
{
    const char* bar = std::strchr(e.Names, '|');
    return bar ? QByteArray(e.Names, bar - e.Names) : QByteArray(e.Names);
}

constexpr char ReplacementUtf8[] = "\xEF\xBF\xBD";

} // namespace

// A Qt decoder that tells how many input bytes it could not decode since its last reset: ICU
// replaces them with U+FFFD in some sets and with U+001A in others.
class CountingDecoder : public QStringDecoder
{
public:
    using QStringDecoder::QStringDecoder;
    qsizetype invalidBytes() const { return state.invalidChars; }
};

// The ICU or iconv converters of one set: a stateless one for whole pieces and a stateful one
// for streams.
struct CharsetDecoder::Backend
{
    ~Backend()
    {
        if (Piece != iconv_t(-1))
            iconv_close(Piece);
        if (Stream != iconv_t(-1))
            iconv_close(Stream);
    }

    // Made in place: ICU reports the bytes it could not decode to the decoder's state at the
    // address it had when made.
    std::optional<CountingDecoder> QtPiece;
    std::optional<CountingDecoder> QtStream;
    iconv_t Piece = iconv_t(-1);
    iconv_t Stream = iconv_t(-1);
    std::string Pending; // bytes of a sequence that a stream block cut off
    QChar HighSurrogate; // the first half of a pair whose second half is in the next block
};

namespace {

// Converts with iconv into UTF-8, putting U+FFFD for every byte that does not decode.
// Returns how many input bytes were left unconverted because a sequence was cut off.
size_t iconvToUtf8(iconv_t cd, const char* data, size_t size, std::string& out, bool flush, qint64& replaced)
{
    char* in = const_cast<char*>(data);
    size_t inLeft = size;
    while (inLeft > 0) {
        const size_t before = out.size();
        out.resize(before + inLeft * 4 + 16);
        char* o = out.data() + before;
        size_t oLeft = out.size() - before;
        const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        const int err = errno;
        out.resize(out.size() - oLeft);
        if (r != size_t(-1))
            break;
        if (err == E2BIG)
            continue;
        if (err == EINVAL && !flush)
            return inLeft;
        out += ReplacementUtf8;
        ++replaced;
        ++in;
        --inLeft;
    }
    return 0;
}

// The length of the UTF-8 sequence that c starts, or 0 when no valid sequence starts with it.
qsizetype sequenceLength(unsigned char c)
{
    return c < 0x80                 ? 1
           : c >= 0xC2 && c <= 0xDF ? 2
           : c >= 0xE0 && c <= 0xEF ? 3
           : c >= 0xF0 && c <= 0xF4 ? 4
                                    : 0;
}

// Bytes that are not part of a valid UTF-8 sequence.
qint64 invalidUtf8Bytes(const char* data, qsizetype size)
{
    if (QByteArrayView(data, size).isValidUtf8())
        return 0;
    qint64 invalid = 0;
    for (qsizetype i = 0; i < size;) {
        const qsizetype length = sequenceLength(static_cast<unsigned char>(data[i]));
        if (length > 0 && i + length <= size && QByteArrayView(data + i, length).isValidUtf8()) {
            i += length;
        } else {
            ++invalid;
            ++i;
        }
    }
    return invalid;
}

// Halves of surrogate pairs without their other half, which UTF-8 cannot hold (Qt's UTF-16
// decoder lets them through).
qint64 loneSurrogates(const QString& text)
{
    qint64 lone = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            ++lone;
    }
    return lone;
}

QString decodeLenient(const char* data, qsizetype size)
{
    const QByteArrayView whole(data, size);
    if (whole.isValidUtf8())
        return QString::fromUtf8(whole);
    QString out;
    out.reserve(size);
    for (qsizetype i = 0; i < size;) {
        const auto c = static_cast<unsigned char>(data[i]);
        const qsizetype length = sequenceLength(c);
        if (length > 1 && i + length <= size && QByteArrayView(data + i, length).isValidUtf8()) {
            out += QString::fromUtf8(data + i, length);
            i += length;
        } else {
            out += QChar(char16_t(c));
            ++i;
        }
    }
    return out;
}

} // namespace

CharsetDecoder::CharsetDecoder() = default;

CharsetDecoder::~CharsetDecoder() = default;

void CharsetDecoder::selectDefault()
{
    m_kind = Kind::Utf8Lenient;
    m_name = "UTF-8";
    m_asciiCompatible = true;
    m_backend.reset();
}

void CharsetDecoder::selectLatin1()
{
    m_kind = Kind::Latin1;
    m_name = "ISO-8859-1";
    m_asciiCompatible = true;
    m_backend.reset();
}

bool CharsetDecoder::select(QByteArrayView name)
{
    const SetEntry* e = findSet(name.trimmed());
    if (!e)
        return false;
    for (const QByteArray& b : QByteArray(e->Backends).split('|')) {
        bool ok = false;
        if (b == "=latin1")
            ok = open(Kind::Latin1, {});
        else if (b == "=utf8")
            ok = open(Kind::Utf8, {});
        else
            ok = open(Kind::Qt, b) || open(Kind::Iconv, b);
        if (ok) {
            m_name = firstName(*e);
            return true;
        }
    }
    return false;
}

bool CharsetDecoder::open(Kind kind, const QByteArray& backendName)
{
    auto backend = std::make_unique<Backend>();
    if (kind == Kind::Qt) {
        // A leading U+FEFF of a piece is text, not a byte order mark.
        const auto flags = QStringConverter::Flag::ConvertInitialBom;
        backend->QtPiece.emplace(backendName.constData(), flags | QStringConverter::Flag::Stateless);
        backend->QtStream.emplace(backendName.constData(), flags);
        if (!backend->QtPiece->isValid() || !backend->QtStream->isValid())
            return false;
    } else if (kind == Kind::Iconv) {
        backend->Piece = iconv_open("UTF-8", backendName.constData());
        backend->Stream = iconv_open("UTF-8", backendName.constData());
        if (backend->Piece == iconv_t(-1) || backend->Stream == iconv_t(-1))
            return false;
    } else {
        backend.reset();
    }

    m_kind = kind;
    m_backend = std::move(backend);
    // Markup can be searched in the raw bytes when every printable ASCII character, tab and
    // line break decode to themselves.
    QByteArray probe("\t\n\r");
    for (char c = ' '; c < 127; ++c)
        probe += c;
    const qint64 replaced = m_replaced;
    m_asciiCompatible = decode(probe.constData(), probe.size()) == QLatin1String(probe);
    m_replaced = replaced;
    return true;
}

QString CharsetDecoder::decode(const char* data, qsizetype size)
{
    switch (m_kind) {
    case Kind::Latin1:
        return QString::fromLatin1(data, size);
    case Kind::Utf8:
        m_replaced += invalidUtf8Bytes(data, size);
        return QString::fromUtf8(data, size);
    case Kind::Utf8Lenient:
        return decodeLenient(data, size);
    case Kind::Qt: {
        // Qt's decoders keep a cut-off sequence even when told to be stateless.
        m_backend->QtPiece->resetState();
        QString text = m_backend->QtPiece->decode(QByteArrayView(data, size));
        m_replaced += m_backend->QtPiece->invalidBytes() + loneSurrogates(text);
        return text;
    }
    case Kind::Iconv: {
        iconv(m_backend->Piece, nullptr, nullptr, nullptr, nullptr);
        std::string utf8;
        iconvToUtf8(m_backend->Piece, data, size_t(size), utf8, true, m_replaced);
        return QString::fromStdString(utf8);
    }
    }
    return {};
}

void CharsetDecoder::resetStream()
{
    if (!m_backend)
        return;
    if (m_backend->QtStream)
        m_backend->QtStream->resetState();
    m_backend->HighSurrogate = QChar();
    if (m_backend->Stream != iconv_t(-1))
        iconv(m_backend->Stream, nullptr, nullptr, nullptr, nullptr);
    m_backend->Pending.clear();
}

void CharsetDecoder::transcode(const char* data, qsizetype size, std::string& out, bool flush)
{
    switch (m_kind) {
    case Kind::Latin1: {
        // Each byte of 0x80-0xFF becomes two bytes of UTF-8.
        for (qsizetype i = 0; i < size; ++i) {
            const unsigned char c = static_cast<unsigned char>(data[i]);
            if (c < 0x80) {
                out += char(c);
            } else {
                out += char(0xC0 | (c >> 6));
                out += char(0x80 | (c & 0x3F));
            }
        }
        return;
    }
    case Kind::Utf8:
    case Kind::Utf8Lenient:
        out.append(data, size_t(size));
        return;
    case Kind::Qt: {
        const qsizetype invalidBefore = m_backend->QtStream->invalidBytes();
        QString text = m_backend->QtStream->decode(QByteArrayView(data, size));
        m_replaced += m_backend->QtStream->invalidBytes() - invalidBefore;
        // A surrogate pair cut by the block end must reach UTF-8 in one piece.
        if (!m_backend->HighSurrogate.isNull())
            text.prepend(std::exchange(m_backend->HighSurrogate, QChar()));
        if (!flush && !text.isEmpty() && text.back().isHighSurrogate()) {
            m_backend->HighSurrogate = text.back();
            text.chop(1);
        }
        m_replaced += loneSurrogates(text);
        const QByteArray utf8 = text.toUtf8();
        out.append(utf8.constData(), size_t(utf8.size()));
        return;
    }
    case Kind::Iconv: {
        std::string& pending = m_backend->Pending;
        pending.append(data, size_t(size));
        const size_t left =
            iconvToUtf8(m_backend->Stream, pending.data(), pending.size(), out, flush, m_replaced);
        pending.erase(0, pending.size() - left);
        return;
    }
    }
}

QList<CharsetDecoder::KnownSet> CharsetDecoder::knownSets()
{
    QList<KnownSet> sets;
    for (const SetEntry& e : KnownSetTable) {
        CharsetDecoder d;
        sets.append({firstName(e), d.select(firstName(e))});
    }
    return sets;
}
