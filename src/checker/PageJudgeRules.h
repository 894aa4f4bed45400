#pragma once

#include "checker/PageJudgeText.h"

#include <QString>
#include <QStringList>
#include <QUrl>

// The page judge's rules on a body: is the domain parked or for sale, and does the page say that
// what was asked for does not exist.
namespace PageJudgeRules {

// What a rule says: Wait when the rest of the body could still decide it.
enum class Rule
{
    No,
    Yes,
    Wait
};

struct Page
{
    const PageJudgeText::PageScan& scan;
    QUrl pageUrl;         // where the redirects ended
    QStringList ownNames; // the bookmark's and the final page's domain names
    bool redirected = false;
    bool last = false; // no more of the body will come
};

// A small page whose title or first heading states that the domain is parked or for sale, or
// a nearly empty one named after its domain that loads a parking service or says so.
Rule parkedRule(const Page& page, QString* sign);
// A page whose main heading, title, or (with noindex, or as a search offered instead) first
// prose says that what was asked for does not exist.
Rule softNotFoundRule(const Page& page, QString* sign);

} // namespace PageJudgeRules
