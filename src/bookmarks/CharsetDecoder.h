#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <memory>
#include <string>

// Turns the bytes of a bookmark file into text in the character set the file declares.
// ISO-8859-1 and UTF-8 are decoded by Qt's own fast paths; every other set goes through Qt's
// ICU-backed QStringDecoder, or iconv where ICU lacks the set. Names are matched without
// regard to case against a fixed list of sets and their usual aliases.
class CharsetDecoder
{
public:
    CharsetDecoder(); // the default: UTF-8, with ISO-8859-1 for bytes that are not UTF-8
    ~CharsetDecoder();
    CharsetDecoder(const CharsetDecoder&) = delete;
    CharsetDecoder& operator=(const CharsetDecoder&) = delete;

    // Switches to the named set. Returns false and changes nothing when the name is not a set
    // of the list, or the set is one this platform cannot decode.
    bool select(QByteArrayView name);
    void selectLatin1();
    // UTF-8 as browsers assume it for a file that declares nothing; a byte that is not part of a
    // valid sequence is read as ISO-8859-1, so that an undeclared Latin-1 file stays readable.
    void selectDefault();
    // Whether valid UTF-8 input decodes to itself.
    bool isUtf8() const { return m_kind == Kind::Utf8 || m_kind == Kind::Utf8Lenient; }
    // The set's name as this decoder knows it ("ISO-8859-1", "UTF-8", "GB18030", ...).
    QByteArray name() const { return m_name; }

    // Whether ASCII bytes stand for themselves, so that markup can be found in the raw bytes.
    // Sets such as UTF-16 or UTF-7 are turned into UTF-8 before the markup is looked for.
    bool isAsciiCompatible() const { return m_asciiCompatible; }

    // Decodes a complete piece of text; nothing carries over between calls.
    QString decode(const char* data, qsizetype size);

    // Streaming: appends the UTF-8 form of data to out. A sequence cut at the end of data is
    // completed by the next call; flush ends the stream.
    void transcode(const char* data, qsizetype size, std::string& out, bool flush);
    void resetStream();

    // Bytes that were not valid in the selected set and came out as U+FFFD, counted over every
    // decode and transcode since the last reset. The default set replaces nothing: a byte that
    // is not UTF-8 is read as ISO-8859-1 there. A lone half of a surrogate pair in UTF-16 counts
    // as one.
    qint64 replacedBytes() const { return m_replaced; }
    void resetReplacedBytes() { m_replaced = 0; }

    // The list of sets this program knows, by their first name, and whether each can be decoded
    // on this platform.
    struct KnownSet
    {
        QByteArray Name;
        bool Available;
    };
    static QList<KnownSet> knownSets();

private:
    struct Backend;
    enum class Kind
    {
        Latin1,
        Utf8,
        Utf8Lenient,
        Qt,
        Iconv
    };
    bool open(Kind kind, const QByteArray& backendName);

    Kind m_kind = Kind::Utf8Lenient;
    QByteArray m_name = "UTF-8";
    bool m_asciiCompatible = true;
    std::unique_ptr<Backend> m_backend;
    qint64 m_replaced = 0;
};
