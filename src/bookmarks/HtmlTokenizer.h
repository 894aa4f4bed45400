#pragma once

#include <functional>

#include "bookmarks/CharsetDecoder.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QIODevice;

// A streaming HTML tokenizer for bookmark files. It reads its input once, front to back, in
// blocks, and hands out only what it was configured to report: a few tags by name and, while
// text is on, the runs of text between pieces of markup. Everything else (other tags,
// comments, declarations, processing instructions) is consumed without being built.
//
// Bytes are decoded as ISO-8859-1 until a META tag declares a character set; a byte order
// mark at the start of the input sets UTF-8 or UTF-16 instead. Markup is found in the raw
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

    // The last reported tag; valid until the next call of next().
    int tag() const { return m_tag; }
    TagForm tagForm() const { return m_form; }
    bool hasAttribute(int attribute) const;
    // The value as written, character references decoded; empty when absent.
    QString attribute(int attribute) const;
    // The last reported run of text, character references decoded.
    QString text() const;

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
    QString decodeBytes(const std::string& bytes) const;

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
    std::string m_text;     // the run being read
    std::string m_lastText; // the last reported run

    int m_skipTo = -1;
    int m_tag = -1;
    TagForm m_form = TagForm::Start;
    uint64_t m_present = 0;
    std::vector<std::string> m_values;
};
