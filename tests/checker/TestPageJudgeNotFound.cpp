/*
 * Checks how PageJudge recognizes pages that are gone although they answer 200, first from the
 * redirects alone and then from the body. The redirect rows go through judgeRedirects and again
 * through judge, which must agree; the page rows are used whole and in prefixes by the helpers
 * from PageFixtures.h. Many traps repeat a dead row with one circumstance changed, such as a
 * delay, a missing noindex or a few more words in the title. When a rule changes, both rows of
 * such a pair have to keep their verdicts.
 */
#include "PageFixtures.h"
#include "checker/PageJudge.h"

#include <QtTest>

// Pages that answer 200 but that a person who opened the bookmark would call gone because they
// say the page is not there or send a deep link to the home page, and the many pages that only look
// like them. Every rule has more live traps than dead cases: a false "dead" costs the user a
// bookmark.
class TestPageJudgeNotFound : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows of a test come from the function with the same name plus _data, which Qt Test looks
    // up by that name.
    void redirects_data();
    void redirects();
    void pages_data();
    void pages();
    void anyPrefixAgreesWithTheWholePage_data();
    void anyPrefixAgreesWithTheWholePage();
    void aPageWithAnErrorStatusIsNotRead();
};

void TestPageJudgeNotFound::redirects_data()
{
    // Qt Test stores the plain literals streamed below as QString, which is why this column has
    // that type.
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("redirects");
    QTest::addColumn<Kind>("kind");

    // Deep links that land on a home page.
    QTest::newRow("deep link to its own root")
        << "https://blog.example.com/2015/06/old-post.html" << QStringList{"https://blog.example.com/"}
        << Kind::DeepLinkToHome;
    // The first hop only changes http to https and keeps the path. The last one counts, and
    // /index.php is as much a home page as the bare root.
    QTest::newRow("deep link to /index.php over https")
        << "http://example.com/article/123"
        << QStringList{"https://example.com/article/123", "https://example.com/index.php"}
        << Kind::DeepLinkToHome;
    // The bookmark's own path, /product.php, already makes it a deep link, with its query naming
    // the product.
    QTest::newRow("query link to the root")
        << "http://shop.example.com/product.php?id=42" << QStringList{"http://shop.example.com/"}
        << Kind::DeepLinkToHome;
    // A language root is a home page for a bookmark that pointed deeper. The trap from / to /en/
    // below has the same target and is alive, because that bookmark was a home page already.
    QTest::newRow("deep link to a language root")
        << "https://example.com/en/about/team" << QStringList{"https://example.com/en/"}
        << Kind::DeepLinkToHome;
    QTest::newRow("deep link to /home") << "https://example.com/docs/v1/setup"
                                        << QStringList{"https://example.com/home"} << Kind::DeepLinkToHome;
    // The home page may belong to a different site. The outbound link and the shortener among the
    // traps also end on a foreign home page, so the bookmark's own address has to make the
    // difference.
    QTest::newRow("deep link to another site's home page")
        << "http://old-company.com/products/widget" << QStringList{"https://www.new-owner.com/"}
        << Kind::DeepLinkToHome;

    // Parking services and marketplaces that name the bookmark's domain.
    QTest::newRow("redirect to sedo naming the domain")
        << "http://coolname.com/"
        << QStringList{"https://sedo.com/search/details/?partnerid=1&domain=coolname.com"} << Kind::Parked;
    QTest::newRow("redirect to hugedomains, name and extension apart")
        << "http://www.coolname.net/blog/"
        << QStringList{"https://www.hugedomains.com/domain_profile.cfm?d=coolname&e=net"} << Kind::Parked;
    // Here the domain is a segment of the path, so looking at the query alone would miss it.
    QTest::newRow("redirect to dan.com with the domain in the path")
        << "https://coolname.io/" << QStringList{"https://dan.com/buy-domain/coolname.io?redirected=true"}
        << Kind::Parked;
    // The first hop stays on the bookmark's own domain, and only the last one reaches the
    // marketplace.
    QTest::newRow("redirect through a chain to a Chinese marketplace")
        << "http://haoming.cn/"
        << QStringList{"http://www.haoming.cn/", "https://www.4.cn/search/detail?domain=haoming.cn"}
        << Kind::Parked;

    // Traps: all of these are alive.
    QTest::newRow("trap: no redirects") << "https://example.com/deep/page" << QStringList{} << Kind::Alive;
    QTest::newRow("trap: deep page moved to another deep page")
        << "https://example.com/old-post" << QStringList{"https://example.com/2019/05/old-post"}
        << Kind::Alive;
    // The path of the target is just /, but the fragment #/projects/42 still leads to the project,
    // so dropping the fragment would turn this into a home page.
    QTest::newRow("trap: deep page moved into a single-page application route")
        << "https://example.com/projects/42" << QStringList{"https://example.com/#/projects/42"}
        << Kind::Alive;
    QTest::newRow("trap: root to a language page")
        << "https://example.com/" << QStringList{"https://example.com/en/"} << Kind::Alive;
    // The bookmark has no path at all, not even a slash, and still has to count as a root. That
    // makes the language home file an ordinary move.
    QTest::newRow("trap: root to a language home file")
        << "http://example.com" << QStringList{"https://www.example.com/zh-cn/index.html"} << Kind::Alive;
    QTest::newRow("trap: http to https of the same page")
        << "http://example.com/a/b.html" << QStringList{"https://example.com/a/b.html"} << Kind::Alive;
    QTest::newRow("trap: www added") << "https://example.com/docs/intro"
                                     << QStringList{"https://www.example.com/docs/intro"} << Kind::Alive;
    QTest::newRow("trap: www dropped") << "https://www.example.com/docs/intro"
                                       << QStringList{"https://example.com/docs/intro"} << Kind::Alive;
    QTest::newRow("trap: trailing slash added")
        << "https://example.com/docs" << QStringList{"https://example.com/docs/"} << Kind::Alive;
    // The target is a sign-in page that names the old path in next, so the page is presumably
    // there for those who sign in.
    QTest::newRow("trap: login with next")
        << "https://example.com/settings/profile"
        << QStringList{"https://example.com/login?next=/settings/profile"} << Kind::Alive;
    QTest::newRow("trap: signin page")
        << "https://example.com/dashboard" << QStringList{"https://example.com/users/sign_in"} << Kind::Alive;
    // The target is a bare root, which would be a home page on another host; the accounts host
    // marks it as a sign-in.
    QTest::newRow("trap: accounts host root")
        << "https://mail.example.com/inbox/42" << QStringList{"https://accounts.example.com/"} << Kind::Alive;
    // The root carries the encoded original address in returnUrl, so it is a stop on the way back
    // and not a replacement for the page.
    QTest::newRow("trap: root carrying the original URL")
        << "https://example.com/members/area"
        << QStringList{"https://example.com/?returnUrl=https%3A%2F%2Fexample.com%2Fmembers%2Farea"}
        << Kind::Alive;
    // The last hop alone looks like a deep link sent home. The sign-in hop before it explains the
    // detour, so the whole chain has to be looked at.
    QTest::newRow("trap: sso hop then home")
        << "https://intranet.example.com/wiki/Page"
        << QStringList{"https://sso.example.com/cas/login?service=x", "https://intranet.example.com/"}
        << Kind::Alive;
    // /index.html is a home page itself, so going to / loses nothing.
    QTest::newRow("trap: index file to the root")
        << "http://example.com/index.html" << QStringList{"https://example.com/"} << Kind::Alive;
    // Tracking parameters do not make a root a deep link, so the bookmark was a home page from the
    // start.
    QTest::newRow("trap: tracking query to the root")
        << "https://example.com/?utm_source=newsletter&utm_medium=email"
        << QStringList{"https://example.com/"} << Kind::Alive;
    // The path is the root, but page_id=12 picks a page, so a target's query has to be looked at
    // before it is called a home page.
    QTest::newRow("trap: WordPress page id at the root")
        << "https://example.com/about-us" << QStringList{"https://example.com/?page_id=12"} << Kind::Alive;
    // A short link has a deep path by nature and may well have been made for a home page, so
    // landing on one says nothing about a loss.
    QTest::newRow("trap: shortener to a home page")
        << "https://bit.ly/3abcXYZ" << QStringList{"https://www.example.org/"} << Kind::Alive;
    QTest::newRow("trap: site's outbound link to a partner's home")
        << "https://example.com/go/partner" << QStringList{"https://partner.example.net/"} << Kind::Alive;
    // The target is on a parking service and names the bookmark's domain, as in the parked rows.
    // The bookmark is on that same service, though, so nothing was parked.
    QTest::newRow("trap: bookmark on the parking service itself")
        << "https://sedo.com/us/about-us/" << QStringList{"https://sedo.com/search/?keyword=sedo.com"}
        << Kind::Alive;
    QTest::newRow("trap: marketplace naming another domain")
        << "http://example.com/" << QStringList{"https://sedo.com/search/details/?domain=other-name.com"}
        << Kind::Alive;
    // name.com is contained in myname.com, so a plain substring search would call this parked. The
    // name has to match as a whole.
    QTest::newRow("trap: domain only as part of a longer one")
        << "http://name.com/" << QStringList{"https://www.hugedomains.com/domain_profile.cfm?d=myname.com"}
        << Kind::Alive;
    // The registrar's home page does not mention example.com, and without the name there is no
    // sign that the bookmark's domain is parked.
    QTest::newRow("trap: bookmarked root sent to a registrar's home page")
        << "http://example.com/" << QStringList{"https://www.godaddy.com/"} << Kind::Alive;
    // The old domain is named, but by a site that is no parking service. Both conditions have to
    // hold.
    QTest::newRow("trap: new home naming the old domain")
        << "http://old-name.com/" << QStringList{"https://new-name.com/?from=old-name.com"} << Kind::Alive;
    // The host belongs to a name also used by landers and the path contains the bookmark's domain,
    // yet it is an image store and not a page of sale.
    QTest::newRow("trap: a shop's own wsimg images")
        << "https://shop.example.com/"
        << QStringList{"https://img1.wsimg.com/isteam/ip/shop.example.com/logo.png"} << Kind::Alive;
}

void TestPageJudgeNotFound::redirects()
{
    QFETCH(QString, url);
    QFETCH(QStringList, redirects);
    QFETCH(Kind, kind);

    // The empty text/plain body gives no evidence of its own, so whatever judge says below must
    // come from the redirects.
    const PageEvidence e = evidence(url, redirects, "text/plain", QByteArray());
    const PageVerdict byUrl = PageJudge::judgeRedirects(e);
    QVERIFY2(byUrl.kind == kind, qPrintable(byUrl.sign));
    // The address is compared only for this kind, whose rows all have a redirect, so last() has
    // something to return.
    if (kind == Kind::DeepLinkToHome)
        QCOMPARE(byUrl.finalUrl, redirects.last());
    // The whole judgement starts with the same answer.
    QCOMPARE(PageJudge::judge(e).kind, kind);
}

void TestPageJudgeNotFound::pages_data()
{
    // Creates the columns that the rows below fill in order: URL, redirects, content type, body,
    // expected kind.
    addPageColumns();
    const auto [site, nav, footer] = PageParts();

    // ----- Soft 404
    QTest::newRow("soft 404: title with the site name")
        << site << QStringList{} << Html
        << page("Page not found | Example", "<header><a href=\"/\">Example</a></header>" + nav +
                                                "<p>Try the search box above.</p>" + footer)
        << Kind::SoftNotFound;
    // The title 404 Not Found comes back in a trap with the same heading but prose(25) under it.
    // There the length keeps the page alive; here one sentence follows.
    QTest::newRow("soft 404: Apache-like page served with 200")
        << site << QStringList{} << Html
        << QByteArray(
               "<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1><p>The requested URL "
               "was not found on this server.</p></body></html>")
        << Kind::SoftNotFound;
    // The title is only the site's name, so the heading has to carry the verdict. Its apostrophe
    // is written as &rsquo;, which must be decoded before the words can match.
    QTest::newRow("soft 404: WordPress heading, logo h1 absent")
        << site << QStringList{} << Html
        << page("Example",
                nav +
                    "<h1 class=\"page-title\">Oops! That page can&rsquo;t be found.</h1><p>It looks like "
                    "nothing was found at this location.</p>" +
                    footer)
        << Kind::SoftNotFound;
    // An underscore parts the message from the site's name here, where other rows use a bar or a
    // dash.
    QTest::newRow("soft 404: Chinese title")
        << "https://news.example.cn/a/2012/123.html" << QStringList{} << Html
        << page("页面不存在_示例网",
                "<div class=\"logo\"><a href=\"/\">示例网</a></div><p>三秒后返回首页</p>" + nav)
        << Kind::SoftNotFound;
    // The message is wrapped in an apology and ends in an exclamation mark, so the heading cannot
    // be compared as a whole with a fixed phrase.
    QTest::newRow("soft 404: Chinese heading with apology")
        << "https://bbs.example.cn/thread-1.html" << QStringList{} << Html
        << page("示例论坛", "<h1>抱歉，您访问的页面不存在！</h1><p><a href=\"/\">返回首页</a></p>")
        << Kind::SoftNotFound;
    // The title only says that this is a notice, and the message is in an h2. In the blog listing
    // below an h2 with a message is alive, being a link and one of several.
    QTest::newRow("soft 404: deleted Chinese post")
        << "https://bbs.example.cn/thread-2.html" << QStringList{} << Html
        << page("提示信息 - 示例论坛", "<h2>该页面已被删除</h2><p><a href=\"/\">返回</a></p>")
        << Kind::SoftNotFound;
    // There is no heading at all, so the part of the title before the dash has to be enough.
    QTest::newRow("soft 404: German")
        << "https://example.de/produkte/alt" << QStringList{} << Html
        << page("Seite nicht gefunden – Beispiel GmbH", nav + "<p>Bitte nutzen Sie die Suche.</p>")
        << Kind::SoftNotFound;
    QTest::newRow("soft 404: French")
        << "https://example.fr/vieux" << QStringList{} << Html
        << page("Page introuvable", "<h1>Page introuvable</h1>" + nav) << Kind::SoftNotFound;
    // Error code and message stand together in the title. The trap "Error 404 – How to fix it"
    // starts alike but goes on with words that are no message.
    QTest::newRow("soft 404: Spanish")
        << "https://example.es/viejo" << QStringList{} << Html
        << page("Error 404: Página no encontrada", "<h1>Error 404</h1><p>Lo sentimos.</p>")
        << Kind::SoftNotFound;
    QTest::newRow("soft 404: Japanese")
        << "https://example.jp/old" << QStringList{} << Html
        << page("ページが見つかりません | サンプル", "<h1>ページが見つかりません</h1>" + nav)
        << Kind::SoftNotFound;
    QTest::newRow("soft 404: Korean")
        << "https://example.kr/old" << QStringList{} << Html
        << page("페이지를 찾을 수 없습니다", "<p>주소를 확인해 주세요.</p>") << Kind::SoftNotFound;
    // A message in a paragraph is weak evidence and counts here only because of noindex. The trap
    // without noindex has a similar paragraph and is alive.
    QTest::newRow("soft 404: noindex with the message in a paragraph")
        << site << QStringList{} << Html
        << page("Example",
                "<h1><a href=\"/\">Example</a></h1>" + nav +
                    "<p>Sorry, the page you requested could not be found.</p>" + footer,
                "<meta name=\"robots\" content=\"noindex, follow\">")
        << Kind::SoftNotFound;
    // There is no noindex here. Being redirected to a search page is what backs the message in the
    // body, and without such support the text alone would be too weak.
    QTest::newRow("soft 404: search page offered instead")
        << site << QStringList{"https://www.example.com/search?q=some-post"} << Html
        << page("Search | Example",
                "<form><input name=\"q\" value=\"some-post\"></form><div>We couldn't find that "
                "page.</div>" +
                    nav)
        << Kind::SoftNotFound;
    // The em element splits the sentence into three pieces of text, so the pieces have to be
    // joined across inline markup before the message can be found.
    QTest::newRow("soft 404: noindex, message set in inline markup")
        << site << QStringList{} << Html
        << page("Example", "<p>Sorry, the page <em>you requested</em> could not be found.</p>" + nav,
                "<meta name=\"robots\" content=\"noindex\">")
        << Kind::SoftNotFound;
    // A bare 404 is enough when title and heading consist of nothing else. The hotel room trap has
    // the same number in both, next to other words.
    QTest::newRow("soft 404: bare code title and heading")
        << site << QStringList{} << Html << page("404", "<h1>404</h1><p><a href=\"/\">Home</a></p>")
        << Kind::SoftNotFound;

    // Traps: alive.
    QTest::newRow("trap: article on fixing 404 errors")
        << "https://blog.example.com/fix-404" << QStringList{} << Html
        << page("How to fix 404 errors | Example Blog", "<h1>How to fix 404 errors</h1>" + prose(10) + nav)
        << Kind::Alive;
    // The text is short, so length cannot save this page; the words after the code have to, in the
    // title as well as in the heading.
    QTest::newRow("trap: article titled like an error, with its own heading")
        << "https://blog.example.com/error-404" << QStringList{} << Html
        << page("Error 404 – How to fix it | Example Blog", "<h1>Error 404 – How to fix it</h1>" + prose(2))
        << Kind::Alive;
    // Title and heading are exactly those of an error page, so only the amount of text keeps this
    // one alive.
    QTest::newRow("trap: long article titled '404 Not Found'")
        << "https://blog.example.com/404-not-found" << QStringList{} << Html
        << page("404 Not Found", "<h1>404 Not Found</h1>" + prose(25)) << Kind::Alive;
    QTest::newRow("trap: page about missing pages")
        << "https://archive.example.org/missing" << QStringList{} << Html
        << page("Missing pages in the archive", "<h1>Missing pages in the archive</h1>" + prose(3))
        << Kind::Alive;
    // The title begins with a whole message, and what follows the colon shows that it is the name
    // of something.
    QTest::newRow("trap: novel titled Not Found")
        << "https://books.example.com/not-found" << QStringList{} << Html
        << page("Not Found: a novel", "<h1>Not Found: a novel</h1><p>By A. Writer. 320 pages.</p>")
        << Kind::Alive;
    QTest::newRow("trap: Lost and Found museum")
        << "https://museum.example.org/lost-and-found" << QStringList{} << Html
        << page("Lost and Found – Museum", "<h1>Lost and Found</h1><p>Items found in the galleries.</p>")
        << Kind::Alive;
    // The message occurs in the footer and inside a script. Neither is the page's own statement
    // about itself, and the real heading comes first.
    QTest::newRow("trap: footer and script mention page not found")
        << site << QStringList{} << Html
        << page("Some post | Example",
                "<h1>Some post</h1>" + prose(3) + nav +
                    "<footer><p>Page not found?</p><p><a href=\"/report\">Report a broken "
                    "link</a></p></footer><script>var msg = 'Page not found';</script>")
        << Kind::Alive;
    // The first h1 in the source is inside an element with display: none, so the visible "Project
    // 7" has to be taken as the heading.
    QTest::newRow("trap: hidden error template before the real heading")
        << "https://app.example.com/projects/7" << QStringList{} << Html
        << page("Project 7 – Example", "<div id=\"err\" style=\"display: none\"><h1>Page not found</h1></div>"
                                       "<h1>Project 7</h1><p>Status: active.</p>")
        << Kind::Alive;
    QTest::newRow("trap: login page")
        << "https://example.com/login" << QStringList{} << Html
        << page("Sign in – Example",
                "<h1>Sign in</h1><form><input name=\"user\"><input type=\"password\"></form>")
        << Kind::Alive;
    // A challenge page carries noindex and little text, as many error pages do, but it says
    // nothing about the page behind it.
    QTest::newRow("trap: bot wall challenge")
        << "https://example.com/article/1" << QStringList{} << Html
        << page("Just a moment...", "<noscript>Enable JavaScript and cookies to continue</noscript>",
                "<meta name=\"robots\" content=\"noindex,nofollow\">"
                "<script src=\"/cdn-cgi/challenge-platform/h/g/orchestrate/chl_page/v1\"></script>")
        << Kind::Alive;
    // The paragraph says what a server does when a page does not exist, so the Chinese phrase
    // occurs in full within a normal sentence.
    QTest::newRow("trap: Chinese article mentioning 404")
        << "https://www.example.cn/tech/http.html" << QStringList{} << Html
        << page("HTTP状态码详解 - 示例网",
                "<h1>HTTP状态码详解</h1><p>当页面不存在时，服务器返回404。</p>" + chineseProse(6))
        << Kind::Alive;
    QTest::newRow("trap: Chinese guide to the 404 page")
        << "https://www.example.cn/tech/404.html" << QStringList{} << Html
        << page("如何设置404页面", "<h1>如何设置404页面</h1>" + chineseProse(2)) << Kind::Alive;
    // A page that is filled in by its script has no text to judge, and an empty body is no sign of
    // a missing page.
    QTest::newRow("trap: SPA shell with an empty body")
        << "https://app.example.com/board/12" << QStringList{} << Html
        << page("Example App", "<div id=\"root\"></div><script src=\"/assets/index.js\"></script>")
        << Kind::Alive;
    // noindex only strengthens a message. By itself it must not count against a page.
    QTest::newRow("trap: noindex page with normal content")
        << "https://example.com/private/notes" << QStringList{} << Html
        << page("Team notes", "<h1>Team notes</h1><p>Meeting on Monday.</p>",
                "<meta name=\"robots\" content=\"noindex\">")
        << Kind::Alive;
    // The first h2 holds the full message, but it links to a post and is followed by four more
    // headings of the same kind, so it titles an entry and not the page.
    QTest::newRow("trap: blog listing whose first post is titled Not Found")
        << "https://blog.example.com/" << QStringList{} << Html
        << page("Example Blog",
                "<h2><a href=\"/p/1\">404 Not Found</a></h2><p>A post about the song.</p>"
                "<h2><a href=\"/p/2\">Spring</a></h2><p>Flowers.</p><h2><a href=\"/p/3\">Summer</a></h2>"
                "<h2><a href=\"/p/4\">Autumn</a></h2><h2><a href=\"/p/5\">Winter</a></h2>")
        << Kind::Alive;
    // Like the noindex rows above, but without the meta tag and without a search page, so the
    // paragraph stays too weak.
    QTest::newRow("trap: message paragraph without noindex or search")
        << site << QStringList{} << Html
        << page("Example", "<h1><a href=\"/\">Example</a></h1><p>Page not found</p>" + nav) << Kind::Alive;
    QTest::newRow("trap: hotel room 404")
        << "https://hotel.example.com/rooms/404" << QStringList{} << Html
        << page("Room 404 – Hotel Example", "<h1>Room 404</h1><p>Sea view, two beds.</p>") << Kind::Alive;
    // The bookmark itself is the search page and nothing redirected to it, unlike the row where a
    // search is offered in place of the page.
    QTest::newRow("trap: search results page for a real query")
        << "https://example.com/search?q=widgets" << QStringList{} << Html
        << page("Search results for widgets", "<h1>Results</h1>" + links(20, "/item")) << Kind::Alive;
    // Noindex, an apology and "Nothing Found" come together here, but the message is about the
    // search terms and not about the page.
    QTest::newRow("trap: search without results, noindex")
        << "https://example.com/?s=zebra" << QStringList{} << Html
        << page("You searched for zebra | Example",
                "<h1>Nothing Found</h1><p>Sorry, but nothing matched your search "
                "terms.</p><form><input name=\"s\"></form>" +
                    nav,
                "<meta name=\"robots\" content=\"noindex, follow\">")
        << Kind::Alive;
    // Noindex and a message again, but the message follows a heading and a table of files, so its
    // place after real content has to count.
    QTest::newRow("trap: noindex web app with an error toast after its content")
        << "https://drive.example.com/folder/9" << QStringList{} << Html
        << page("Files – Example Drive",
                "<h1>Files</h1><table><tr><td>report.pdf</td><td>12 "
                "KB</td><td>Monday</td></tr><tr><td>notes.txt"
                "</td><td>1 KB</td><td>Tuesday</td></tr><tr><td>plan.xlsx</td><td>40 "
                "KB</td><td>Friday</td></tr>"
                "</table><div class=\"toast\">File not found</div>",
                "<meta name=\"robots\" content=\"noindex\">")
        << Kind::Alive;
    // The hidden attribute takes the paragraph out of the visible text. Without that, noindex and
    // the message would add up to a dead page.
    QTest::newRow("trap: hidden message on a noindex page")
        << "https://example.com/draft/3" << QStringList{} << Html
        << page("Draft 3", "<h1>Draft 3</h1><p hidden>Page not found</p><p>Work in progress.</p>",
                "<meta name=\"robots\" content=\"noindex\">")
        << Kind::Alive;
    // The title starts with a complete message, 文章不存在, and continues with 的原因分析 ("analysis of the
    // reasons"). Chinese has no spaces to mark the break, so what follows the phrase has to be
    // examined.
    QTest::newRow("trap: Chinese analysis of missing articles")
        << "https://www.example.cn/seo/why.html" << QStringList{} << Html
        << page("文章不存在的原因分析 - 示例网", "<h1>文章不存在的原因分析</h1>" + chineseProse(8))
        << Kind::Alive;
    QTest::newRow("trap: Chinese novel chapter")
        << "https://book.example.cn/ch/12.html" << QStringList{} << Html
        << page("第十二章 找不到的页面 - 示例小说", "<h1>第十二章 找不到的页面</h1>" + chineseProse(5))
        << Kind::Alive;
    // The message is complete but quoted, with more words behind the closing bracket. Only an
    // unquoted message would be the page speaking for itself.
    QTest::newRow("trap: Japanese article on the error")
        << "https://example.jp/blog/404" << QStringList{} << Html
        << page("「ページが見つかりません」エラーの対処法",
                "<h1>「ページが見つかりません」エラーの対処法</h1><p>原因と対策を説明します。</p>")
        << Kind::Alive;
    // The title element belongs to the svg and names the icon. It must not stand in for the
    // document's missing title.
    QTest::newRow("trap: icon titled Page not found on a page without a title")
        << "https://icons.example.com/set/7" << QStringList{} << Html
        << QByteArray("<html><body><svg><title>Page not found</title><path d=\"M0 0\"/></svg>"
                      "<h1>Icon set 7</h1><p>Forty icons.</p></body></html>")
        << Kind::Alive;
    QTest::newRow("trap: T-shirt named after the error")
        << "https://shop.example.com/p/404-tee" << QStringList{} << Html
        << page("Page Not Found T-Shirt – Example Shop", "<h1>Page Not Found T-Shirt</h1><p>$19</p>")
        << Kind::Alive;

    // ----- A refresh in the head counts as a redirect.
    QTest::newRow("refresh: deep page sent to the home page")
        << "https://example.com/news/2014/item.html" << QStringList{} << Html
        << page("Moved", "<p>Redirecting...</p>", "<meta http-equiv=\"refresh\" content=\"0; url=/\">")
        << Kind::DeepLinkToHome;
    // The attribute is written with a capital R, URL in upper case, no space and quotes around the
    // address, and all of that has to be parsed before the domain can be found in the path.
    QTest::newRow("refresh: to a parking service naming the domain")
        << "http://coolname.com/" << QStringList{} << Html
        << page("", "",
                "<meta http-equiv=\"Refresh\" "
                "content=\"0;URL='https://www.afternic.com/forsale/coolname.com'\">")
        << Kind::Parked;
    // The same immediate refresh as in the row for the home page, but to /news/item, which is a
    // deep page again.
    QTest::newRow("trap: refresh to a deep page")
        << "https://example.com/news/2014/item.html" << QStringList{} << Html
        << page("Moved", "<p>Redirecting...</p>",
                "<meta http-equiv=\"refresh\" content=\"0; url=/news/item\">")
        << Kind::Alive;
    // The target is the home page, as in the dead row, but after 60 seconds instead of 0. A
    // visitor gets to see the page first, so it is no redirect.
    QTest::newRow("trap: slow refresh of a live page")
        << "https://example.com/live/scores" << QStringList{} << Html
        << page("Live scores", "<h1>Live scores</h1>", "<meta http-equiv=\"refresh\" content=\"60; url=/\">")
        << Kind::Alive;
    // The relative address /en/ has to be resolved against the bookmark, which is a root, so this
    // is a choice of language as among the redirects.
    QTest::newRow("trap: root refreshing to a language page")
        << "https://example.com/" << QStringList{} << Html
        << page("Example", "", "<meta http-equiv=\"refresh\" content=\"0; url=/en/\">") << Kind::Alive;
    // A content of just 10 names no address, so the page reloads itself. That must not be taken
    // for a redirect to an empty address or to the root.
    QTest::newRow("trap: ten-second refresh that reloads the page itself")
        << "https://example.com/live/ticker" << QStringList{} << Html
        << page("Ticker", "<h1>Ticker</h1>", "<meta http-equiv=\"refresh\" content=\"10\">") << Kind::Alive;
    QTest::newRow("trap: refresh that reloads the page itself")
        << "https://example.com/status" << QStringList{} << Html
        << page("Status", "<h1>All systems normal</h1>", "<meta http-equiv=\"refresh\" content=\"5\">")
        << Kind::Alive;

    // Title and heading would be enough for a dead verdict, so the row shows that the type
    // text/plain keeps the body from being read.
    QTest::newRow("trap: the same page as plain text is not read")
        << "https://example.com/x" << QStringList{} << QByteArray("text/plain")
        << page("Page not found · Example", "<h1>404</h1>") << Kind::Alive;
    // A byte order mark and a line break come before the first tag, and sniffing has to get past
    // both to recognize the markup.
    QTest::newRow("soft 404: no type, sniffed as markup")
        << site << QStringList{} << QByteArray()
        << QByteArray("\xEF\xBB\xBF\n<html><head><title>Page not found</title></head><body></body></html>")
        << Kind::SoftNotFound;
    // The bytes contain the message but do not start like markup, so without a type they are not
    // judged as a page.
    QTest::newRow("trap: not markup without a type")
        << "https://example.com/file" << QStringList{} << QByteArray()
        << QByteArray("%PDF-1.4 Page not found") << Kind::Alive;
}

void TestPageJudgeNotFound::pages()
{
    judgeWholePage();
}

void TestPageJudgeNotFound::anyPrefixAgreesWithTheWholePage_data()
{
    // Shares the rows, so every page added above is also put through judgeEveryPrefix.
    pages_data();
}

void TestPageJudgeNotFound::anyPrefixAgreesWithTheWholePage()
{
    judgeEveryPrefix();
}

// A 404 is already a failure of the probe; its page is not read, whatever it says.
void TestPageJudgeNotFound::aPageWithAnErrorStatusIsNotRead()
{
    // One piece of evidence is judged twice and only its status changes in between, so a
    // difference in the verdicts can come from nothing else.
    PageEvidence e =
        evidence("https://github.com/someone/gone", {}, Html,
                 page("Page not found · GitHub", "<h1>404</h1><p>This is not the web page you are "
                                                 "looking for.</p>"));
    // Alive means here only that the judge has nothing to say about the body. The failure itself
    // is known from the status.
    e.status = 404;
    const PageVerdict v = PageJudge::judge(e);
    QCOMPARE(v.kind, Kind::Alive);
    // Shows that the body would have been called dead had it been read; without this step the
    // check above could pass on a harmless page.
    e.status = 200;
    QCOMPARE(PageJudge::judge(e).kind, Kind::SoftNotFound);
}

// Runs the tests with a QCoreApplication and without a display. The class with Q_OBJECT is defined
// in this source file, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestPageJudgeNotFound)
#include "TestPageJudgeNotFound.moc"
