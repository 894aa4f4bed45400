#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What a probe saw of a page: where it asked, where the redirects took it, and the beginning of
// the final response's body.
struct PageEvidence
{
    QString requestedUrl;
    QStringList redirects; // every URL redirected to, final last
    int status = 0;
    QByteArray contentType;
    QByteArray body; // at most PageJudge::MaxBodyBytes, as received
    bool bodyComplete = false;
};

struct PageVerdict
{
    enum class Kind
    {
        Alive,
        Parked,
        SoftNotFound,
        DeepLinkToHome,
        NeedMoreBody
    };
    Kind kind = Kind::Alive;
    QString finalUrl;
    QString sign;
};

// Tells a live page from a dead one that answers 200.
class PageJudge
{
public:
    static constexpr int MaxBodyBytes = 128 * 1024;
    static bool wantsBody(int status, const QByteArray& contentType);
    static PageVerdict judgeRedirects(const PageEvidence& evidence);
    // NeedMoreBody: read more and ask again.
    static PageVerdict judge(const PageEvidence& evidence);
};
