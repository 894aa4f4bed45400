// A body's bytes to text: which character set the page is in, named as a browser reads it.

#include "checker/PageJudgeText.h"

#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace PageJudgeText {

namespace {

QByteArray charsetParameter(QByteArrayView value)
{
    const QByteArray lower = value.toByteArray().toLower();
    for (qsizetype at = lower.indexOf("charset"); at >= 0; at = lower.indexOf("charset", at + 7)) {
        qsizetype p = at + 7;
        while (p < lower.size() && lower.at(p) == ' ')
            ++p;
        if (p >= lower.size() || lower.at(p) != '=')
            continue;
        ++p;
        while (p < lower.size() && (lower.at(p) == ' ' || lower.at(p) == '"' || lower.at(p) == '\''))
            ++p;
        const qsizetype start = p;
        while (p < lower.size() && (std::isalnum(static_cast<unsigned char>(lower.at(p))) ||
                                    QByteArrayView("_.:-").contains(lower.at(p))))
            ++p;
        if (p > start)
            return lower.sliced(start, p - start);
    }
    return {};
}

// A <meta charset> or http-equiv Content-Type in the head.
QByteArray metaCharset(QByteArrayView bytes)
{
    QByteArray head = bytes.first(std::min<qsizetype>(bytes.size(), 8192)).toByteArray().toLower();
    for (const char* end : {"<body", "</head"}) {
        const qsizetype at = head.indexOf(end);
        if (at >= 0)
            head.truncate(at);
    }
    for (qsizetype at = head.indexOf("<meta"); at >= 0; at = head.indexOf("<meta", at + 5)) {
        const qsizetype close = head.indexOf('>', at);
        const QByteArray found =
            charsetParameter(QByteArrayView(head).sliced(at, (close < 0 ? head.size() : close) - at));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

// Labels as browsers read them: GB2312 and GBK pages are decoded as GB18030, ISO-8859-1 and
// ASCII as Windows-1252, EUC-KR as its Windows superset.
QByteArray decoderName(QByteArray label)
{
    label = label.trimmed().toLower();
    if (label.isEmpty())
        return {};
    static const QHash<QByteArray, QByteArray> aliases = {
        {"utf8", "UTF-8"},
        {"utf-8", "UTF-8"},
        {"unicode-1-1-utf-8", "UTF-8"},
        {"utf-16", "UTF-8"},
        {"utf-16le", "UTF-8"},
        {"utf-16be", "UTF-8"},
        {"gb2312", "GB18030"},
        {"gbk", "GB18030"},
        {"x-gbk", "GB18030"},
        {"gb_2312-80", "GB18030"},
        {"csgb2312", "GB18030"},
        {"chinese", "GB18030"},
        {"cp936", "GB18030"},
        {"windows-936", "GB18030"},
        {"gb18030", "GB18030"},
        {"big5", "Big5-HKSCS"},
        {"big5-hkscs", "Big5-HKSCS"},
        {"cn-big5", "Big5-HKSCS"},
        {"x-x-big5", "Big5-HKSCS"},
        {"csbig5", "Big5-HKSCS"},
        {"shift_jis", "windows-31j"},
        {"shift-jis", "windows-31j"},
        {"sjis", "windows-31j"},
        {"x-sjis", "windows-31j"},
        {"ms_kanji", "windows-31j"},
        {"windows-31j", "windows-31j"},
        {"cp932", "windows-31j"},
        {"euc-kr", "windows-949"},
        {"ks_c_5601-1987", "windows-949"},
        {"cp949", "windows-949"},
        {"windows-949", "windows-949"},
        {"iso-8859-1", "windows-1252"},
        {"latin1", "windows-1252"},
        {"l1", "windows-1252"},
        {"us-ascii", "windows-1252"},
        {"ascii", "windows-1252"},
        {"windows-1252", "windows-1252"},
        {"cp1252", "windows-1252"},
    };
    const QByteArray name = aliases.value(label, label);
    if (QStringDecoder(name.constData()).isValid())
        return name;
    // Fall back on the plain names where ICU lacks the browser's superset.
    static const QHash<QByteArray, QByteArray> plain = {
        {"Big5-HKSCS", "Big5"}, {"windows-31j", "Shift_JIS"}, {"windows-949", "EUC-KR"}};
    const QByteArray fallback = plain.value(name);
    if (!fallback.isEmpty() && QStringDecoder(fallback.constData()).isValid())
        return fallback;
    return {};
}

} // namespace

QString decodeBody(QByteArrayView bytes, const QByteArray& contentType)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.sliced(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                          : QStringConverter::Utf16BE);
        return utf16.decode(bytes.sliced(2));
    }
    QByteArray name = decoderName(charsetParameter(contentType));
    if (name.isEmpty())
        name = decoderName(metaCharset(bytes));
    if (!name.isEmpty() && name != "UTF-8") {
        QStringDecoder decoder(name.constData());
        return decoder.decode(bytes);
    }
    // A multi-byte sequence cut at the end of a partial body stays in the decoder's state and is
    // no error; any invalid byte means the page was never UTF-8.
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError() || name == "UTF-8")
        return text;
    QStringDecoder latin(decoderName("windows-1252").constData());
    return latin.isValid() ? QString(latin.decode(bytes)) : QString::fromLatin1(bytes);
}

} // namespace PageJudgeText
