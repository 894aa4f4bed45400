#include "bookmarks/TBookMarkParser.h"

#include "bookmarks/BookmarkFile.h"
#include "bookmarks/HtmlTokenizer.h"

#include <vector>

namespace {

// Tag and attribute ids: indexes into the lists the tokenizer is configured with.
enum Tag
{
    TagA,
    TagBr,
    TagDd,
    TagDl,
    TagDt,
    TagH3,
    TagHr
};
enum Attribute
{
    AttrFolded
};
// The tokenizer's contexts of markup as text.
constexpr unsigned InDescription = 1;
constexpr unsigned InTitle = 2;

const QString SeparatorName = QStringLiteral("----- seperator -----");

QString trimmed(const QString& s)
{
    qsizetype begin = 0, end = s.size();
    while (begin < end && s.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && s.at(end - 1).unicode() <= 32)
        --end;
    return begin == 0 && end == s.size() ? s : s.mid(begin, end - begin);
}

// Sets the flag for the length of a parse, and clears it however the parse ends.
class ActiveScope
{
public:
    explicit ActiveScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~ActiveScope() { m_flag = false; }
    ActiveScope(const ActiveScope&) = delete;
    ActiveScope& operator=(const ActiveScope&) = delete;

private:
    bool& m_flag;
};

// Detaches the input from the tokenizer however the parse ends.
class InputScope
{
public:
    InputScope(HtmlTokenizer& tokenizer, QIODevice& device) : m_tokenizer(tokenizer)
    {
        m_tokenizer.start(&device);
    }
    ~InputScope() { m_tokenizer.finish(); }
    InputScope(const InputScope&) = delete;
    InputScope& operator=(const InputScope&) = delete;

private:
    HtmlTokenizer& m_tokenizer;
};

} // namespace

BookmarkFileError::BookmarkFileError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

TBookMarkParser::TBookMarkParser() : m_tokenizer(std::make_unique<HtmlTokenizer>())
{
    // A and H3 keep every attribute. Inside a description only the tags marked for it end the
    // text or break its line; inside a title only the end tag and the tags of a next item or
    // list end it, so that a title that lost its end tag takes nothing of what follows. The
    // rest of the markup is part of the text, as a browser's import reads it.
    m_tokenizer->setReportedTags({
        {"a", true, true, true, InTitle},
        {"br", true, false, false, InDescription},
        {"dd", true, false, false, InDescription | InTitle},
        {"dl", true, true, false, InDescription | InTitle},
        {"dt", true, false, false, InDescription | InTitle},
        {"h3", true, true, true, InTitle},
        {"hr", true, false, false, InDescription | InTitle},
    });
    m_tokenizer->setAttributeNames({"folded"});
}

TBookMarkParser::~TBookMarkParser() = default;

void TBookMarkParser::setReadBlockSize(qsizetype bytes)
{
    m_tokenizer->setBlockSize(bytes);
}

void TBookMarkParser::setBlockHook(std::function<void()> hook)
{
    m_tokenizer->setBlockHook(std::move(hook));
}

void TBookMarkParser::ParseBookMarkFile(const QString& FileName)
{
    ActiveScope active(m_active);
    m_tree.clear();
    m_warnings.clear();
    BookmarkFile file(FileName);
    if (!file.open())
        throw BookmarkFileError(file.failure());
    parse(file);
    // A tree read from a file that failed or changed underway is not the file's tree.
    if (!file.intact()) {
        m_tree.clear();
        m_warnings.clear();
        throw BookmarkFileError(file.failure());
    }
}

void TBookMarkParser::ParseBookMarkDevice(QIODevice& device)
{
    ActiveScope active(m_active);
    m_tree.clear();
    m_warnings.clear();
    parse(device);
}

void TBookMarkParser::readAttributes(TBookmark* item, bool isLink)
{
    const HtmlTokenizer& t = *m_tokenizer;
    BookmarkAttributes& list = m_scratchAttributes;
    list.clear();
    bool urlTaken = false;
    for (int i = 0; i < t.allAttributeCount(); ++i) {
        const HtmlTokenizer::RawAttribute& a = t.allAttribute(i);
        QByteArray nameScratch;
        const QByteArrayView name = t.nameUtf8(a.Name, nameScratch);
        // The link's address is held once, in URL; its entry keeps its place in the list.
        if (isLink && !urlTaken && name.compare("href", Qt::CaseInsensitive) == 0) {
            urlTaken = true;
            item->URL = t.decodeValue(a.Value);
            list.appendUrl(name);
            continue;
        }
        QByteArray valueScratch;
        if (a.HasValue)
            list.append(name, t.valueUtf8(a.Value, valueScratch), true);
        else
            list.append(name, QByteArrayView(), false);
    }
    item->Attributes.assignExact(list);
}

void TBookMarkParser::noteEnd(bool insideTitle)
{
    HtmlTokenizer& t = *m_tokenizer;
    const auto at = [this](ParseWarning::Kind kind, const HtmlTokenizer::Position& position) {
        m_warnings.push_back({kind, position.Line, position.Column, 0});
    };
    switch (t.cutOff()) {
    case HtmlTokenizer::Construct::Tag:
        at(ParseWarning::Kind::CutOffTag, t.cutOffPosition());
        break;
    case HtmlTokenizer::Construct::AttributeValue:
        at(ParseWarning::Kind::CutOffAttributeValue, t.cutOffPosition());
        break;
    case HtmlTokenizer::Construct::Comment:
        at(ParseWarning::Kind::CutOffComment, t.cutOffPosition());
        break;
    case HtmlTokenizer::Construct::None:
        if (insideTitle)
            at(ParseWarning::Kind::CutOffTitle, t.tagPosition());
        break;
    }
    if (t.replacedBytes() > 0)
        m_warnings.push_back({ParseWarning::Kind::InvalidBytes, 0, 0, t.replacedBytes()});
    // Walked only as far as the first bookmark.
    bool anyBookmark = false;
    for (const TBookmark* item = m_tree.firstItem(); item && !anyBookmark;) {
        anyBookmark = item->BookMarkType == btUrl || item->BookMarkType == btFolder;
        if (m_tree.hasChildren(item)) {
            item = m_tree.firstChild(item);
            continue;
        }
        while (item && !m_tree.nextSibling(item))
            item = m_tree.parent(item);
        item = m_tree.nextSibling(item);
    }
    if (!anyBookmark)
        m_warnings.push_back({ParseWarning::Kind::NoBookmarks, 0, 0, 0});
}

void TBookMarkParser::parse(QIODevice& device)
{
    HtmlTokenizer& t = *m_tokenizer;
    InputScope input(t, device);

    enum class TextMode
    {
        None,
        Title,
        Description
    };
    TBookmark* current = nullptr;
    // Set by a list that belongs to the current item: the next item goes one level down.
    bool childFlag = false;
    // The current item was placed and no list tag has come since: a list starting now is its.
    bool fresh = false;
    // One entry per open list: the item it belongs to, or none for a list that belongs to no
    // item (the file's outer list, or a stray one), whose items stay at the level they are at.
    std::vector<TBookmark*> lists;
    TextMode mode = TextMode::None;
    const auto setMode = [&](TextMode m) {
        mode = m;
        t.setTextEnabled(m != TextMode::None);
        t.setMarkupAsText(m == TextMode::Description ? InDescription : m == TextMode::Title ? InTitle : 0u);
    };
    const auto place = [&]() {
        if (!current) {
            // From the first item on, a META inside a title or a description is text.
            t.lockCharset();
        }
        current = childFlag ? m_tree.insertLastChild(current) : m_tree.insertAfter(current);
        childFlag = false;
        fresh = true;
        return current;
    };
    setMode(TextMode::None);

    for (;;) {
        const HtmlTokenizer::Piece piece = t.next();
        if (piece == HtmlTokenizer::Piece::EndOfInput) {
            noteEnd(mode == TextMode::Title);
            // The room of the longest list of attributes goes with the parse.
            m_scratchAttributes = BookmarkAttributes();
            return;
        }
        if (piece == HtmlTokenizer::Piece::Text) {
            if (!current)
                continue; // a description before the first item has no owner
            if (mode == TextMode::Title)
                current->Name = trimmed(t.text());
            else if (mode == TextMode::Description)
                current->Description += trimmed(t.text());
            continue;
        }

        const bool endTag = t.tagForm() == HtmlTokenizer::TagForm::End;
        // Any tag reported in a title ends it; a tag of the next item also starts that item.
        if (mode == TextMode::Title)
            setMode(TextMode::None);
        if (endTag && (t.tag() == TagA || t.tag() == TagH3))
            continue;
        switch (t.tag()) {
        case TagA: {
            TBookmark* item = place();
            item->BookMarkType = btUrl;
            readAttributes(item, true);
            setMode(TextMode::Title);
            break;
        }
        case TagH3: {
            TBookmark* item = place();
            item->BookMarkType = btFolder;
            item->Folded = t.hasAttribute(AttrFolded);
            readAttributes(item, false);
            setMode(TextMode::Title);
            break;
        }
        case TagHr: {
            TBookmark* item = place();
            item->BookMarkType = btSeparator;
            item->Name = SeparatorName;
            break;
        }
        case TagBr:
            if (mode == TextMode::Description && current)
                current->Description += QStringLiteral("\r\n");
            break;
        case TagDd:
            setMode(TextMode::Description);
            break;
        case TagDt:
            setMode(TextMode::None);
            break;
        case TagDl:
            setMode(TextMode::None);
            if (!endTag && t.tagForm() != HtmlTokenizer::TagForm::SelfClosing) {
                if (fresh && current) {
                    lists.push_back(current);
                    childFlag = true;
                } else {
                    lists.push_back(nullptr);
                }
                fresh = false;
                break;
            }
            fresh = false;
            if (lists.empty())
                break; // a list end without its start
            if (TBookmark* owner = lists.back()) {
                // Back to the folder whose list this was (an empty list leaves it current).
                current = owner;
                childFlag = false;
            }
            lists.pop_back();
            break;
        default:
            break;
        }
    }
}
