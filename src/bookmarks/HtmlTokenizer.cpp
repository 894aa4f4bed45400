/*
 * Splits a stream of HTML bytes into runs of text and the tags that the rules ask for. next drives
 * it: it searches the buffer for '<', gathers text as raw bytes and passes markup to readMarkup,
 * while refill fetches blocks and discards what has been consumed. Buffer offsets change with
 * that, so marks become line and column before their bytes go. Text and values are decoded only
 * when asked for. A set that is not ASCII-compatible is converted to UTF-8 on its way into the
 * buffer. start has to precede next.
 */
#include "bookmarks/HtmlTokenizer.h"

#include "bookmarks/HtmlEntities.h"

#include <QIODevice>

#include <cstring>

namespace {

const char* const MetaAttributeNames[] = {"charset", "http-equiv", "content"};
// Offsets from m_metaAttributes, in the order of the names above; the two lists must change
// together.
enum MetaAttribute
{
    MetaCharset,
    MetaHttpEquiv,
    MetaContent
};

inline bool isSpace(unsigned char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f';
}

inline bool isAlpha(unsigned char c)
{
    // Setting bit 0x20 maps 'A' (0x41) to 'a' (0x61). No byte other than a letter lands in the
    // range, as those from 0x80 up stay there.
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

bool isAscii(const std::string& bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Sets a META may name that a browser reads as UTF-8: a page whose META could be read at all
// is not in one of them.
bool meansUtf8(QByteArrayView name)
{
    static const char* const Names[] = {
        "utf-16",   "utf-16be",        "utf-16le",  "utf16",   "utf16be",     "utf16le",    "utf-32",
        "utf-32be", "utf-32le",        "utf32",     "utf32be", "utf32le",     "ucs-2",      "ucs-2be",
        "ucs-2le",  "ucs2be",          "ucs2le",    "ucs-4",   "ucs-4be",     "ucs-4le",    "ucs4be",
        "ucs4le",   "iso-10646-ucs-2", "csunicode", "unicode", "unicodefeff", "unicodefffe"};
    const QByteArrayView trimmedName = name.trimmed();
    for (const char* n : Names) {
        if (trimmedName.compare(QByteArrayView(n), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

HtmlTokenizer::HtmlTokenizer()
{
    // Registers META's own names even if the caller never sets any, so that applyMeta's indices
    // are valid.
    setAttributeNames({});
}

HtmlTokenizer::~HtmlTokenizer() = default;

void HtmlTokenizer::setReportedTags(const QList<TagRule>& rules)
{
    m_rules = rules;
}

// The caller's names keep their list index, which is what attribute takes, and META's three follow
// them. With two names given, charset is 2, http-equiv 3 and content 4. Each name has a bit in
// m_present, so the caller can have at most 61.
void HtmlTokenizer::setAttributeNames(const QList<QByteArray>& lowerCaseNames)
{
    m_attributeNames.clear();
    for (const QByteArray& n : lowerCaseNames)
        m_attributeNames.push_back(n.toLower().toStdString());
    m_metaAttributes = int(m_attributeNames.size());
    for (const char* n : MetaAttributeNames)
        m_attributeNames.push_back(n);
    Q_ASSERT(m_attributeNames.size() <= 64);
    m_values.assign(m_attributeNames.size(), std::string());
    m_present = 0;
}

void HtmlTokenizer::setBlockSize(qsizetype bytes)
{
    // With a size of 0, refill would read nothing and take that for the end of the input.
    m_blockSize = std::max<qsizetype>(1, bytes);
}

// Resets the state of a parse but keeps the rules, attribute names and block size. A null input
// counts as already ended, so next reports EndOfInput at once.
void HtmlTokenizer::start(QIODevice* input)
{
    m_input = input;
    m_buf.clear();
    m_pos = 0;
    m_eof = input == nullptr;
    m_decoder.selectDefault();
    m_transcoding = false;
    m_charsetLocked = false;
    m_markupContext = 0;
    m_pendingTag = false;
    m_captureFrom = size_t(-1);
    m_capture.clear();
    m_allCount = 0;
    m_text.clear();
    m_lastText.clear();
    m_skipTo = -1;
    m_tag = -1;
    m_present = 0;
    m_countedTo = 0;
    m_position = Position();
    m_tagMark = Mark();
    m_openMark = Mark();
    m_cutOffAt = Mark();
    m_cutOff = Construct::None;
    m_decoder.resetReplacedBytes();
    // Comes last because it already reads from the input and may change the decoder and the flags
    // set above.
    detectByteOrderMark();
}

void HtmlTokenizer::finish()
{
    m_input = nullptr;
    m_eof = true;
    m_buf.clear();
    m_buf.shrink_to_fit();
    m_raw.clear();
    m_raw.shrink_to_fit();
    m_pos = 0;
    // A title or an attribute of megabytes leaves room that size in the buffers it went
    // through; the tokenizer outlives the parse (its parser stays with the session).
    std::string().swap(m_text);
    std::string().swap(m_lastText);
    std::string().swap(m_capture);
    // Each value is emptied on its own; the vector keeps one entry per attribute name.
    for (std::string& value : m_values)
        std::string().swap(value);
    m_all.clear();
    m_all.shrink_to_fit();
    m_allCount = 0;
}

QByteArray HtmlTokenizer::charset() const
{
    return m_decoder.name();
}

// Adds at least one byte to m_buf or returns false at the end of the input. Consumed bytes are
// dropped first, so pointers into m_buf are stale after a call, and m_pos may have moved to 0.
bool HtmlTokenizer::refill()
{
    if (m_eof)
        return false;
    if (m_pos > 0)
        discardConsumed();
    if (m_blockHook)
        m_blockHook();
    // Transcoding a block may yield nothing, for instance when it holds one byte of a two-byte
    // unit. Another block is read then, rather than reporting an end that has not come.
    for (;;) {
        const size_t old = m_buf.size();
        if (!m_transcoding) {
            m_buf.resize(old + size_t(m_blockSize));
            const qint64 got = m_input->read(m_buf.data() + old, m_blockSize);
            // A failed read returns -1 and, like 0, ends the input; the buffer shrinks back to its
            // old length.
            m_buf.resize(old + size_t(std::max<qint64>(got, 0)));
            if (got > 0)
                return true;
            m_eof = true;
            return false;
        }
        m_raw.resize(size_t(m_blockSize));
        const qint64 got = m_input->read(m_raw.data(), m_blockSize);
        if (got <= 0) {
            // Flushes the decoder. A sequence cut off by the end may still produce output, and
            // then the caller gets true once more.
            m_decoder.transcode(nullptr, 0, m_buf, true);
            m_eof = true;
            return m_buf.size() > old;
        }
        m_decoder.transcode(m_raw.data(), got, m_buf, false);
        if (m_buf.size() > old)
            return true;
    }
}

void HtmlTokenizer::discardConsumed()
{
    // Marks are resolved in the order they were set, before their bytes go.
    resolve(m_tagMark);
    resolve(m_openMark);
    countTo(m_pos);
    // An open capture saves the bytes about to go and continues at the front: with m_captureFrom
    // 10 and m_pos 50, 40 bytes move to m_capture.
    if (m_captureFrom != size_t(-1)) {
        m_capture.append(m_buf, m_captureFrom, m_pos - m_captureFrom);
        m_captureFrom = 0;
    }
    m_buf.erase(0, m_pos);
    m_pos = 0;
    m_countedTo = 0;
}

// Moves m_position over the bytes between m_countedTo and offset. It only goes forward, and an
// offset already passed changes nothing, so marks must be resolved in ascending order.
void HtmlTokenizer::countTo(size_t offset)
{
    if (offset <= m_countedTo)
        return;
    const char* from = m_buf.data() + m_countedTo;
    const char* const to = m_buf.data() + offset;
    for (const char* nl; (nl = static_cast<const char*>(std::memchr(from, '\n', size_t(to - from))));) {
        ++m_position.Line;
        m_position.Column = 1;
        from = nl + 1;
    }
    // In UTF-8, continuation bytes take no column, so a two-byte é counts once. In the other sets
    // each byte counts.
    if (m_transcoding || m_decoder.isUtf8()) {
        for (; from < to; ++from)
            m_position.Column += (static_cast<unsigned char>(*from) & 0xC0) != 0x80 ? 1 : 0;
    } else {
        m_position.Column += to - from;
    }
    m_countedTo = offset;
}

// Turns a mark's offset into a line and column once. The offset size_t(-1) means that there is
// nothing left to resolve, so a second call changes nothing.
void HtmlTokenizer::resolve(Mark& mark)
{
    if (mark.Offset == size_t(-1))
        return;
    countTo(mark.Offset);
    mark.At = m_position;
    mark.Offset = size_t(-1);
}

// If a refill has dropped the tag's bytes since, discardConsumed has resolved the mark and the
// stored position is returned.
HtmlTokenizer::Position HtmlTokenizer::tagPosition()
{
    resolve(m_tagMark);
    return m_tagMark.At;
}

// Records what the input ended in and where that construct began, not where the input stopped. The
// mark is copied because readMarkup clears m_openMark on its way out.
void HtmlTokenizer::endsInside(Construct construct)
{
    resolve(m_openMark);
    m_cutOff = construct;
    m_cutOffAt = m_openMark;
}

// Refills until that many bytes lie ahead of m_pos. After false there may still be fewer, so
// callers check the size before they read them.
bool HtmlTokenizer::ensure(size_t bytes)
{
    while (m_buf.size() - m_pos < bytes) {
        if (!refill())
            return false;
    }
    return true;
}

void HtmlTokenizer::detectByteOrderMark()
{
    ensure(3);
    const std::string_view head(m_buf.data() + m_pos, std::min<size_t>(3, m_buf.size() - m_pos));
    // The mark is dropped rather than consumed, so that it takes no column.
    if (head.substr(0, 3) == "\xEF\xBB\xBF") {
        // A byte order mark outranks any META, as in a browser.
        m_buf.erase(m_pos, 3);
        m_decoder.select("UTF-8");
        m_charsetLocked = true;
    } else if (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF") {
        const bool little = head[0] == '\xFF';
        m_buf.erase(m_pos, 2);
        m_decoder.select(little ? "UTF-16LE" : "UTF-16BE");
        beginTranscoding();
    }
}

void HtmlTokenizer::beginTranscoding()
{
    // The rest of the buffer has not been looked at yet: it goes through the decoder like
    // everything read after it. A stream in a set like this one keeps it to the end.
    discardConsumed();
    // The bytes are moved out first, since m_buf is both the source and the target of the
    // conversion.
    std::string raw;
    raw.swap(m_buf);
    m_transcoding = true;
    m_charsetLocked = true;
    m_decoder.resetStream();
    // If the input has already ended, refill will not run the decoder again, so this call has to
    // flush it as well.
    m_decoder.transcode(raw.data(), qsizetype(raw.size()), m_buf, m_eof);
}

bool HtmlTokenizer::switchCharset(QByteArrayView name)
{
    // Only names from a META take this path. A UTF-16 byte order mark selects its set directly in
    // detectByteOrderMark.
    if (meansUtf8(name))
        return m_decoder.select("UTF-8");
    if (!m_decoder.select(name))
        return false;
    // The search for '<' works on single bytes, which such a set does not allow, so it is
    // converted from here on.
    if (!m_decoder.isAsciiCompatible())
        beginTranscoding();
    return true;
}

// Takes the set from the META's charset attribute or, if that is missing or not accepted, from the
// content of an http-equiv Content-Type. Once the set is locked, by a byte order mark or by
// transcoding, a META changes nothing.
void HtmlTokenizer::applyMeta()
{
    if (m_charsetLocked)
        return;
    const auto present = [this](int i) { return (m_present >> (m_metaAttributes + i)) & 1; };
    if (present(MetaCharset) && switchCharset(attribute(m_metaAttributes + MetaCharset).toLatin1()))
        return;
    if (!present(MetaHttpEquiv) || !present(MetaContent))
        return;
    if (attribute(m_metaAttributes + MetaHttpEquiv)
            .compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) != 0)
        return;

    // "media/type; charset=NAME"
    const QByteArray content = attribute(m_metaAttributes + MetaContent).toLatin1();
    const qsizetype semicolon = content.indexOf(';');
    if (semicolon <= 0)
        return;
    QByteArray rest = content.mid(semicolon + 1).trimmed();
    if (rest.left(7).compare("charset", Qt::CaseInsensitive) != 0)
        return;
    rest = rest.mid(7).trimmed();
    if (!rest.startsWith('='))
        return;
    rest = rest.mid(1).trimmed();
    if (rest.startsWith('"') || rest.startsWith('\''))
        rest = rest.mid(1);
    // For "text/html; charset='koi8-r'" the opening quote is gone by now and the loop stops at the
    // closing one, leaving koi8-r. An empty name changes nothing.
    qsizetype end = 0;
    while (end < rest.size() && !isSpace(rest[end]) && rest[end] != ';' && rest[end] != '"' &&
           rest[end] != '\'')
        ++end;
    if (end == 0)
        return;
    // A name that is not accepted brings back the default, even if an earlier META had chosen
    // another set.
    if (!switchCharset(rest.left(end)))
        m_decoder.selectDefault();
}

// The swap leaves the run in m_lastText, where text finds it until the next run is reported, and
// reuses the other buffer.
HtmlTokenizer::Piece HtmlTokenizer::reportText()
{
    m_lastText.swap(m_text);
    m_text.clear();
    return Piece::Text;
}

HtmlTokenizer::Piece HtmlTokenizer::next()
{
    // This tag was already read when the text before it was reported; its turn comes now.
    if (m_pendingTag) {
        m_pendingTag = false;
        return Piece::Tag;
    }
    for (;;) {
        if (m_pos >= m_buf.size() && !refill()) {
            if (!m_text.empty())
                return reportText();
            return Piece::EndOfInput;
        }
        const char* base = m_buf.data();
        const char* p = base + m_pos;
        const char* end = base + m_buf.size();
        const char* lt = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
        if (!lt) {
            if (m_textEnabled)
                m_text.append(p, size_t(end - p));
            m_pos = m_buf.size();
            continue;
        }
        if (m_textEnabled)
            m_text.append(p, size_t(lt - p));
        m_pos = size_t(lt - base);

        // Three bytes tell a tag from text: '<', perhaps '/', and a letter. ensure may refill, so
        // base, p and lt must not be used from here on. A byte past the end reads as 0, which
        // makes a last '<' plain text.
        ensure(3);
        const size_t avail = m_buf.size() - m_pos;
        const unsigned char c1 = avail > 1 ? static_cast<unsigned char>(m_buf[m_pos + 1]) : 0;
        const unsigned char c2 = avail > 2 ? static_cast<unsigned char>(m_buf[m_pos + 2]) : 0;
        const bool startTag = isAlpha(c1);
        const bool endTag = c1 == '/' && isAlpha(c2);
        if (!startTag && !endTag && c1 != '!' && c1 != '?') {
            if (c1 == '%') {
                // "<%" is text, but it starts a run of its own (except where markup is text).
                if (!m_text.empty() && m_markupContext == 0)
                    return reportText();
                if (m_textEnabled)
                    m_text.append("<%");
                m_pos += 2;
            } else {
                if (m_textEnabled)
                    m_text += '<';
                ++m_pos;
            }
            continue;
        }
        const bool asText = m_markupContext != 0 && m_textEnabled;
        // m_pos still stands on the '<', so the next call finds m_text empty and goes on to read
        // the markup.
        if (!asText && !m_text.empty())
            return reportText();
        // Whether this markup counts as text is known only after it has been read, so its bytes
        // are captured as it goes.
        if (asText) {
            m_captureFrom = m_pos;
            m_capture.clear();
        }
        const bool reported = readMarkup(startTag, endTag, c1);
        if (asText) {
            const size_t from = m_captureFrom;
            m_captureFrom = size_t(-1);
            // The markup as written is what refills saved in m_capture plus what still lies in
            // m_buf. It joins the text unless it is a reported tag whose InText shares a bit with
            // the current context.
            if (!reported || !(m_rules[m_tag].InText & m_markupContext)) {
                m_text += m_capture;
                m_text.append(m_buf, from, m_pos - from);
                continue;
            }
            if (!m_text.empty()) {
                m_pendingTag = true;
                return reportText();
            }
        }
        if (reported)
            return Piece::Tag;
    }
}

// Consumes one piece of markup and tells whether it is a tag to report. m_openMark stays set
// meanwhile, so endsInside knows the beginning even after refills. Comments, declarations and
// processing instructions are passed over.
bool HtmlTokenizer::readMarkup(bool startTag, bool endTag, unsigned char c1)
{
    m_openMark.Offset = m_pos;
    bool reported = false;
    if (startTag || endTag) {
        reported = readTag(endTag);
    } else if (c1 == '!') {
        ensure(4);
        if (m_buf.compare(m_pos, 4, "<!--") == 0) {
            m_pos += 4;
            skipComment();
        } else {
            m_pos += 2;
            skipPast('>');
        }
    } else {
        m_pos += 2;
        skipPast('>');
    }
    if (reported)
        m_tagMark = m_openMark;
    m_openMark = Mark();
    return reported;
}

// Runs next with text gathering off and m_skipTo set until it reports a tag or the input ends. The
// caller's text setting is put back either way.
bool HtmlTokenizer::skipToStartTag(int tag)
{
    const bool textWas = m_textEnabled;
    m_textEnabled = false;
    m_skipTo = tag;
    Piece p;
    do {
        p = next();
    } while (p != Piece::Tag && p != Piece::EndOfInput);
    m_skipTo = -1;
    m_textEnabled = textWas;
    return p == Piece::Tag;
}

// Moves just behind the next c, refilling as needed. An input that ends first is recorded as cut
// off inside a tag, for declarations too.
void HtmlTokenizer::skipPast(char c)
{
    for (;;) {
        if (m_pos >= m_buf.size() && !refill()) {
            endsInside(Construct::Tag);
            return;
        }
        const char* p = m_buf.data() + m_pos;
        const char* hit = static_cast<const char*>(std::memchr(p, c, m_buf.size() - m_pos));
        if (hit) {
            m_pos += size_t(hit - p) + 1;
            return;
        }
        m_pos = m_buf.size();
    }
}

void HtmlTokenizer::skipComment()
{
    // The last three bytes consumed, most recent last. The dashes of "<!--" count, so that
    // "<!-->" and "<!--->" are complete comments.
    char tail[3] = {0, '-', '-'};
    const auto pushTail = [&tail](const char* from, const char* to) {
        // Only the last three bytes matter, so a long stretch is entered near its end.
        for (const char* q = to - from > 3 ? to - 3 : from; q < to; ++q) {
            tail[0] = tail[1];
            tail[1] = tail[2];
            tail[2] = *q;
        }
    };
    for (;;) {
        if (m_pos >= m_buf.size() && !refill()) {
            endsInside(Construct::Comment);
            return;
        }
        const char* base = m_buf.data();
        const char* from = base + m_pos;
        const char* end = base + m_buf.size();
        const char* gt = static_cast<const char*>(std::memchr(from, '>', size_t(end - from)));
        if (!gt) {
            pushTail(from, end);
            m_pos = m_buf.size();
            continue;
        }
        pushTail(from, gt);
        // Both "-->" and "--!>" end a comment. As tail outlives a refill, the end is found even
        // when its dashes came in the previous block.
        if ((tail[1] == '-' && tail[2] == '-') || (tail[0] == '-' && tail[1] == '-' && tail[2] == '!')) {
            m_pos = size_t(gt - base) + 1;
            return;
        }
        // A '>' inside the comment counts as a byte of its own. Otherwise the dashes of "->->"
        // would seem adjacent and end it.
        pushTail(gt, gt + 1);
        m_pos = size_t(gt - base) + 1;
    }
}

bool HtmlTokenizer::hasAttribute(int attribute) const
{
    return attribute >= 0 && attribute < int(m_values.size()) && ((m_present >> attribute) & 1);
}

QString HtmlTokenizer::decodeBytes(std::string_view bytes) const
{
    // The buffer already holds UTF-8 here, whatever set the input was in.
    if (m_transcoding)
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    return m_decoder.decode(bytes.data(), qsizetype(bytes.size()));
}

QString HtmlTokenizer::attribute(int attribute) const
{
    if (!hasAttribute(attribute))
        return QString();
    return HtmlEntities::decode(decodeBytes(m_values[size_t(attribute)]),
                                HtmlEntities::Context::AttributeValue);
}

QString HtmlTokenizer::decodeValue(const std::string& bytes) const
{
    return HtmlEntities::decode(decodeBytes(bytes), HtmlEntities::Context::AttributeValue);
}

// Whether the bytes can be passed on unchanged. ASCII can in every set, as the incompatible ones
// are transcoded; anything else must be valid UTF-8 in a UTF-8 stream.
bool HtmlTokenizer::bytesAreUtf8(const std::string& bytes) const
{
    if (m_transcoding || isAscii(bytes))
        return true;
    return m_decoder.isUtf8() && QByteArrayView(bytes.data(), qsizetype(bytes.size())).isValidUtf8();
}

// Skips the detour through QString when nothing needs decoding. The view points into bytes or
// scratch, so both must outlive it unchanged.
QByteArrayView HtmlTokenizer::valueUtf8(const std::string& bytes, QByteArray& scratch) const
{
    if (bytes.find('&') == std::string::npos && bytesAreUtf8(bytes))
        return QByteArrayView(bytes.data(), qsizetype(bytes.size()));
    scratch = decodeValue(bytes).toUtf8();
    return scratch;
}

// Like valueUtf8, but an '&' in a name is kept as written.
QByteArrayView HtmlTokenizer::nameUtf8(const std::string& bytes, QByteArray& scratch) const
{
    if (bytesAreUtf8(bytes))
        return QByteArrayView(bytes.data(), qsizetype(bytes.size()));
    scratch = decodeBytes(bytes).toUtf8();
    return scratch;
}

QString HtmlTokenizer::text() const
{
    const auto decodeRange = [this](size_t from, size_t to) {
        return HtmlEntities::decode(decodeBytes(std::string_view(m_lastText).substr(from, to - from)),
                                    HtmlEntities::Context::Text);
    };
    if (!m_blockHook || m_lastText.size() <= TextSliceBytes)
        return decodeRange(0, m_lastText.size());
    // A run of tens of megabytes (a title that some page made up) takes a third of a second to
    // decode in one piece. It is decoded in slices, with the block hook between them, each cut
    // just before a space: a space ends every character reference and is a whole character in
    // every set read here, so the slices come out as the whole would.
    QString out;
    for (size_t from = 0; from < m_lastText.size();) {
        // The search starts a full slice further on, so the space that begins this slice is not
        // found again. A run without spaces is decoded in one piece.
        size_t to = m_lastText.find(' ', from + TextSliceBytes);
        if (to == std::string::npos)
            to = m_lastText.size();
        out += decodeRange(from, to);
        from = to;
        if (from < m_lastText.size())
            m_blockHook();
    }
    return out;
}
