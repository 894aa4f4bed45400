/*
 * Builds up the dead-link file in memory and writes it back. Construction settles which name to
 * use and, if a file is there, parses it into the tree that later receives links. add() walks the
 * session's items and copies the kept ones into that tree, with folderFor() matching each folder
 * on the way down by title. save() then hands the tree to a temporary session and writes it
 * through BookmarkWriter. The order is construct, add, save, because save() gives the tree away.
 */
#include "export/DeadLinkFile.h"

#include "bookmarks/TBookMarkParser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace {

// Bounds the search for a usable name: path itself is tried first, then the suffixes -2 to -999.
constexpr int MaxNamesBeside = 999;

// A file that holds no bookmark is still a bookmark file when it begins as one: a check that
// found no dead link writes such a file.
bool beginsAsBookmarkFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray head = file.read(512);
    // The mark has to go before trimmed(), which strips only whitespace; upper-casing then makes
    // the comparison ignore case.
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    return head.trimmed().toUpper().startsWith("<!DOCTYPE NETSCAPE-BOOKMARK-FILE-1>");
}

// Why what parser read of path cannot be written back as that file without losing some of it;
// empty when it can.
QString whyNotReadable(const QString& path, TBookMarkParser& parser)
{
    try {
        parser.ParseBookMarkFile(path);
    } catch (const BookmarkFileError& e) {
        return e.message();
    }
    // Any warning rules the file out, since rewriting it could drop what the parser passed over.
    // The one exception is a file without bookmarks that opens with the bookmark heading.
    for (const ParseWarning& warning : parser.warnings()) {
        if (warning.kind != ParseWarning::Kind::NoBookmarks || !beginsAsBookmarkFile(path))
            return warning.message();
    }
    return QString();
}

// Copies an item into the file's tree without its state in the source session: the index belongs
// to that session, and a removed mark could keep the copy out of the written file.
void copyItem(TBookmark& to, const TBookmark& from)
{
    to = from;
    to.Removed = false;
    to.LinkIndex = -1;
}

} // namespace

DeadLinkFile::DeadLinkFile(const QString& path, const std::function<void()>& processEvents,
                           const QStringList& avoid)
{
    for (int n = 1; n <= MaxNamesBeside; ++n) {
        const QString candidate = n == 1 ? path : nameBeside(path, n);
        // Only the names beside path are held against avoid; path itself is tried whatever the
        // list says.
        if (n > 1 && std::any_of(avoid.cbegin(), avoid.cend(), [&](const QString& other) {
                return !other.isEmpty() && BookmarkWriter::sameFile(candidate, other);
            }))
            continue;
        // A fresh parser for each candidate, so nothing read from a rejected file ends up in the
        // content.
        auto parser = std::make_unique<TBookMarkParser>();
        const QFileInfo info(candidate);
        // exists() follows links and is false for a dangling one, so isSymLink() keeps such a name
        // from counting as free.
        if (!info.exists() && !info.isSymLink()) {
            m_path = candidate;
            m_content = std::move(parser);
            return;
        }
        if (processEvents)
            parser->setBlockHook(processEvents);
        const QString why = whyNotReadable(candidate, *parser);
        if (why.isEmpty()) {
            m_path = candidate;
            m_exists = true;
            m_content = std::move(parser);
            return;
        }
        if (n == 1) {
            m_passedOver = candidate;
            m_passedOverReason = why;
        }
    }
    // Reached only after path itself was rejected, so the reason is set by now.
    throw WriterError(QCoreApplication::translate(
                          "DeadLinkFile", "“%1”不是可以读取的书签文件（%2），它旁边也没有可用的文件名")
                          .arg(QDir::toNativeSeparators(path), m_passedOverReason));
}

// Defined here, where TBookMarkParser is a complete type, as the unique_ptr needs to delete it.
DeadLinkFile::~DeadLinkFile() = default;

QString DeadLinkFile::nameBeside(const QString& path, int n)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QString folder = path.left(path.size() - name.size());
    const QString base = info.completeBaseName();
    const QString number = QStringLiteral("-%1").arg(n);
    // With n = 2, "a.b.html" becomes "a.b-2.html", while "links" and ".html" have no base or no
    // suffix to split at and become "links-2" and ".html-2".
    if (base.isEmpty() || info.suffix().isEmpty())
        return folder + name + number;
    return folder + base + number + QLatin1Char('.') + info.suffix();
}

QString DeadLinkFile::removalTimeLine(const QDateTime& when)
{
    return QStringLiteral("检测时间: ") + when.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

TBookmark* DeadLinkFile::folderFor(TBookmark* parent, const TBookmark& like)
{
    BookMarkTree& tree = m_content->mutableTree();
    auto known = m_folders.find(parent);
    if (known == m_folders.end()) {
        known = m_folders.insert(parent, {});
        for (TBookmark* child = parent ? tree.firstChild(parent) : tree.firstItem(); child;
             child = tree.nextSibling(child)) {
            // An item with children counts as a folder whatever its type says, matching the test
            // in add().
            if ((child->BookMarkType == btFolder || tree.hasChildren(child)) && !known->contains(child->Name))
                known->insert(child->Name, child);
        }
    }
    if (TBookmark* found = known->value(like.Name))
        return found;
    TBookmark* added = tree.insertLastChild(parent);
    copyItem(*added, like);
    // Recorded at once, so the next folder of the same title under this parent is merged into this
    // one.
    known->insert(like.Name, added);
    return added;
}

int DeadLinkFile::add(const BookmarkSession& from, const BookmarkWriter::Keep& keep,
                      const std::function<QString(LinkId)>& note)
{
    BookMarkTree& tree = m_content->mutableTree();
    const BookMarkTree& items = from.items();
    // The file's folder for each level of the walk above the item visited.
    std::vector<TBookmark*> folders;
    int added = 0;
    items.forEachItem([&](const TBookmark* item, int level) {
        if (!keep(*item))
            return;
        // Cuts the chain back to the item's ancestors: after folder A at level 0 and a link at
        // level 1, an item at level 0 shrinks it to nothing and goes to the top. keep must accept
        // the folders above each item it accepts, or the chain would have a gap or a stale folder
        // and the item would land in the wrong place.
        folders.resize(size_t(level));
        TBookmark* parent = level > 0 ? folders.back() : nullptr;
        if (items.hasChildren(item)) {
            folders.push_back(folderFor(parent, *item));
            return;
        }
        TBookmark* copy = tree.insertLastChild(parent);
        copyItem(*copy, *item);
        const LinkId id = from.idOf(item);
        const QString lines = note && id >= 0 ? note(id) : QString();
        if (!lines.isEmpty())
            copy->Description =
                copy->Description.isEmpty() ? lines : copy->Description + QLatin1String("\r\n") + lines;
        ++added;
    });
    return added;
}

void DeadLinkFile::save(const BookmarkWriter::Hooks& hooks, const std::function<void()>& whileWriting)
{
    BookmarkSession merged;
    merged.reset(std::move(m_content));
    // The map points into the tree that the session has just taken over.
    m_folders.clear();
    BookmarkWriter writer(merged, hooks);
    BookmarkWriter::saveFile(
        m_path, [&](QIODevice& device) { writer.WriteBookmarkDocument(device, {}, true); }, whileWriting);
}
