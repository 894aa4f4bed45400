#pragma once

#include <QString>

#include <vector>

// Something the parser met that makes a file read in full look doubtful: its end falls inside a
// piece of markup or a title (a file cut off), bytes that its declared character set does not
// allow were replaced, or nothing in it is a bookmark. The import hands them to its host, which
// tells the user; none of them stops the import.
struct ParseWarning
{
    enum class Kind
    {
        CutOffTag,            // the file ends inside a tag
        CutOffAttributeValue, // ... inside a quoted attribute value
        CutOffComment,        // ... inside a comment
        CutOffTitle,          // ... inside a link's or folder's title, before its end tag
        InvalidBytes,         // count bytes were replaced by U+FFFD
        NoBookmarks           // no link and no folder
    };

    Kind kind = Kind::NoBookmarks;
    // Where the cut-off piece starts, both from 1; 0 for the other kinds.
    qint64 line = 0;
    qint64 column = 0;
    qint64 count = 0;

    // One sentence for the user, in the language of the installed translation.
    QString message() const;

    bool operator==(const ParseWarning& other) const
    {
        return kind == other.kind && line == other.line && column == other.column && count == other.count;
    }
};

using ParseWarnings = std::vector<ParseWarning>;
