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
        // Still reported while markup counts as text; otherwise such a tag is text then.
        bool InText = false;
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
    // While on (and text is on), markup other than the tags marked InText is part of the run of
    // text, exactly as written, instead of ending it.
    void setMarkupAsText(bool on) { m_markupAsText = on; }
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
    // The same as UTF-8, without a detour through QString when nothing needs decoding.
    QByteArray valueUtf8(const std::string& bytes) const;
    QByteArray nameUtf8(const std::string& bytes) const;

    // The character set in force at the current position.
    QByteArray charset() const;

private:
    enum class Capture
    {
        None,
        Reported,
        Meta
    };

    bool refill();
    bool ensure(size_t bytes);
    Piece reportText();
    bool readTag(bool isEnd);
    int lookupAttribute(const char* name, int length, Capture capture) const;
    void skipComment();
    void skipPast(char c);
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

    bool m_textEnabled = false;
    bool m_markupAsText = false;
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
