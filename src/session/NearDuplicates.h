#pragma once

#include "session/BookmarkSession.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

// Finds links whose addresses open the same page though their text differs: http or https, a
// leading "www.", the case of the host, a default port, a trailing slash, an empty query or
// fragment, a final index page, tracking parameters. Each address gets a key in which all of
// that is taken out; links with equal keys are found in one pass over a hash of the keys.
//
// A non-empty fragment stays in the key: "#/inbox" of a single-page application chooses what
// the page shows, and a link to a section was bookmarked as such; calling them one page would
// offer a link for deletion that the user may well want.
class NearDuplicates
{
public:
    // How two addresses with the same key differ; any combination.
    enum Difference : unsigned
    {
        Scheme = 1u << 0,
        WwwPrefix = 1u << 1,
        TrailingSlash = 1u << 2,
        DefaultPort = 1u << 3,
        HostCase = 1u << 4,
        EmptyQueryOrFragment = 1u << 5,
        IndexPage = 1u << 6,
        TrackingParameters = 1u << 7,
    };

    // The normalised key of an http or https address; any other text (another scheme, no host,
    // a port that is no number) is its own key, so that only equal texts share it.
    static QString urlKey(QStringView url);
    // Whether a query parameter of this name only tells the site where a visitor came from.
    static bool isTrackingParameter(QStringView name);
    // How a and b differ, for addresses with the same key; 0 for equal texts.
    static unsigned differences(QStringView a, QStringView b);
    // "仅协议不同", "协议、追踪参数不同", ...; empty for 0. Kept as data: the command line prints
    // it and it goes into files as it is.
    static QString describe(unsigned differences);

    struct Member
    {
        LinkId id = -1;
        QString folder;
        QString title;
        QString url;
        // How the address differs from the group's first; empty for the first and its copies.
        QString difference;
    };
    using Group = std::vector<Member>;

    // Groups of links that share a key while their addresses are not all the same text, in the
    // order of their first link in the file, each in file order. Only web links of the kept
    // bookmarks count. aside, when given, is called every few thousand links (a window keeps
    // repainting there).
    static std::vector<Group> nearGroups(const BookmarkSession& session,
                                         const std::function<void()>& aside = {});
    // Groups of links with the same address text, in the same order.
    static std::vector<Group> exactGroups(const BookmarkSession& session);
};
