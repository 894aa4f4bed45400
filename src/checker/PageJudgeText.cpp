// The markup scan of a page, character references and all, and the parts of its title.

#include "checker/PageJudgeText.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace PageJudgeText {

namespace {

// Walks the HTML once from left to right and turns it into the facts the rules judge: title, first
// heading, short blocks of text, amounts of text and links, and signs from the head. The loop in
// run() hands each tag to startTag() or endTag() and what lies between to text(), which share the
// state of the open heading, link, hidden element and block. Input may end anywhere: the scan
// stops at the first unfinished piece and keeps what it has. Nothing is reset, so a PageScan is
// run once. normalized() and segmentsOf() then bring texts into the form the rules compare.
QString decodeEntities(QStringView text)
{
    if (!text.contains(u'&'))
        return text.toString();
    // Names are matched with their case, and one that is not listed stays in the text as written,
    // ampersand included.
    static const QHash<QString, char16_t> named = {
        {QStringLiteral("amp"), u'&'},     {QStringLiteral("lt"), u'<'},
        {QStringLiteral("gt"), u'>'},      {QStringLiteral("quot"), u'"'},
        {QStringLiteral("apos"), u'\''},   {QStringLiteral("nbsp"), 0xA0},
        {QStringLiteral("ndash"), 0x2013}, {QStringLiteral("mdash"), 0x2014},
        {QStringLiteral("middot"), 0xB7},  {QStringLiteral("raquo"), 0xBB},
        {QStringLiteral("laquo"), 0xAB},   {QStringLiteral("hellip"), 0x2026},
        {QStringLiteral("copy"), 0xA9},    {QStringLiteral("rsquo"), 0x2019},
        {QStringLiteral("lsquo"), 0x2018}, {QStringLiteral("rdquo"), 0x201D},
        {QStringLiteral("ldquo"), 0x201C}, {QStringLiteral("bull"), 0x2022},
        {QStringLiteral("eacute"), 0xE9},  {QStringLiteral("egrave"), 0xE8},
        {QStringLiteral("ecirc"), 0xEA},   {QStringLiteral("agrave"), 0xE0},
        {QStringLiteral("aacute"), 0xE1},  {QStringLiteral("acirc"), 0xE2},
        {QStringLiteral("ccedil"), 0xE7},  {QStringLiteral("iacute"), 0xED},
        {QStringLiteral("oacute"), 0xF3},  {QStringLiteral("ocirc"), 0xF4},
        {QStringLiteral("uacute"), 0xFA},  {QStringLiteral("ntilde"), 0xF1},
        {QStringLiteral("auml"), 0xE4},    {QStringLiteral("ouml"), 0xF6},
        {QStringLiteral("uuml"), 0xFC},    {QStringLiteral("szlig"), 0xDF},
        {QStringLiteral("iexcl"), 0xA1},   {QStringLiteral("iquest"), 0xBF},
    };
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'&') {
            out += text.at(i);
            continue;
        }
        const qsizetype semi = text.indexOf(u';', i + 1);
        // The semicolon must come within 12 characters of the ampersand and leave a name between
        // them, so a bare & in prose does not swallow the words up to some later semicolon.
        if (semi > i + 1 && semi - i <= 12) {
            const QStringView name = text.sliced(i + 1, semi - i - 1);
            if (name.startsWith(u'#')) {
                bool ok = false;
                const bool hex = name.size() > 1 && (name.at(1) == u'x' || name.at(1) == u'X');
                const char32_t code = name.sliced(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
                // Zero, surrogates and numbers past the end of Unicode are refused and stay as
                // literal text. For example "&#8217;" gives the name "#8217", read in base 10, and
                // "&#x2019;" drops two characters and reads 2019 in base 16: both are the same
                // curly apostrophe.
                if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                    out += QString::fromUcs4(&code, 1);
                    i = semi;
                    continue;
                }
            } else if (const auto it = named.constFind(name.toString()); it != named.constEnd()) {
                out += QChar(*it);
                i = semi;
                continue;
            }
        }
        out += u'&';
    }
    return out;
}

// Needs a whole code point, not half of a surrogate pair: the last range lies beyond 16 bits.
bool isWide(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

// Amount of text in units of about a Latin letter: a Chinese, Japanese or Korean character
// says as much as two.
int textUnits(QStringView text)
{
    // Spaces, no-break ones included, count nothing, so "404 页面" is 3 + 2 * 2 = 7 units and a
    // block holding only &nbsp; is 0.
    int units = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        // A pair is joined and stepped over as one character; otherwise a rare ideograph would
        // count as two unknown halves. A lone half, as at a cut in the input, counts as one unit.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (!QChar::isSpace(c))
            units += isWide(c) ? 2 : 1;
    }
    return units;
}

QString attribute(const QList<Attribute>& attributes, QLatin1StringView name)
{
    // The first of duplicate attributes wins, as in browsers. An absent attribute and one without
    // a value both come back empty; where that matters, as for "hidden", hasAttribute() is the one
    // to ask.
    for (const Attribute& a : attributes) {
        if (a.name == name)
            return a.value;
    }
    return {};
}

bool hasAttribute(const QList<Attribute>& attributes, QLatin1StringView name)
{
    return std::any_of(attributes.begin(), attributes.end(),
                       [&](const Attribute& a) { return a.name == name; });
}

// These elements have no end tag, so startTag() must not open a hidden region on them: an input
// with the hidden attribute would hide all the text after it.
bool isVoid(const QString& name)
{
    static const QStringList names = {
        QStringLiteral("area"),  QStringLiteral("base"),  QStringLiteral("br"),     QStringLiteral("col"),
        QStringLiteral("embed"), QStringLiteral("hr"),    QStringLiteral("img"),    QStringLiteral("input"),
        QStringLiteral("link"),  QStringLiteral("meta"),  QStringLiteral("source"), QStringLiteral("track"),
        QStringLiteral("wbr"),   QStringLiteral("param"), QStringLiteral("keygen")};
    return names.contains(name);
}

// Start and end tags of these close the current block of text. br and hr are listed because they
// break the line too; inline elements such as b or span are left out, so that a sentence
// containing them stays in one piece.
bool isBlock(const QString& name)
{
    static const QStringList names = {
        QStringLiteral("p"),          QStringLiteral("div"),    QStringLiteral("h1"),
        QStringLiteral("h2"),         QStringLiteral("h3"),     QStringLiteral("h4"),
        QStringLiteral("h5"),         QStringLiteral("h6"),     QStringLiteral("li"),
        QStringLiteral("ul"),         QStringLiteral("ol"),     QStringLiteral("section"),
        QStringLiteral("article"),    QStringLiteral("main"),   QStringLiteral("header"),
        QStringLiteral("footer"),     QStringLiteral("nav"),    QStringLiteral("aside"),
        QStringLiteral("td"),         QStringLiteral("th"),     QStringLiteral("tr"),
        QStringLiteral("table"),      QStringLiteral("form"),   QStringLiteral("br"),
        QStringLiteral("blockquote"), QStringLiteral("pre"),    QStringLiteral("center"),
        QStringLiteral("dd"),         QStringLiteral("dt"),     QStringLiteral("dl"),
        QStringLiteral("body"),       QStringLiteral("figure"), QStringLiteral("figcaption"),
        QStringLiteral("button"),     QStringLiteral("hr")};
    return names.contains(name);
}

// Elements whose content is not markup; their text is never visible (title aside).
bool isRawText(const QString& name)
{
    static const QStringList names = {QStringLiteral("script"),   QStringLiteral("style"),
                                      QStringLiteral("textarea"), QStringLiteral("noscript"),
                                      QStringLiteral("xmp"),      QStringLiteral("iframe"),
                                      QStringLiteral("noembed"),  QStringLiteral("noframes")};
    return names.contains(name);
}

// A start tag of any other name shows that the body has begun, even on a page that leaves out its
// head and body tags.
bool isHeadElement(const QString& name)
{
    static const QStringList names = {QStringLiteral("html"),     QStringLiteral("head"),
                                      QStringLiteral("title"),    QStringLiteral("meta"),
                                      QStringLiteral("link"),     QStringLiteral("script"),
                                      QStringLiteral("style"),    QStringLiteral("base"),
                                      QStringLiteral("noscript"), QStringLiteral("template")};
    return names.contains(name);
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':';
}

} // namespace

// Reads up to the end tag of a raw text element; false when the input ends first.
bool PageScan::readRaw(qsizetype& i, QLatin1StringView name, QString* content)
{
    // Looks at each "</" in turn, since scripts may hold markup in strings. i moves only on
    // success, and the content is handed over undecoded.
    for (qsizetype at = i; (at = m_html.indexOf(u"</", at)) >= 0; at += 2) {
        const qsizetype after = at + 2 + name.size();
        if (after > m_html.size())
            return false;
        if (m_html.sliced(at + 2, name.size()).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // The name must end here: "</scripts>" does not close a script.
        if (after < m_html.size() && isNameChar(m_html.at(after)))
            continue;
        const qsizetype close = m_html.indexOf(u'>', after);
        if (close < 0)
            return false;
        if (content)
            *content = m_html.sliced(i, at - i).toString();
        i = close + 1;
        return true;
    }
    return false;
}

void PageScan::run()
{
    const QStringView s = m_html;
    qsizetype i = 0;
    while (i < s.size()) {
        const qsizetype lt = s.indexOf(u'<', i);
        if (lt < 0) {
            text(s.sliced(i));
            break;
        }
        if (lt > i)
            text(s.sliced(i, lt - i));
        i = lt;
        // Only the "<" has come, and what it begins cannot be told yet.
        if (i + 1 >= s.size())
            break;
        const QChar next = s.at(i + 1);
        if (next == u'!' || next == u'?') {
            if (!skipDeclaration(i))
                break;
            continue;
        }
        const bool closing = next == u'/';
        qsizetype p = i + (closing ? 2 : 1);
        if (p >= s.size())
            break;
        // A "<" not followed by a name is plain text, as in "a < b". Only that one character is
        // consumed, so the scan goes on right behind it.
        if (!s.at(p).isLetter()) {
            text(s.sliced(i, 1));
            ++i;
            continue;
        }
        const qsizetype nameStart = p;
        while (p < s.size() && isNameChar(s.at(p)))
            ++p;
        const QString name = s.sliced(nameStart, p - nameStart).toString().toLower();
        QList<Attribute> attributes;
        bool selfClosing = false;
        if (!readAttributes(p, &attributes, &selfClosing))
            break;
        i = p;
        if (closing) {
            endTag(name);
            continue;
        }
        // Must come before the raw content is read: it records the src of a script or iframe, and
        // it updates m_svgDepth, which the next test uses.
        startTag(name, attributes, selfClosing);
        // A title inside an svg labels the drawing, not the page, so its content runs through the
        // loop as ordinary markup.
        if (name == u"title" && m_svgDepth == 0) {
            QString content;
            if (!readRaw(i, QLatin1StringView("title"), &content))
                break;
            // Only the first title counts, even an empty one.
            if (!titleSeen) {
                title = decodeEntities(content).simplified();
                titleSeen = true;
            }
        } else if (isRawText(name) && !selfClosing) {
            // The end tag is searched for by the element's own name. The temporary byte array
            // behind the view lives until the call returns.
            if (!readRaw(i, QLatin1StringView(name.toLatin1()), nullptr))
                break;
        }
    }
    // Reached on every way out of the loop, so the last text counts even when no block tag follows
    // it.
    flushBlock();
}

// Comments, doctypes and processing instructions; false when the input ends inside one.
bool PageScan::skipDeclaration(qsizetype& i) const
{
    // A comment may contain ">" in commented-out markup, so it ends only at "-->"; a doctype ends
    // at the first ">".
    const bool comment = m_html.sliced(i).startsWith(u"<!--");
    const qsizetype end = comment ? m_html.indexOf(u"-->", i + 4) : m_html.indexOf(u'>', i);
    if (end < 0)
        return false;
    i = end + (comment ? 3 : 1);
    return true;
}

// Reads a tag's attributes from p, just past its name, to past its ">"; false when the input
// ends inside the tag.
bool PageScan::readAttributes(qsizetype& p, QList<Attribute>* attributes, bool* selfClosing) const
{
    const QStringView s = m_html;
    while (true) {
        // Only a slash right before ">" leaves selfClosing true; a space or another attribute
        // after it sets it back to false.
        while (p < s.size() && (s.at(p).isSpace() || s.at(p) == u'/')) {
            *selfClosing = s.at(p) == u'/';
            ++p;
        }
        if (p >= s.size())
            return false;
        if (s.at(p) == u'>') {
            ++p;
            return true;
        }
        *selfClosing = false;
        const qsizetype attrStart = p;
        while (p < s.size() && !s.at(p).isSpace() && s.at(p) != u'/' && s.at(p) != u'>' && s.at(p) != u'=')
            ++p;
        Attribute attr;
        attr.name = s.sliced(attrStart, p - attrStart).toString().toLower();
        // Spaces may stand around "=". Without "=" the attribute keeps an empty value, and p
        // already stands at the next one.
        while (p < s.size() && s.at(p).isSpace())
            ++p;
        if (p < s.size() && s.at(p) == u'=') {
            ++p;
            while (p < s.size() && s.at(p).isSpace())
                ++p;
            if (p < s.size() && (s.at(p) == u'"' || s.at(p) == u'\'')) {
                const qsizetype end = s.indexOf(s.at(p), p + 1);
                if (end < 0)
                    return false;
                attr.value = decodeEntities(s.sliced(p + 1, end - p - 1));
                p = end + 1;
            } else {
                const qsizetype valueStart = p;
                // A slash belongs to an unquoted value: a tag ending in href=/news/> yields
                // "/news/" and is not self-closing.
                while (p < s.size() && !s.at(p).isSpace() && s.at(p) != u'>')
                    ++p;
                attr.value = decodeEntities(s.sliced(valueStart, p - valueStart));
            }
        }
        // A stray "=" gives an empty name, which is dropped. It has still been consumed, so each
        // round moves p forward and the loop ends.
        if (!attr.name.isEmpty())
            attributes->append(attr);
    }
}

void PageScan::startTag(const QString& name, const QList<Attribute>& attributes, bool selfClosing)
{
    if (!inBody && !isHeadElement(name))
        inBody = true;
    if (name == u"body")
        inBody = true;
    if (isBlock(name))
        flushBlock();

    // Inside a hidden element only tags of the same name are counted, so unclosed elements of
    // other names do no harm. With a div nested in a hidden div the depth goes 1, 2, 1, 0, and
    // text shows again after the outer end tag.
    if (hidden()) {
        if (name == m_hiddenTag && !selfClosing)
            ++m_hiddenDepth;
    } else if (!isVoid(name) && !selfClosing) {
        QString style = attribute(attributes, QLatin1StringView("style")).toLower();
        style.remove(u' ');
        if (name == u"template" || hasAttribute(attributes, QLatin1StringView("hidden")) ||
            style.contains(QLatin1StringView("display:none")) ||
            style.contains(QLatin1StringView("visibility:hidden"))) {
            m_hiddenTag = name;
            m_hiddenDepth = 1;
        }
    }

    if (name == u"svg" && !selfClosing)
        ++m_svgDepth;
    else if (name == u"a") {
        if (hasAttribute(attributes, QLatin1StringView("href")))
            ++links;
        // An anchor without href is not counted in links, but its text is still kept out of
        // nonLinkUnits.
        m_inLink = true;
    } else if ((name == u"h1" || name == u"h2") && !hidden() && m_headingLevel == 0) {
        m_headingLevel = name == u"h1" ? 1 : 2;
        m_headingText.clear();
    } else if (name == u"meta") {
        const QString metaName = attribute(attributes, QLatin1StringView("name")).toLower();
        const QString content = attribute(attributes, QLatin1StringView("content"));
        // Robots and refresh tags count only before the body begins, which is why inBody must be
        // updated first.
        if (!inBody && (metaName == u"robots" || metaName == u"googlebot") &&
            content.contains(QLatin1StringView("noindex"), Qt::CaseInsensitive))
            noindex = true;
        if (!inBody && refresh.isEmpty() &&
            attribute(attributes, QLatin1StringView("http-equiv"))
                    .compare(QLatin1StringView("refresh"), Qt::CaseInsensitive) == 0)
            refresh = content;
    } else if (name == u"script" || name == u"iframe" || name == u"frame" || name == u"embed") {
        // Kept as written, possibly relative; parkedRule() resolves it against the page's address.
        const QString src = attribute(attributes, QLatin1StringView("src")).trimmed();
        if (!src.isEmpty())
            resources << src;
    }
}

void PageScan::endTag(const QString& name)
{
    if (isBlock(name))
        flushBlock();
    if (hidden() && name == m_hiddenTag && --m_hiddenDepth == 0)
        m_hiddenTag.clear();
    // The end of the head counts as the start of the body, whether or not a body tag follows.
    if (name == u"head")
        inBody = true;
    if (name == u"svg" && m_svgDepth > 0)
        --m_svgDepth;
    else if (name == u"a")
        m_inLink = false;
    else if (m_headingLevel > 0 && name.size() == 2 && name.at(0) == u'h' && name.at(1) >= u'1' &&
             name.at(1) <= u'6') {
        const QString headingText = m_headingText.simplified();
        // A heading without text, such as one around a logo image, neither counts nor becomes
        // firstHeading, so a later heading can still be the main one.
        if (!headingText.isEmpty()) {
            (m_headingLevel == 1 ? h1Count : h2Count)++;
            if (firstHeading.level == 0)
                firstHeading = {m_headingLevel, headingText};
        }
        m_headingLevel = 0;
    }
}

void PageScan::text(QStringView raw)
{
    const QString decoded = decodeEntities(raw);
    const int units = textUnits(decoded);
    // Whitespace between tags stops here, before inBody is set; otherwise the line breaks in a
    // head would end it and its later meta tags would be ignored.
    if (units == 0)
        return;
    inBody = true;
    if (hidden())
        return;
    if (m_headingLevel > 0)
        m_headingText += decoded;
    visibleUnits += units;
    if (!m_inLink)
        nonLinkUnits += units;
    m_block += decoded;
    // One piece of text outside links makes the whole block prose; a menu entry that is only a
    // link does not.
    m_blockIsProse = m_blockIsProse || !m_inLink;
}

void PageScan::flushBlock()
{
    if (m_block.isEmpty())
        return;
    // A message is a short sentence; longer runs are not worth tidying up.
    const QString block = m_block.size() <= 1000 ? m_block.simplified() : QString();
    // An overlong block goes in as an empty string. It matches no message but still takes a place,
    // because softNotFoundRule() reads the list's size as a measure of how much opening prose has
    // come.
    if (m_blockIsProse && leadingProse.size() < LeadingProseBlocks)
        leadingProse << block;
    m_block.clear();
    m_blockIsProse = false;
    // Unlike leadingProse, this list takes link texts too. The caps on length and number bound the
    // work of parkedRule(), which tests each block.
    if (!block.isEmpty() && block.size() <= 200 && blocks.size() < 400)
        blocks << block;
}

QString normalized(const QString& text)
{
    // Lower case and straight apostrophes let one pattern match "Can’t" and "can't" alike.
    QString s = text.toLower();
    s.replace(u'\u2019', u'\'').replace(u'\u2018', u'\'').replace(u'\u00A0', u' ');
    return s.simplified();
}

// The parts of a title: "Page not found | Acme", "页面不存在_新浪网", "404 - 找不到页面", "Blog » Post".
// Opening quotation marks do not part a title: «Página no encontrada» is a quotation.
QStringList segmentsOf(const QString& text)
{
    // A hyphen parts the text only with a space on one side or next to an East Asian character, so
    // "e-mail" stays whole while "404-页面" gives "404" and "页面". The other signs part it even
    // without spaces.
    static const QRegularExpression separators(
        QStringLiteral("\\s*[|\uFF5C_\u2013\u2014\u00B7\u2022\u00BB\u203A]\\s*|\\s+-+\\s*|\\s*-+\\s+|"
                       "(?<=[\\x{3000}-\\x{9FFF}\\x{FF00}-\\x{FFEF}])-+|-+(?=[\\x{3000}-\\x{9FFF}])"));
    QStringList parts = normalized(text).split(separators, Qt::SkipEmptyParts);
    for (QString& part : parts)
        part = part.trimmed();
    // Text made of separators alone gives an empty list, which callers must expect.
    parts.removeAll(QString());
    return parts;
}

} // namespace PageJudgeText
