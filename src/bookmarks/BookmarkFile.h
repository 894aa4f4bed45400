#pragma once

#include <QIODevice>
#include <QString>

#include <memory>

// A bookmark file opened for one parse, so that what the parse reads is the whole file or
// nothing: only a regular file is opened (a FIFO without a writer would block for ever, a
// device never ends), a read error stays an error instead of passing for the end of the file,
// and after the parse the file is checked against what it was when opened, so that a file
// that shrank, grew or was rewritten meanwhile is not taken for a whole one.
//
//     BookmarkFile file(path);
//     if (!file.open()) fail(file.failure());
//     ... read ...
//     if (!file.intact()) fail(file.failure());
class BookmarkFile : public QIODevice
{
public:
    explicit BookmarkFile(const QString& path);
    ~BookmarkFile() override;

    // False, with failure() saying why, when the path is not a regular file that can be read.
    bool open();
    // False, with failure() saying why, when a read failed or the file is not what it was when
    // opened. Reading stops at the first error.
    bool intact();
    // The message for the user: it names the file and the system's reason.
    QString failure() const { return m_failure; }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    struct State;
    using QIODevice::open;
    QString shownPath() const;

    QString m_path;
    std::unique_ptr<State> m_state;
    QString m_failure;
};
