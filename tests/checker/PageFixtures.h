#pragma once

#include "checker/PageJudge.h"

#include <QStringEncoder>
#include <QtTest>

using Kind = PageVerdict::Kind;
Q_DECLARE_METATYPE(PageVerdict::Kind)

inline const QByteArray Html = "text/html; charset=utf-8";

// A whole page: the head's title and extra markup, then the body.
inline QByteArray page(const QString& title, const QString& body, const QString& head = {})
{
    return (QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>") + title +
            QStringLiteral("</title>\n") + head + QStringLiteral("</head>\n<body>\n") + body +
            QStringLiteral("\n</body></html>\n"))
        .toUtf8();
}

// A site's navigation or footer: many links, little text outside them.
inline QString links(int count, const QString& prefix = QStringLiteral("/section"))
{
    QString out = QStringLiteral("<ul>");
    for (int i = 0; i < count; ++i)
        out += QStringLiteral("<li><a href=\"%1/%2\">Section %2</a></li>").arg(prefix).arg(i);
    return out + QStringLiteral("</ul>");
}

// An article's worth of prose.
inline QString prose(int paragraphs)
{
    QString out;
    for (int i = 0; i < paragraphs; ++i)
        out +=
            QStringLiteral("<p>Paragraph %1 explains in plain words how the server answers a request for a "
                           "page, what the status line means, and why a browser shows what it shows. Readers "
                           "keep coming back to this part of the guide for the examples it gives.</p>\n")
                .arg(i);
    return out;
}

inline QString chineseProse(int paragraphs)
{
    QString out;
    for (int i = 0; i < paragraphs; ++i)
        out +=
            QStringLiteral("<p>第%1段：网站的服务器在收到请求后返回状态码，浏览器根据状态码决定如何显示页面。"
                           "本文介绍常见的状态码，以及遇到问题时应当如何排查和处理。</p>\n")
                .arg(i);
    return out;
}

inline PageEvidence evidence(const QString& url, const QStringList& redirects, const QByteArray& contentType,
                             const QByteArray& body, bool complete = true)
{
    PageEvidence e;
    e.requestedUrl = url;
    e.redirects = redirects;
    e.status = 200;
    e.contentType = contentType;
    e.body = body;
    e.bodyComplete = complete;
    return e;
}

inline QByteArray encoded(const char* charset, const QString& text)
{
    QStringEncoder encoder(charset);
    const QByteArray bytes = encoder.encode(text);
    if (!encoder.isValid() || encoder.hasError())
        qFatal("cannot write the fixture in %s", charset);
    return bytes;
}

// An article's address and the navigation and footer of its site, for the tables of whole pages.
struct PageParts
{
    const QString site = QStringLiteral("https://www.example.com/blog/some-post");
    const QString nav = links(40);
    const QString footer = QStringLiteral("<footer><p>&copy; 2024 Example Ltd. All rights reserved.</p>") +
                           links(12, QStringLiteral("/legal")) + QStringLiteral("</footer>");
};

// The columns of a table of whole pages: what was asked, where it went, what came back.
inline void addPageColumns()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("redirects");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Kind>("kind");
}

// The whole page gets the row's verdict.
inline void judgeWholePage()
{
    QFETCH(QString, url);
    QFETCH(QStringList, redirects);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(Kind, kind);

    const PageVerdict v = PageJudge::judge(evidence(url, redirects, contentType, body));
    QVERIFY2(v.kind == kind, qPrintable(QStringLiteral("got %1: %2").arg(int(v.kind)).arg(v.sign)));
}

// The probe asks again as more of the body arrives and takes the first answer that is not
// NeedMoreBody: whatever the pieces, that answer must be the one the whole page gets.
inline void judgeEveryPrefix()
{
    QFETCH(QString, url);
    QFETCH(QStringList, redirects);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(Kind, kind);

    for (qsizetype size = 0; size < body.size(); size += size < 64 ? 1 : 37) {
        const PageVerdict v = PageJudge::judge(evidence(url, redirects, contentType, body.left(size), false));
        if (v.kind != Kind::NeedMoreBody)
            QVERIFY2(
                v.kind == kind,
                qPrintable(QStringLiteral("after %1 bytes: %2 (%3)").arg(size).arg(int(v.kind)).arg(v.sign)));
    }
}
