#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// How the page judge reads a body: its bytes decoded as a browser would decode them, and a
// small, tolerant scan of the markup for what a person sees first and how big the page is.
namespace PageJudgeText {

// The body as text, in the character set that its byte order mark, the Content-Type or a <meta>
// in its head names; bytes that name none and are not UTF-8 are read as Windows-1252.
QString decodeBody(QByteArrayView bytes, const QByteArray& contentType);

// Lower case, with typographic apostrophes and no-break spaces made plain and white space
// simplified.
QString normalized(const QString& text);
// The normalized parts of a title or heading, split at the separators sites put between the
// page's name and the site's.
QStringList segmentsOf(const QString& text);

struct Heading
{
    int level = 0;
    QString text;
};

struct Attribute
{
    QString name; // lower case
    QString value;
};

// How many of the leading blocks of prose a scan keeps.
constexpr int LeadingProseBlocks = 8;

// One pass over the markup of a page, whole or cut anywhere.
class PageScan
{
public:
    explicit PageScan(QStringView html) : m_html(html) { run(); }

    bool titleSeen = false; // a complete <title> was read
    QString title;
    Heading firstHeading; // the first visible h1 or h2 with text; level 0: none yet
    int h1Count = 0;
    int h2Count = 0;
    bool noindex = false; // meta robots noindex in the head
    QString refresh;      // content of the head's meta refresh
    QStringList resources;
    QStringList blocks; // short visible runs of text between block boundaries
    // Of the blocks, the first few that are not link text: where a page's own message stands.
    QStringList leadingProse;
    int links = 0;
    int visibleUnits = 0;
    int nonLinkUnits = 0;
    bool inBody = false;

private:
    void run();
    bool skipDeclaration(qsizetype& i) const;
    bool readAttributes(qsizetype& p, QList<Attribute>* attributes, bool* selfClosing) const;
    bool readRaw(qsizetype& i, QLatin1StringView name, QString* content);
    void startTag(const QString& name, const QList<Attribute>& attributes, bool selfClosing);
    void endTag(const QString& name);
    void text(QStringView raw);
    void flushBlock();
    bool hidden() const { return !m_hiddenTag.isEmpty(); }

    QStringView m_html;
    QString m_block;
    bool m_blockIsProse = false;
    QString m_headingText;
    int m_headingLevel = 0;
    bool m_inLink = false;
    int m_svgDepth = 0;
    QString m_hiddenTag;
    int m_hiddenDepth = 0;
};

} // namespace PageJudgeText
