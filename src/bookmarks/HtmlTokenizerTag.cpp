// The tokenizer's tags: a state machine over the bytes of one tag, from its name to its ">",
// that keeps only what a configured tag needs (its attributes, or a META's three).

#include "bookmarks/HtmlTokenizer.h"

#include <cstring>

namespace {

// Only names shorter than this can match: finishTagName ignores a full buffer, so 15 bytes is the
// longest tag name a rule can have.
constexpr int MaxTagName = 16;
// A name of exactly 32 bytes still counts; a length of 33 marks one that was too long.
constexpr int MaxAttributeName = 32;

inline bool isSpace(unsigned char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f';
}

// Folds ASCII letters only, so bytes of multi-byte characters pass through unchanged. The
// configured names are compared byte for byte with the result and have to be lower case.
inline char toLower(unsigned char c)
{
    return char(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
}

} // namespace

// What is known of the tag being read.
struct HtmlTokenizer::TagScan
{
    enum class State
    {
        TagName,
        BeforeAttributeName,
        AttributeName,
        AfterAttributeName,
        BeforeValue,
        QuotedValue,
        UnquotedValue,
        AfterQuotedValue,
        SelfClosingStart
    };

    explicit TagScan(bool isEnd) : IsEnd(isEnd) {}

    State At = State::TagName;
    const bool IsEnd;
    // Lower-cased and not terminated; only the first NameLength bytes are set.
    char Name[MaxTagName];
    int NameLength = 0;
    int Tag = -1;
    bool IsMeta = false;
    Capture Kept = Capture::None;
    char AttributeName[MaxAttributeName];
    int AttributeLength = 0;
    // Points into m_values, not into m_buf, so it survives a refill in the middle of a value. Null
    // means the value's bytes are skipped.
    std::string* Value = nullptr; // where the current attribute's value goes, if anywhere
    bool KeepAll = false;
    RawAttribute* All = nullptr; // the current attribute's entry when the tag keeps them all
    char Quote = 0;
    bool SelfClosing = false;
};

// Expects m_pos at the "<" and steps over it, or over "</", so that the first step sees the name's
// first byte. Whatever must outlast a step lives in s, because a refill may change m_buf and m_pos
// between any two bytes.
bool HtmlTokenizer::readTag(bool isEnd)
{
    using State = TagScan::State;
    TagScan s(isEnd);
    m_pos += isEnd ? 2 : 1;
    for (;;) {
        if (m_pos >= m_buf.size() && !refill()) {
            // A tag cut off by the end of the input is dropped.
            endsInside(s.At == State::QuotedValue ? Construct::AttributeValue : Construct::Tag);
            return false;
        }
        bool complete = false;
        // Values are taken in runs, as much as the buffer holds at once; the other states go byte
        // by byte.
        if (s.At == State::QuotedValue)
            complete = readQuotedValue(s);
        else if (s.At == State::UnquotedValue)
            complete = readUnquotedValue(s);
        else
            complete = stepTag(s, static_cast<unsigned char>(m_buf[m_pos]));
        if (complete)
            return finishTag(s);
    }
}

// Each step consumes what it looked at and returns true once the tag's ">" is consumed.
bool HtmlTokenizer::stepTag(TagScan& s, unsigned char c)
{
    using State = TagScan::State;
    switch (s.At) {
    case State::TagName:
        return stepTagName(s, c);
    case State::BeforeAttributeName:
        return stepBeforeAttributeName(s, c);
    case State::AttributeName:
        return stepAttributeName(s, c);
    case State::AfterAttributeName:
        return stepAfterAttributeName(s, c);
    case State::BeforeValue:
        return stepBeforeValue(s, c);
    case State::AfterQuotedValue:
        return stepAfterQuotedValue(s, c);
    case State::SelfClosingStart:
        return stepSelfClosingStart(s, c);
    // readTag handles these two itself, so they do not get here.
    case State::QuotedValue:
    case State::UnquotedValue:
        break;
    }
    return false;
}

// Takes everything up to the matching quote, so a ">" or the other kind of quote is part of the
// value. Without a closing quote in the buffer it takes the rest and stays in this state, and the
// next call appends what follows after the refill. It cannot complete a tag, hence the constant
// false.
bool HtmlTokenizer::readQuotedValue(TagScan& s)
{
    const char* p = m_buf.data() + m_pos;
    const size_t n = m_buf.size() - m_pos;
    const char* hit = static_cast<const char*>(std::memchr(p, s.Quote, n));
    const size_t length = hit ? size_t(hit - p) : n;
    if (s.Value)
        s.Value->append(p, length);
    if (s.All)
        s.All->Value.append(p, length);
    m_pos += length;
    if (hit) {
        ++m_pos;
        s.At = TagScan::State::AfterQuotedValue;
    }
    return false;
}

// Only white space or ">" ends the value; "/" belongs to it. So <a href=x/> gives the value "x/"
// and a plain start tag, not a self-closing one.
bool HtmlTokenizer::readUnquotedValue(TagScan& s)
{
    const char* p = m_buf.data() + m_pos;
    const char* end = m_buf.data() + m_buf.size();
    const char* q = p;
    while (q < end && !isSpace(static_cast<unsigned char>(*q)) && *q != '>')
        ++q;
    if (s.Value)
        s.Value->append(p, size_t(q - p));
    if (s.All)
        s.All->Value.append(p, size_t(q - p));
    m_pos += size_t(q - p);
    // The value may go on in the next block, so the state stays as it is.
    if (q == end)
        return false;
    s.At = TagScan::State::BeforeAttributeName;
    ++m_pos;
    return *q == '>';
}

bool HtmlTokenizer::stepTagName(TagScan& s, unsigned char c)
{
    ++m_pos;
    if (isSpace(c) || c == '/' || c == '>') {
        finishTagName(s);
        s.At = c == '/' ? TagScan::State::SelfClosingStart : TagScan::State::BeforeAttributeName;
        return c == '>';
    }
    // Further bytes are dropped, but the length stays at MaxTagName, which finishTagName takes as
    // no match.
    if (s.NameLength < MaxTagName)
        s.Name[s.NameLength++] = toLower(c);
    return false;
}

// A "=" here has no name before it and becomes the first byte of one.
bool HtmlTokenizer::stepBeforeAttributeName(TagScan& s, unsigned char c)
{
    ++m_pos;
    if (c == '>')
        return true;
    if (c == '/')
        s.At = TagScan::State::SelfClosingStart;
    else if (!isSpace(c))
        startAttributeName(s, c);
    return false;
}

bool HtmlTokenizer::stepAttributeName(TagScan& s, unsigned char c)
{
    using State = TagScan::State;
    ++m_pos;
    if (isSpace(c) || c == '/' || c == '>' || c == '=') {
        finishAttributeName(s);
        if (c == '>')
            return true;
        s.At = c == '/' ? State::SelfClosingStart : c == '=' ? State::BeforeValue : State::AfterAttributeName;
        // The entry is let go when no "=" follows directly; stepAfterAttributeName picks it up
        // again if one comes after spaces. s.Value needs no such care, as it stays set until the
        // next name starts.
        if (s.All && c == '=')
            s.All->HasValue = true;
        else if (c != '=')
            s.All = nullptr;
        return false;
    }
    // Once over the limit the length sticks at 33, so a long name is never mistaken for a
    // configured one that equals its first 32 bytes. The raw entry still gets the whole name.
    if (s.AttributeLength < MaxAttributeName)
        s.AttributeName[s.AttributeLength++] = toLower(c);
    else
        s.AttributeLength = MaxAttributeName + 1;
    if (s.All)
        s.All->Name += char(c);
    return false;
}

bool HtmlTokenizer::stepAfterAttributeName(TagScan& s, unsigned char c)
{
    using State = TagScan::State;
    ++m_pos;
    if (c == '>')
        return true;
    if (c == '/')
        s.At = State::SelfClosingStart;
    else if (c == '=')
        s.At = State::BeforeValue;
    else if (!isSpace(c))
        startAttributeName(s, c);
    // "name =value": the value belongs to the name before the spaces.
    if (c == '=' && s.KeepAll && m_allCount > 0) {
        // No new name has started since the spaces, so the last entry is still this attribute's.
        s.All = &m_all[size_t(m_allCount - 1)];
        s.All->HasValue = true;
    }
    return false;
}

bool HtmlTokenizer::stepBeforeValue(TagScan& s, unsigned char c)
{
    if (c == '"' || c == '\'') {
        ++m_pos;
        s.Quote = char(c);
        s.At = TagScan::State::QuotedValue;
        return false;
    }
    // As in <a href=>: the attribute is present with an empty value.
    if (c == '>') {
        ++m_pos;
        return true;
    }
    if (isSpace(c))
        ++m_pos;
    else
        s.At = TagScan::State::UnquotedValue; // c is the value's first byte
    return false;
}

bool HtmlTokenizer::stepAfterQuotedValue(TagScan& s, unsigned char c)
{
    if (c == '>') {
        ++m_pos;
        return true;
    }
    // Anything else starts the next attribute, even without a space before it.
    s.At = c == '/' ? TagScan::State::SelfClosingStart : TagScan::State::BeforeAttributeName;
    // Any other byte is left in place for stepBeforeAttributeName, so in a="1"b="2" the b is not
    // lost.
    if (isSpace(c) || c == '/')
        ++m_pos;
    return false;
}

// Only a "/" directly before ">" makes the tag self-closing: <br/> is, <br/ > is not.
bool HtmlTokenizer::stepSelfClosingStart(TagScan& s, unsigned char c)
{
    if (c == '>') {
        ++m_pos;
        s.SelfClosing = true;
        return true;
    }
    // A "/" that does not end the tag is nothing; c is looked at again.
    s.At = TagScan::State::BeforeAttributeName;
    return false;
}

void HtmlTokenizer::finishTagName(TagScan& s)
{
    if (s.NameLength < MaxTagName) {
        const QByteArrayView name(s.Name, s.NameLength);
        // The first rule with the name wins, and its index becomes the tag's id.
        for (int i = 0; i < m_rules.size() && s.Tag < 0; ++i) {
            if (m_rules[i].Name == name)
                s.Tag = i;
        }
        s.IsMeta = !s.IsEnd && name == "meta";
    }
    // META comes first, even when a rule reports it: its values then go to the META ids, and
    // AllAttributes has no effect on it. In skipToStartTag, other tags than the wanted one keep
    // nothing.
    if (s.IsMeta)
        s.Kept = Capture::Meta;
    else if (s.Tag >= 0 && !s.IsEnd && m_rules[s.Tag].ReportStart && (m_skipTo < 0 || m_skipTo == s.Tag))
        s.Kept = Capture::Reported;
    if (s.Kept != Capture::None)
        m_present = 0;
    s.KeepAll = s.Kept == Capture::Reported && m_rules[s.Tag].AllAttributes;
    if (s.KeepAll)
        m_allCount = 0;
}

void HtmlTokenizer::startAttributeName(TagScan& s, unsigned char c)
{
    s.AttributeLength = 0;
    s.AttributeName[s.AttributeLength++] = toLower(c);
    s.Value = nullptr;
    s.At = TagScan::State::AttributeName;
    if (s.KeepAll) {
        // Entries are reused, so their old contents have to be cleared below. Growing m_all may
        // move its elements, which is why s.All is taken only afterwards.
        if (size_t(m_allCount) == m_all.size())
            m_all.emplace_back();
        s.All = &m_all[size_t(m_allCount++)];
        s.All->Name.assign(1, char(c));
        s.All->Value.clear();
        s.All->HasValue = false;
    }
}

// Decides where the coming value goes. In <a href=x HREF=y> the second name finds its bit in
// m_present set, s.Value stays null and "x" is kept; a tag that keeps all attributes still lists
// both.
void HtmlTokenizer::finishAttributeName(TagScan& s)
{
    s.Value = nullptr;
    if (s.Kept == Capture::None || s.AttributeLength > MaxAttributeName)
        return;
    // Only the first of attributes with one name counts, as in a browser.
    const int id = lookupAttribute(s.AttributeName, s.AttributeLength, s.Kept);
    if (id < 0 || ((m_present >> id) & 1))
        return;
    // One bit per id, so ids have to stay below 64. The bit is set before any value is read, so a
    // name without "=" counts as present and empty.
    m_present |= uint64_t(1) << id;
    s.Value = &m_values[size_t(id)];
    s.Value->clear();
}

bool HtmlTokenizer::finishTag(TagScan& s)
{
    // Done before the tag is reported, and with m_pos already past the ">", so a switch of the
    // character set concerns only what follows the tag.
    if (s.IsMeta)
        applyMeta();
    // While skipping, the wanted start tag counts whatever its rule's ReportStart says, and its
    // end tag does not.
    const bool reported =
        s.Tag >= 0 && (m_skipTo >= 0 ? !s.IsEnd && s.Tag == m_skipTo
                                     : (s.IsEnd ? m_rules[s.Tag].ReportEnd : m_rules[s.Tag].ReportStart));
    if (reported) {
        m_tag = s.Tag;
        m_form = s.IsEnd ? TagForm::End : s.SelfClosing ? TagForm::SelfClosing : TagForm::Start;
    }
    return reported;
}

// Searches only one part of m_attributeNames, so a configured name that equals a META one keeps an
// id and value of its own. Returns -1 for a name that is not wanted.
int HtmlTokenizer::lookupAttribute(const char* name, int length, Capture capture) const
{
    const int first = capture == Capture::Meta ? m_metaAttributes : 0;
    const int last = capture == Capture::Meta ? int(m_attributeNames.size()) : m_metaAttributes;
    for (int i = first; i < last; ++i) {
        const std::string& n = m_attributeNames[size_t(i)];
        if (int(n.size()) == length && std::memcmp(n.data(), name, size_t(length)) == 0)
            return i;
    }
    return -1;
}
