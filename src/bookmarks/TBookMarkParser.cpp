#include "bookmarks/TBookMarkParser.h"

#include "bookmarks/HtmlTokenizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    AttrHref,
    AttrAddDate,
    AttrLastModified,
    AttrLastVisited,
    AttrFolded
};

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
    m_tokenizer->setReportedTags({
        {"a", true, false},
        {"br", true, false},
        {"dd", true, false},
        {"dl", true, true},
        {"dt", true, false},
        {"h3", true, false},
        {"hr", true, false},
    });
    m_tokenizer->setAttributeNames({"href", "add_date", "last_modified", "last_visited", "folded"});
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
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        throw BookmarkFileError(
            QStringLiteral("Cannot open file \"%1\". %2")
                .arg(QDir::toNativeSeparators(QFileInfo(FileName).absoluteFilePath()), file.errorString()));
    }
    parse(file);
}

void TBookMarkParser::ParseBookMarkDevice(QIODevice& device)
{
    ActiveScope active(m_active);
    m_tree.clear();
    parse(device);
}

void TBookMarkParser::parse(QIODevice& device)
{
    HtmlTokenizer& t = *m_tokenizer;
    InputScope input(t, device);
    t.setTextEnabled(false);
    if (!t.skipToStartTag(TagDl))
        return;

    enum class TextMode
    {
        None,
        Title,
        Description
    };
    TBookmark* current = nullptr;
    bool childFlag = false;
    TextMode mode = TextMode::None;
    const auto setMode = [&](TextMode m) {
        mode = m;
        t.setTextEnabled(m != TextMode::None);
    };
    const auto place = [&]() {
        current = childFlag ? m_tree.insertLastChild(current) : m_tree.insertAfter(current);
        childFlag = false;
        return current;
    };
    const auto readDates = [&](TBookmark* item) {
        item->AddDate = t.attribute(AttrAddDate);
        item->LastModified = t.attribute(AttrLastModified);
        item->LastVisited = t.attribute(AttrLastVisited);
    };
    setMode(TextMode::None);

    for (;;) {
        const HtmlTokenizer::Piece piece = t.next();
        if (piece == HtmlTokenizer::Piece::EndOfInput)
            return;
        if (piece == HtmlTokenizer::Piece::Text) {
            if (!current)
                continue; // a description before the list's first item has no owner
            if (mode == TextMode::Title) {
                current->Name = trimmed(t.text());
                setMode(TextMode::None);
            } else if (mode == TextMode::Description) {
                current->Description += trimmed(t.text());
            }
            continue;
        }

        const bool endTag = t.tagForm() == HtmlTokenizer::TagForm::End;
        switch (t.tag()) {
        case TagA: {
            TBookmark* item = place();
            readDates(item);
            item->BookMarkType = btUrl;
            item->URL = t.attribute(AttrHref);
            setMode(TextMode::Title);
            break;
        }
        case TagH3: {
            TBookmark* item = place();
            readDates(item);
            item->BookMarkType = btFolder;
            item->Folded = t.hasAttribute(AttrFolded);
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
                childFlag = true;
                break;
            }
            if (!childFlag) {
                TBookmark* parent = m_tree.parent(current);
                if (!parent)
                    return; // the end of the first list
                current = parent;
            }
            childFlag = false;
            break;
        default:
            break;
        }
    }
}
