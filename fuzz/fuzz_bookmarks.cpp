// Feeds arbitrary bytes to TBookMarkParser. The first byte picks a small read block size, so
// that block boundaries fall everywhere; the tree and the warnings must come out the same as
// when the input is read in one block, and walking the tree must visit exactly count() items.
#include "bookmarks/TBookMarkParser.h"

#include <QBuffer>
#include <QHash>

#include <cstdint>
#include <cstdlib>

namespace {

size_t treeHash(const BookMarkTree& tree, int& walked)
{
    size_t h = 0;
    walked = 0;
    tree.forEachItem([&](const TBookmark* item, int level) {
        ++walked;
        h = qHashMulti(h, level, int(item->BookMarkType), item->Folded, item->Name, item->URL,
                       item->Description);
        item->Attributes.forEach(item->URL, [&h](const BookmarkAttributes::Attribute& a) {
            h = qHashMulti(h, a.Name, a.Value, a.HasValue);
        });
    });
    return h;
}

size_t parse(TBookMarkParser& parser, const QByteArray& bytes, qsizetype blockSize)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    parser.setReadBlockSize(blockSize);
    parser.ParseBookMarkDevice(buffer);
    if (parser.Active())
        std::abort();
    int walked = 0;
    size_t h = treeHash(parser.BookMarkTree(), walked);
    if (walked != parser.BookMarkTree().count())
        std::abort();
    for (const ParseWarning& w : parser.warnings())
        h = qHashMulti(h, int(w.kind), w.line, w.column, w.count);
    return h;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // One parser for every input, as the program keeps one for every import.
    static TBookMarkParser parser;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const size_t whole = parse(parser, bytes, 1 << 16);
    const size_t cut = parse(parser, bytes, (data[0] % 16) + 1);
    if (whole != cut)
        std::abort();
    return 0;
}
