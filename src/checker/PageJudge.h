#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What a probe knows about the final response of an attempt, for judging whether a person who
// opened the bookmark would call the page gone.
struct PageEvidence
{
    QString requestedUrl;      // the bookmark's URL as requested
    QStringList redirects;     // every URL the redirects went to, in order (the final URL last); empty: none
    int status = 0;            // the final HTTP status
    QByteArray contentType;    // the final response's Content-Type header value, as sent
    QByteArray body;           // the beginning of the final response's body, raw bytes (at most MaxBodyBytes)
    bool bodyComplete = false; // body is the whole body (the server ended it)
};

struct PageVerdict
{
    enum class Kind
    {
        Alive,
        Parked,         // the domain is parked or for sale
        SoftNotFound,   // a 2xx page that says what was asked for does not exist
        DeepLinkToHome, // a deep link whose redirects end at a home page
        NeedMoreBody    // no decision yet: read more of the body and ask again
    };
    Kind kind = Kind::Alive;
    QString finalUrl; // for DeepLinkToHome: where the redirects ended
    QString sign;     // a short English note of what decided it, for tests and debugging
};

// Catches the dead links that answer 200: parked and for-sale domains, "page not found" pages
// served as a success, and deep links that now land on a home page. A false "dead" costs the
// user a bookmark, so every rule looks at the structure of the page (its title, its first
// heading, how much text and how many links it has, which services it loads, where its
// redirects went) and never at a word somewhere in the body. Pure functions, no network.
class PageJudge
{
public:
    static constexpr int MaxBodyBytes = 128 * 1024;

    // Whether the body of this final response is worth reading at all: a 2xx HTML page. A
    // missing Content-Type counts, as browsers sniff such a body; judge() then looks at the
    // bytes and leaves anything that is not markup alone.
    static bool wantsBody(int status, const QByteArray& contentType);
    // Judged from URLs alone (no body needed): DeepLinkToHome, Parked (a redirect to a known
    // parking or for-sale service that carries the original domain), or Alive.
    static PageVerdict judgeRedirects(const PageEvidence& evidence);
    // The whole judgement: redirects first, then the body when wantsBody(). NeedMoreBody when
    // the body is neither complete nor MaxBodyBytes long and the rest could change the verdict.
    static PageVerdict judge(const PageEvidence& evidence);
};
