#pragma once

#include <functional>

#include "bookmarks/CharsetDecoder.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QIODevice;

// A streaming HTML tokenizer for bookmark files. It reads its input once, front to back, in
// blocks, and hands out only what it was configured to report: a few tags by name and, while
// text is on, the runs of text between pieces of markup. Everything else (other tags,
// comments, declarations, processing instructions) is consumed without being built.
//
// Bytes are decoded as UTF-8 (a byte that is not part of a valid sequence as ISO-8859-1) until
// a META tag declares a character set; a byte order mark at the start of the input sets UTF-8
// or UTF-16 for good. A META that names UTF-16 or UTF-32 means UTF-8, as in a browser. The
// caller can lock the set in force, after which META tags no longer switch it. Markup is found in the raw
// bytes when the set allows it (ASCII-compatible sets); other sets are turned into UTF-8
// block by block first. Text and attribute values are decoded only when asked for.
//
// Lines are counted as the input is consumed, so that the start of the last reported tag, and
// of the markup that the input ended inside of, can be told as a line and a column.
//
//     HtmlTokenizer t;
//     t.setReportedTags({{"a", true, false}});
//     t.setAttributeNames({"href"});
//     t.start(&file);
//     while (t.next() != HtmlTokenizer::Piece::EndOfInput) ...
class HtmlTokenizer
{
public:
    enum class Piece
    {
        EndOfInput,
        Tag,
        Text
    };
    enum class TagForm
    {
        Start,
        End,
        SelfClosing
    };
    struct TagRule
    {
        QByteArray Name; // lower case
        bool ReportStart;
        bool ReportEnd;
        // Every attribute of a reported start tag is kept, in order (allAttributes()).
        bool AllAttributes = false;
        // The contexts of markup as text (setMarkupAsText) in which the tag is still reported,
        // one bit each; in any other such context it is text.
        unsigned InText = 0;
    };
    // Where a piece of the input starts: line and column, both from 1. The column counts
    // characters where the input is UTF-8 (or turned into it), bytes otherwise.
    struct Position
    {
        qint64 Line = 1;
        qint64 Column = 1;
    };
    // What the input ended inside of, if anything but text.
    enum class Construct
    {
        None,
        Tag,
        AttributeValue,
        Comment
    };
    // One attribute of a tag as written: the name's bytes with their case, the value's bytes
    // before decoding, and whether it was written with "=".
    struct RawAttribute
    {
        std::string Name;
        std::string Value;
        bool HasValue = false;
    };

    HtmlTokenizer();
    ~HtmlTokenizer();
    HtmlTokenizer(const HtmlTokenizer&) = delete;
    HtmlTokenizer& operator=(const HtmlTokenizer&) = delete;

    // Configuration, kept across inputs. tag() and the attribute ids are indexes into these.
    void setReportedTags(const QList<TagRule>& rules);
    void setAttributeNames(const QList<QByteArray>& lowerCaseNames);
    // Bytes read from the input at a time.
    void setBlockSize(qsizetype bytes);
    // Called before every block is read, so a long parse can let its caller's event loop run.
    void setBlockHook(std::function<void()> hook) { m_blockHook = std::move(hook); }

    // Starts afresh on input, reading from its current position; the tokenizer does not own it.
    void start(QIODevice* input);
    // Detaches the input.
    void finish();

    // The next reported piece. Text is reported only while text is on; an empty run is not
    // reported.
    Piece next();
    // Consumes everything up to and including the first start tag (or self-closing tag) with
    // the given id, reporting nothing; false when the input ended first.
    bool skipToStartTag(int tag);
    void setTextEnabled(bool on) { m_textEnabled = on; }
    bool textEnabled() const { return m_textEnabled; }
    // While a context is set (and text is on), markup other than the tags whose InText holds one
    // of its bits is part of the run of text, exactly as written, instead of ending it. 0 ends it.
    void setMarkupAsText(unsigned context) { m_markupContext = context; }
    // From here on META tags no longer change the character set.
    void lockCharset() { m_charsetLocked = true; }

    // The last reported tag; valid until the next call of next().
    int tag() const { return m_tag; }
    TagForm tagForm() const { return m_form; }
    bool hasAttribute(int attribute) const;
    // The value as written, character references decoded; empty when absent.
    QString attribute(int attribute) const;
    // The last reported run of text, character references decoded. A long run is decoded in
    // slices of about TextSliceBytes with the block hook called between them.
    QString text() const;
    static constexpr size_t TextSliceBytes = 1024 * 1024;

    // The attributes of the last reported tag whose rule keeps them all, in order.
    int allAttributeCount() const { return m_allCount; }
    const RawAttribute& allAttribute(int i) const { return m_all[size_t(i)]; }
    // A name or value of allAttribute() as text: decoded from the input's set, and for a value
    // with character references decoded.
    QString decodeName(const std::string& bytes) const { return decodeBytes(bytes); }
    QString decodeValue(const std::string& bytes) const;
    // The same as UTF-8, without a detour through QString when nothing needs decoding: a view
    // of bytes when they already are what the decoding would give, else of the decoded text put
    // into scratch. The view lasts while bytes and scratch stay as they are.
    QByteArrayView valueUtf8(const std::string& bytes, QByteArray& scratch) const;
    QByteArrayView nameUtf8(const std::string& bytes, QByteArray& scratch) const;

    // The character set in force at the current position.
    QByteArray charset() const;

    // Where the last reported tag starts.
    Position tagPosition();
    // What the input ended inside of, and where that began; valid once next() reported the end.
    Construct cutOff() const { return m_cutOff; }
    Position cutOffPosition() const { return m_cutOffAt.At; }
    // Bytes of the input that were not valid in its declared character set and were replaced
    // by U+FFFD in what was decoded so far.
    qint64 replacedBytes() const { return m_decoder.replacedBytes(); }

private:
    enum class Capture
    {
        None,
        Reported,
        Meta
    };

    struct TagScan;
    // A place in the input whose position is worked out once the line count reaches it.
    struct Mark
    {
        size_t Offset = size_t(-1); // in m_buf; -1 once resolved, or never set
        Position At;
    };

    bool refill();
    bool ensure(size_t bytes);
    void discardConsumed();
    Piece reportText();
    bool readMarkup(bool startTag, bool endTag, unsigned char c1);

    // Tags (HtmlTokenizerTag.cpp): one step of the tag's state machine per function.
    bool readTag(bool isEnd);
    bool stepTag(TagScan& s, unsigned char c);
    bool readQuotedValue(TagScan& s);
    bool readUnquotedValue(TagScan& s);
    bool stepTagName(TagScan& s, unsigned char c);
    bool stepBeforeAttributeName(TagScan& s, unsigned char c);
    bool stepAttributeName(TagScan& s, unsigned char c);
    bool stepAfterAttributeName(TagScan& s, unsigned char c);
    bool stepBeforeValue(TagScan& s, unsigned char c);
    bool stepAfterQuotedValue(TagScan& s, unsigned char c);
    bool stepSelfClosingStart(TagScan& s, unsigned char c);
    void finishTagName(TagScan& s);
    void startAttributeName(TagScan& s, unsigned char c);
    void finishAttributeName(TagScan& s);
    bool finishTag(TagScan& s);
    int lookupAttribute(const char* name, int length, Capture capture) const;

    void skipComment();
    void skipPast(char c);
    // Lines and columns: counted over the bytes of m_buf as they are consumed.
    void countTo(size_t offset);
    void resolve(Mark& mark);
    void endsInside(Construct construct);
    void detectByteOrderMark();
    void applyMeta();
    bool switchCharset(QByteArrayView name);
    void beginTranscoding();
    QString decodeBytes(std::string_view bytes) const;
    bool bytesAreUtf8(const std::string& bytes) const;

    QList<TagRule> m_rules;
    std::vector<std::string> m_attributeNames; // configured names, then the three META ones
    int m_metaAttributes = 0;                  // index of the first META attribute
    qsizetype m_blockSize = 64 * 1024;
    std::function<void()> m_blockHook;

    QIODevice* m_input = nullptr;
    std::string m_buf; // unconsumed input from m_pos on, in the stream's byte form
    size_t m_pos = 0;
    std::string m_raw; // a raw block on its way through the transcoder
    bool m_eof = true;
    mutable CharsetDecoder m_decoder;
    bool m_transcoding = false;   // m_buf holds UTF-8 made from another set
    bool m_charsetLocked = false; // META tags no longer switch the set

    // The line count has reached m_countedTo in m_buf, which is at m_position.
    size_t m_countedTo = 0;
    Position m_position;
    Mark m_tagMark;  // the last reported tag
    Mark m_openMark; // markup being read
    Mark m_cutOffAt;
    Construct m_cutOff = Construct::None;

    bool m_textEnabled = false;
    unsigned m_markupContext = 0;
    bool m_pendingTag = false;         // a tag read after a run of text, reported after the run
    size_t m_captureFrom = size_t(-1); // start in m_buf of markup that may turn out to be text
    std::string m_capture;             // captured markup that a refill moved out of m_buf
    std::string m_text;                // the run being read
    std::string m_lastText;            // the last reported run

    int m_skipTo = -1;
    int m_tag = -1;
    TagForm m_form = TagForm::Start;
    uint64_t m_present = 0;
    std::vector<std::string> m_values;
    std::vector<RawAttribute> m_all; // reused from tag to tag; the first m_allCount are current
    int m_allCount = 0;
};
