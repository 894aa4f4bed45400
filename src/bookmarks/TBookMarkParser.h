#pragma once

#include "bookmarks/BookMarkTree.h"
#include "bookmarks/ParseWarning.h"

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

class HtmlTokenizer;
class QIODevice;

// Raised when a bookmark file cannot be opened or read whole; message() names the file and the
// reason, for the user; what() is its UTF-8 form.
class BookmarkFileError : public std::runtime_error
{
public:
    explicit BookmarkFileError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Reads a Netscape bookmark HTML file into a tree of bookmark items. It drives the streaming
// tokenizer over the whole file and runs a small state machine over the tags and titles
// reported: H3 makes a folder, A a link, HR a separator, DD starts a description, a DL after a
// folder and its /DL step into and out of it. Items outside any list (Safari's exports,
// fragments of bookmark services) and in later lists stay where they are, at the top level.
// Each item keeps every attribute of its tag, and a title everything up to its end tag, markup
// included, as text. The tree keeps the result of the last parse until the next parse begins;
// warnings() says what looked doubtful about the input.
class TBookMarkParser
{
public:
    TBookMarkParser();
    virtual ~TBookMarkParser();
    TBookMarkParser(const TBookMarkParser&) = delete;
    TBookMarkParser& operator=(const TBookMarkParser&) = delete;

    // Throws BookmarkFileError, and leaves the tree empty, when the file cannot be opened, is not
    // a regular file, cannot be read to the end, or changes while it is read; a file that holds
    // no bookmark list gives an empty tree.
    void ParseBookMarkFile(const QString& FileName);
    // The same parse over an open device, read from its current position.
    void ParseBookMarkDevice(QIODevice& device);

    // True while a parse is under way.
    bool Active() const { return m_active; }

    const ::BookMarkTree& BookMarkTree() const { return m_tree; }
    const ::BookMarkTree& tree() const { return m_tree; }
    // The tree, for a caller that adds items to what was read before a session takes it over.
    ::BookMarkTree& mutableTree() { return m_tree; }
    // What the last parse found doubtful about its input, in the order found.
    const ParseWarnings& warnings() const { return m_warnings; }

    // Bytes read from the file at a time; tests use tiny blocks to cut every piece of markup.
    void setReadBlockSize(qsizetype bytes);
    // Called before every block of the file is read (the import lets the window repaint there).
    void setBlockHook(std::function<void()> hook);

private:
    void parse(QIODevice& device);
    void readAttributes(TBookmark* item, bool isLink);
    // The warnings that the end of the input brings: where it was cut off, the bytes replaced,
    // a tree without bookmarks.
    void noteEnd(bool insideTitle);

    ::BookMarkTree m_tree;
    ParseWarnings m_warnings;
    std::unique_ptr<HtmlTokenizer> m_tokenizer;
    BookmarkAttributes m_scratchAttributes;
    bool m_active = false;
};
