#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QList>
#include <QString>

// The attributes of one bookmark's A or H3 start tag, every one of them, in the order written,
// each name as written and each value as written with its character references decoded. An
// attribute written without "=" keeps that form (FOLDED, not FOLDED="").
//
// All of an item's attributes live in one compact UTF-8 block, so that large files and long
// icons cost little memory. The link address is not held twice: the link's HREF entry keeps its
// place in the list, and its value is the item's URL, handed in by whoever reads the list.
class BookmarkAttributes
{
public:
    struct Attribute
    {
        QString Name;
        QString Value;
        bool HasValue = true;
    };

    bool isEmpty() const { return m_data.isEmpty(); }
    // The size of the block, about the length of the attributes as written.
    qsizetype byteSize() const { return m_data.size(); }
    // Empties the list and keeps its room, for a scratch list that is filled again.
    void clear() { m_data.resize(0); }
    // A copy of other in a block of exactly its size: lists are built in a scratch list, whose
    // growth leaves spare room, and then kept this way.
    void assignExact(const BookmarkAttributes& other)
    {
        m_data = QByteArray(other.m_data.constData(), other.m_data.size());
    }

    void append(QByteArrayView nameUtf8, QByteArrayView valueUtf8, bool hasValue = true);
    void appendText(const QString& name, const QString& value, bool hasValue = true);
    // The entry whose value is the item's URL.
    void appendUrl(QByteArrayView nameUtf8);

    // Calls visit(const Attribute&) for each attribute in order; the URL entry gets url.
    template <typename Visit> void forEach(const QString& url, Visit&& visit) const
    {
        Attribute a;
        for (qsizetype pos = 0; pos < m_data.size();) {
            Entry e;
            pos = read(pos, e);
            a.Name = QString::fromUtf8(e.Name);
            a.HasValue = e.HasValue;
            a.Value = e.IsUrl ? url : QString::fromUtf8(e.Value);
            visit(a);
        }
    }
    QList<Attribute> list(const QString& url = QString()) const;

    // The same walk without building strings: visit(name, value, hasValue, isUrl) with the UTF-8
    // bytes as held; the URL entry's value is empty and isUrl is set.
    template <typename Visit> void forEachUtf8(Visit&& visit) const
    {
        for (qsizetype pos = 0; pos < m_data.size();) {
            Entry e;
            pos = read(pos, e);
            visit(e.Name, e.Value, e.HasValue, e.IsUrl);
        }
    }

    // The first attribute of that name, matched without regard to ASCII case; empty when absent.
    QString value(QLatin1StringView name, const QString& url = QString()) const;
    bool contains(QLatin1StringView name) const;

    bool operator==(const BookmarkAttributes& other) const { return m_data == other.m_data; }

private:
    struct Entry
    {
        QByteArrayView Name;
        QByteArrayView Value;
        bool HasValue = true;
        bool IsUrl = false;
    };
    qsizetype read(qsizetype pos, Entry& e) const;
    const Entry* find(QLatin1StringView name, Entry& e) const;
    void appendEntry(QByteArrayView nameUtf8, QByteArrayView valueUtf8, unsigned flags);

    QByteArray m_data;
};
