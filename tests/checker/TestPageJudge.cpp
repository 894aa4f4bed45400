#include "checker/PageJudge.h"

#include <QStringEncoder>
#include <QtTest>

using Kind = PageVerdict::Kind;
Q_DECLARE_METATYPE(PageVerdict::Kind)

namespace {

const QByteArray Html = "text/html; charset=utf-8";

// A whole page: the head's title and extra markup, then the body.
QByteArray page(const QString& title, const QString& body, const QString& head = {})
{
    return (QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>") + title +
            QStringLiteral("</title>\n") + head + QStringLiteral("</head>\n<body>\n") + body +
            QStringLiteral("\n</body></html>\n"))
        .toUtf8();
}

// A site's navigation or footer: many links, little text outside them.
QString links(int count, const QString& prefix = QStringLiteral("/section"))
{
    QString out = QStringLiteral("<ul>");
    for (int i = 0; i < count; ++i)
        out += QStringLiteral("<li><a href=\"%1/%2\">Section %2</a></li>").arg(prefix).arg(i);
    return out + QStringLiteral("</ul>");
}

// An article's worth of prose.
QString prose(int paragraphs)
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

QString chineseProse(int paragraphs)
{
    QString out;
    for (int i = 0; i < paragraphs; ++i)
        out +=
            QStringLiteral("<p>第%1段：网站的服务器在收到请求后返回状态码，浏览器根据状态码决定如何显示页面。"
                           "本文介绍常见的状态码，以及遇到问题时应当如何排查和处理。</p>\n")
                .arg(i);
    return out;
}

PageEvidence evidence(const QString& url, const QStringList& redirects, const QByteArray& contentType,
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

QByteArray encoded(const char* charset, const QString& text)
{
    QStringEncoder encoder(charset);
    const QByteArray bytes = encoder.encode(text);
    if (!encoder.isValid() || encoder.hasError())
        qFatal("cannot write the fixture in %s", charset);
    return bytes;
}

} // namespace

// Pages that answer 200 but that a person who opened the bookmark would call gone, and the
// many pages that only look like them. Every rule has more live traps than dead cases: a false
// "dead" costs the user a bookmark.
class TestPageJudge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wantsBody_data();
    void wantsBody();
    void redirects_data();
    void redirects();
    void pages_data();
    void pages();
    void anyPrefixAgreesWithTheWholePage_data();
    void anyPrefixAgreesWithTheWholePage();
    void aPageWithAnErrorStatusIsNotRead();
    void charsets_data();
    void charsets();
    void partialBody_data();
    void partialBody();
};

void TestPageJudge::wantsBody_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("wanted");

    QTest::newRow("200 html") << 200 << QByteArray("text/html") << true;
    QTest::newRow("200 html with charset, upper case") << 200 << QByteArray("Text/HTML; Charset=GBK") << true;
    QTest::newRow("203 xhtml") << 203 << QByteArray("application/xhtml+xml") << true;
    QTest::newRow("200 without type: sniffed") << 200 << QByteArray() << true;
    QTest::newRow("200 plain text") << 200 << QByteArray("text/plain") << false;
    QTest::newRow("200 pdf") << 200 << QByteArray("application/pdf") << false;
    QTest::newRow("200 json") << 200 << QByteArray("application/json") << false;
    QTest::newRow("204 no content") << 204 << QByteArray("text/html") << false;
    QTest::newRow("404 html") << 404 << QByteArray("text/html") << false;
    QTest::newRow("301 html") << 301 << QByteArray("text/html") << false;
    QTest::newRow("500 html") << 500 << QByteArray("text/html") << false;
}

void TestPageJudge::wantsBody()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(bool, wanted);
    QCOMPARE(PageJudge::wantsBody(status, contentType), wanted);
}

void TestPageJudge::redirects_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("redirects");
    QTest::addColumn<Kind>("kind");

    // Deep links that land on a home page.
    QTest::newRow("deep link to its own root")
        << "https://blog.example.com/2015/06/old-post.html" << QStringList{"https://blog.example.com/"}
        << Kind::DeepLinkToHome;
    QTest::newRow("deep link to /index.php over https")
        << "http://example.com/article/123"
        << QStringList{"https://example.com/article/123", "https://example.com/index.php"}
        << Kind::DeepLinkToHome;
    QTest::newRow("query link to the root")
        << "http://shop.example.com/product.php?id=42" << QStringList{"http://shop.example.com/"}
        << Kind::DeepLinkToHome;
    QTest::newRow("deep link to a language root")
        << "https://example.com/en/about/team" << QStringList{"https://example.com/en/"}
        << Kind::DeepLinkToHome;
    QTest::newRow("deep link to /home") << "https://example.com/docs/v1/setup"
                                        << QStringList{"https://example.com/home"} << Kind::DeepLinkToHome;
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
    QTest::newRow("redirect to dan.com with the domain in the path")
        << "https://coolname.io/" << QStringList{"https://dan.com/buy-domain/coolname.io?redirected=true"}
        << Kind::Parked;
    QTest::newRow("redirect through a chain to a Chinese marketplace")
        << "http://haoming.cn/"
        << QStringList{"http://www.haoming.cn/", "https://www.4.cn/search/detail?domain=haoming.cn"}
        << Kind::Parked;

    // Traps: all of these are alive.
    QTest::newRow("trap: no redirects") << "https://example.com/deep/page" << QStringList{} << Kind::Alive;
    QTest::newRow("trap: deep page moved to another deep page")
        << "https://example.com/old-post" << QStringList{"https://example.com/2019/05/old-post"}
        << Kind::Alive;
    QTest::newRow("trap: deep page moved into a single-page application route")
        << "https://example.com/projects/42" << QStringList{"https://example.com/#/projects/42"}
        << Kind::Alive;
    QTest::newRow("trap: root to a language page")
        << "https://example.com/" << QStringList{"https://example.com/en/"} << Kind::Alive;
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
    QTest::newRow("trap: login with next")
        << "https://example.com/settings/profile"
        << QStringList{"https://example.com/login?next=/settings/profile"} << Kind::Alive;
    QTest::newRow("trap: signin page")
        << "https://example.com/dashboard" << QStringList{"https://example.com/users/sign_in"} << Kind::Alive;
    QTest::newRow("trap: accounts host root")
        << "https://mail.example.com/inbox/42" << QStringList{"https://accounts.example.com/"} << Kind::Alive;
    QTest::newRow("trap: root carrying the original URL")
        << "https://example.com/members/area"
        << QStringList{"https://example.com/?returnUrl=https%3A%2F%2Fexample.com%2Fmembers%2Farea"}
        << Kind::Alive;
    QTest::newRow("trap: sso hop then home")
        << "https://intranet.example.com/wiki/Page"
        << QStringList{"https://sso.example.com/cas/login?service=x", "https://intranet.example.com/"}
        << Kind::Alive;
    QTest::newRow("trap: index file to the root")
        << "http://example.com/index.html" << QStringList{"https://example.com/"} << Kind::Alive;
    QTest::newRow("trap: tracking query to the root")
        << "https://example.com/?utm_source=newsletter&utm_medium=email"
        << QStringList{"https://example.com/"} << Kind::Alive;
    QTest::newRow("trap: WordPress page id at the root")
        << "https://example.com/about-us" << QStringList{"https://example.com/?page_id=12"} << Kind::Alive;
    QTest::newRow("trap: shortener to a home page")
        << "https://bit.ly/3abcXYZ" << QStringList{"https://www.example.org/"} << Kind::Alive;
    QTest::newRow("trap: site's outbound link to a partner's home")
        << "https://example.com/go/partner" << QStringList{"https://partner.example.net/"} << Kind::Alive;
    QTest::newRow("trap: bookmark on the parking service itself")
        << "https://sedo.com/us/about-us/" << QStringList{"https://sedo.com/search/?keyword=sedo.com"}
        << Kind::Alive;
    QTest::newRow("trap: marketplace naming another domain")
        << "http://example.com/" << QStringList{"https://sedo.com/search/details/?domain=other-name.com"}
        << Kind::Alive;
    QTest::newRow("trap: domain only as part of a longer one")
        << "http://name.com/" << QStringList{"https://www.hugedomains.com/domain_profile.cfm?d=myname.com"}
        << Kind::Alive;
    QTest::newRow("trap: bookmarked root sent to a registrar's home page")
        << "http://example.com/" << QStringList{"https://www.godaddy.com/"} << Kind::Alive;
    QTest::newRow("trap: new home naming the old domain")
        << "http://old-name.com/" << QStringList{"https://new-name.com/?from=old-name.com"} << Kind::Alive;
    QTest::newRow("trap: a shop's own wsimg images")
        << "https://shop.example.com/"
        << QStringList{"https://img1.wsimg.com/isteam/ip/shop.example.com/logo.png"} << Kind::Alive;
}

void TestPageJudge::redirects()
{
    QFETCH(QString, url);
    QFETCH(QStringList, redirects);
    QFETCH(Kind, kind);

    const PageEvidence e = evidence(url, redirects, "text/plain", QByteArray());
    const PageVerdict byUrl = PageJudge::judgeRedirects(e);
    QVERIFY2(byUrl.kind == kind, qPrintable(byUrl.sign));
    if (kind == Kind::DeepLinkToHome)
        QCOMPARE(byUrl.finalUrl, redirects.last());
    // The whole judgement starts with the same answer.
    QCOMPARE(PageJudge::judge(e).kind, kind);
}

void TestPageJudge::pages_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("redirects");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Kind>("kind");

    const QString site = QStringLiteral("https://www.example.com/blog/some-post");
    const QString nav = links(40);
    const QString footer = QStringLiteral("<footer><p>&copy; 2024 Example Ltd. All rights reserved.</p>") +
                           links(12, QStringLiteral("/legal")) + QStringLiteral("</footer>");

    // ----- Parked and for-sale domains
    QTest::newRow("parked: this domain is for sale")
        << "http://coolname.com/" << QStringList{} << Html
        << page("This domain is for sale!", "<h1>coolname.com</h1><p>Make an offer today.</p>")
        << Kind::Parked;
    QTest::newRow("parked: own domain is for sale, dan-like lander")
        << "https://coolname.io/about" << QStringList{} << Html
        << page("coolname.io is for sale", "<h1>coolname.io</h1><p>Buy now for $2,500. Secure payments, fast "
                                           "transfers.</p><a href=\"https://dan.com/faq\">FAQ</a>")
        << Kind::Parked;
    QTest::newRow("parked: Chinese lander")
        << "http://haoming.cn/" << QStringList{} << Html
        << page("haoming.cn - 该域名正在出售", "<h1>haoming.cn</h1><p>联系QQ：123456</p>") << Kind::Parked;
    QTest::newRow("parked: German heading")
        << "http://schoener-name.de/" << QStringList{} << Html
        << page("schoener-name.de", "<h1>Diese Domain steht zum Verkauf</h1><p>Jetzt Angebot abgeben.</p>")
        << Kind::Parked;
    QTest::newRow("parked: French title")
        << "http://beaunom.fr/" << QStringList{} << Html
        << page("Ce domaine est à vendre", "<p>Contactez-nous.</p>") << Kind::Parked;
    QTest::newRow("parked: GoDaddy lander shell")
        << "http://coolname.net/" << QStringList{} << Html
        << page("coolname.net", "<div id=\"root\"></div>",
                "<script src=\"https://img1.wsimg.com/parking-lander/static/js/main.1a2b3c.js\"></script>")
        << Kind::Parked;
    QTest::newRow("parked: frameset of a parking service")
        << "http://coolname.org/" << QStringList{} << Html
        << QByteArray("<html><head><title>coolname.org</title></head><frameset rows=\"100%,*\">"
                      "<frame src=\"http://sedoparking.com/frmpark/coolname.org/IONOSParkingDE/park.html\">"
                      "</frameset></html>")
        << Kind::Parked;
    QTest::newRow("parked: courtesy of the registrar")
        << "http://coolname.biz/" << QStringList{} << Html
        << page("coolname.biz", "<h2>coolname.biz</h2><p>This web page is parked FREE, courtesy of "
                                "GoDaddy.com.</p><p><a href=\"/buy\">Want to buy this domain?</a></p>")
        << Kind::Parked;

    QTest::newRow("parked: the old lander formula")
        << "http://coolname.info/" << QStringList{} << Html
        << page("coolname.info - coolname Resources and Information.",
                "<p>This website is for sale! coolname.info is your first and best source for all of the "
                "information you're looking for.</p>" +
                    links(12, "/related"))
        << Kind::Parked;

    // Traps: alive.
    QTest::newRow("trap: domain shop on the shop's own site")
        << "https://sedo.com/" << QStringList{} << Html
        << page("Buy and sell domains | Sedo", "<h1>This domain is for sale? Find out.</h1>" + nav + prose(3))
        << Kind::Alive;
    QTest::newRow("trap: a listing page on a marketplace")
        << "https://dan.com/buy-domain/coolname.io" << QStringList{} << Html
        << page("coolname.io is for sale", "<h1>coolname.io</h1><p>Buy now.</p>",
                "<script src=\"https://dan.com/static/app.js\"></script>")
        << Kind::Alive;
    QTest::newRow("trap: article on buying a domain that is for sale")
        << "https://blog.example.com/posts/buy-taken-domain" << QStringList{} << Html
        << page("Domain for sale? Here's how to negotiate | Example Blog",
                "<h1>Domain for sale? Here's how to negotiate</h1>" + prose(8) + nav)
        << Kind::Alive;
    QTest::newRow("trap: registrar help page about parking")
        << "https://help.example-host.com/parked-domains" << QStringList{} << Html
        << page("What happens when this domain is parked? - Help Center",
                "<h1>What happens when a domain is parked?</h1>" + prose(12) + nav + footer)
        << Kind::Alive;
    QTest::newRow("trap: small site whose title is its domain")
        << "https://tinysite.net/" << QStringList{} << Html
        << page("tinysite.net",
                "<h1>tinysite.net</h1>" + prose(2) + "<p><a href=\"/contact\">Contact</a></p>")
        << Kind::Alive;
    QTest::newRow("trap: website builder site on wsimg")
        << "https://bakery.example/" << QStringList{} << Html
        << page("bakery.example", "<div id=\"root\"></div>",
                "<script src=\"https://img1.wsimg.com/blobby/go/abc/gpub/def/script.js\"></script>")
        << Kind::Alive;
    QTest::newRow("trap: for-sale words deep in an article")
        << "https://news.example.com/2021/domains" << QStringList{} << Html
        << page("The market for short names", "<h1>The market for short names</h1>" + prose(4) +
                                                  "<p>One seller's page said: this domain is for sale.</p>" +
                                                  nav)
        << Kind::Alive;
    QTest::newRow("trap: classifieds category 'for sale'")
        << "https://boats.example.com/sail" << QStringList{} << Html
        << page("Sailboats | For Sale", "<h1>Sailboats for sale</h1>" + links(30, "/ad") + prose(2))
        << Kind::Alive;
    QTest::newRow("trap: classifieds section named after the site")
        << "https://example.com/for-sale" << QStringList{} << Html
        << page("Example.com | For Sale", "<h1>For Sale</h1>" + links(25, "/ad") + "<p>Post an ad today.</p>")
        << Kind::Alive;
    QTest::newRow("trap: real site that loads a parking network's ad script")
        << "https://recipes.example.com/soup" << QStringList{} << Html
        << page("Tomato soup | Recipes", "<h1>Tomato soup</h1>" + prose(3),
                "<script src=\"https://www.sedoparking.com/js/ads.js\"></script>")
        << Kind::Alive;
    QTest::newRow("trap: domain-titled page that talks at length about buying it")
        << "https://coolname.blog/" << QStringList{} << Html
        << page("coolname.blog",
                "<h1>coolname.blog</h1><p>Why I did not buy this domain for years.</p>" + prose(3))
        << Kind::Alive;
    QTest::newRow("trap: small site welcoming visitors")
        << "https://tinyclub.org/" << QStringList{} << Html
        << page("Welcome to tinyclub.org", "<h1>Welcome!</h1><p>We meet on Fridays.</p>") << Kind::Alive;
    QTest::newRow("trap: SPA shell with a domain title and its own script")
        << "https://app.example.com/" << QStringList{} << Html
        << page("app.example.com", "<div id=\"app\"></div><script src=\"/static/js/app.8f1e.js\"></script>")
        << Kind::Alive;

    // ----- Soft 404
    QTest::newRow("soft 404: title with the site name")
        << site << QStringList{} << Html
        << page("Page not found | Example", "<header><a href=\"/\">Example</a></header>" + nav +
                                                "<p>Try the search box above.</p>" + footer)
        << Kind::SoftNotFound;
    QTest::newRow("soft 404: Apache-like page served with 200")
        << site << QStringList{} << Html
        << QByteArray(
               "<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1><p>The requested URL "
               "was not found on this server.</p></body></html>")
        << Kind::SoftNotFound;
    QTest::newRow("soft 404: WordPress heading, logo h1 absent")
        << site << QStringList{} << Html
        << page("Example",
                nav +
                    "<h1 class=\"page-title\">Oops! That page can&rsquo;t be found.</h1><p>It looks like "
                    "nothing was found at this location.</p>" +
                    footer)
        << Kind::SoftNotFound;
    QTest::newRow("soft 404: Chinese title")
        << "https://news.example.cn/a/2012/123.html" << QStringList{} << Html
        << page("页面不存在_示例网",
                "<div class=\"logo\"><a href=\"/\">示例网</a></div><p>三秒后返回首页</p>" + nav)
        << Kind::SoftNotFound;
    QTest::newRow("soft 404: Chinese heading with apology")
        << "https://bbs.example.cn/thread-1.html" << QStringList{} << Html
        << page("示例论坛", "<h1>抱歉，您访问的页面不存在！</h1><p><a href=\"/\">返回首页</a></p>")
        << Kind::SoftNotFound;
    QTest::newRow("soft 404: deleted Chinese post")
        << "https://bbs.example.cn/thread-2.html" << QStringList{} << Html
        << page("提示信息 - 示例论坛", "<h2>该页面已被删除</h2><p><a href=\"/\">返回</a></p>")
        << Kind::SoftNotFound;
    QTest::newRow("soft 404: German")
        << "https://example.de/produkte/alt" << QStringList{} << Html
        << page("Seite nicht gefunden – Beispiel GmbH", nav + "<p>Bitte nutzen Sie die Suche.</p>")
        << Kind::SoftNotFound;
    QTest::newRow("soft 404: French")
        << "https://example.fr/vieux" << QStringList{} << Html
        << page("Page introuvable", "<h1>Page introuvable</h1>" + nav) << Kind::SoftNotFound;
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
    QTest::newRow("soft 404: noindex with the message in a paragraph")
        << site << QStringList{} << Html
        << page("Example",
                "<h1><a href=\"/\">Example</a></h1>" + nav +
                    "<p>Sorry, the page you requested could not be found.</p>" + footer,
                "<meta name=\"robots\" content=\"noindex, follow\">")
        << Kind::SoftNotFound;
    QTest::newRow("soft 404: search page offered instead")
        << site << QStringList{"https://www.example.com/search?q=some-post"} << Html
        << page("Search | Example",
                "<form><input name=\"q\" value=\"some-post\"></form><div>We couldn't find that "
                "page.</div>" +
                    nav)
        << Kind::SoftNotFound;
    QTest::newRow("soft 404: noindex, message set in inline markup")
        << site << QStringList{} << Html
        << page("Example", "<p>Sorry, the page <em>you requested</em> could not be found.</p>" + nav,
                "<meta name=\"robots\" content=\"noindex\">")
        << Kind::SoftNotFound;
    QTest::newRow("soft 404: bare code title and heading")
        << site << QStringList{} << Html << page("404", "<h1>404</h1><p><a href=\"/\">Home</a></p>")
        << Kind::SoftNotFound;

    // Traps: alive.
    QTest::newRow("trap: article on fixing 404 errors")
        << "https://blog.example.com/fix-404" << QStringList{} << Html
        << page("How to fix 404 errors | Example Blog", "<h1>How to fix 404 errors</h1>" + prose(10) + nav)
        << Kind::Alive;
    QTest::newRow("trap: article titled like an error, with its own heading")
        << "https://blog.example.com/error-404" << QStringList{} << Html
        << page("Error 404 – How to fix it | Example Blog", "<h1>Error 404 – How to fix it</h1>" + prose(2))
        << Kind::Alive;
    QTest::newRow("trap: long article titled '404 Not Found'")
        << "https://blog.example.com/404-not-found" << QStringList{} << Html
        << page("404 Not Found", "<h1>404 Not Found</h1>" + prose(25)) << Kind::Alive;
    QTest::newRow("trap: page about missing pages")
        << "https://archive.example.org/missing" << QStringList{} << Html
        << page("Missing pages in the archive", "<h1>Missing pages in the archive</h1>" + prose(3))
        << Kind::Alive;
    QTest::newRow("trap: novel titled Not Found")
        << "https://books.example.com/not-found" << QStringList{} << Html
        << page("Not Found: a novel", "<h1>Not Found: a novel</h1><p>By A. Writer. 320 pages.</p>")
        << Kind::Alive;
    QTest::newRow("trap: Lost and Found museum")
        << "https://museum.example.org/lost-and-found" << QStringList{} << Html
        << page("Lost and Found – Museum", "<h1>Lost and Found</h1><p>Items found in the galleries.</p>")
        << Kind::Alive;
    QTest::newRow("trap: footer and script mention page not found")
        << site << QStringList{} << Html
        << page("Some post | Example",
                "<h1>Some post</h1>" + prose(3) + nav +
                    "<footer><p>Page not found?</p><p><a href=\"/report\">Report a broken "
                    "link</a></p></footer><script>var msg = 'Page not found';</script>")
        << Kind::Alive;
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
    QTest::newRow("trap: bot wall challenge")
        << "https://example.com/article/1" << QStringList{} << Html
        << page("Just a moment...", "<noscript>Enable JavaScript and cookies to continue</noscript>",
                "<meta name=\"robots\" content=\"noindex,nofollow\">"
                "<script src=\"/cdn-cgi/challenge-platform/h/g/orchestrate/chl_page/v1\"></script>")
        << Kind::Alive;
    QTest::newRow("trap: Chinese article mentioning 404")
        << "https://www.example.cn/tech/http.html" << QStringList{} << Html
        << page("HTTP状态码详解 - 示例网",
                "<h1>HTTP状态码详解</h1><p>当页面不存在时，服务器返回404。</p>" + chineseProse(6))
        << Kind::Alive;
    QTest::newRow("trap: Chinese guide to the 404 page")
        << "https://www.example.cn/tech/404.html" << QStringList{} << Html
        << page("如何设置404页面", "<h1>如何设置404页面</h1>" + chineseProse(2)) << Kind::Alive;
    QTest::newRow("trap: SPA shell with an empty body")
        << "https://app.example.com/board/12" << QStringList{} << Html
        << page("Example App", "<div id=\"root\"></div><script src=\"/assets/index.js\"></script>")
        << Kind::Alive;
    QTest::newRow("trap: noindex page with normal content")
        << "https://example.com/private/notes" << QStringList{} << Html
        << page("Team notes", "<h1>Team notes</h1><p>Meeting on Monday.</p>",
                "<meta name=\"robots\" content=\"noindex\">")
        << Kind::Alive;
    QTest::newRow("trap: blog listing whose first post is titled Not Found")
        << "https://blog.example.com/" << QStringList{} << Html
        << page("Example Blog",
                "<h2><a href=\"/p/1\">404 Not Found</a></h2><p>A post about the song.</p>"
                "<h2><a href=\"/p/2\">Spring</a></h2><p>Flowers.</p><h2><a href=\"/p/3\">Summer</a></h2>"
                "<h2><a href=\"/p/4\">Autumn</a></h2><h2><a href=\"/p/5\">Winter</a></h2>")
        << Kind::Alive;
    QTest::newRow("trap: message paragraph without noindex or search")
        << site << QStringList{} << Html
        << page("Example", "<h1><a href=\"/\">Example</a></h1><p>Page not found</p>" + nav) << Kind::Alive;
    QTest::newRow("trap: hotel room 404")
        << "https://hotel.example.com/rooms/404" << QStringList{} << Html
        << page("Room 404 – Hotel Example", "<h1>Room 404</h1><p>Sea view, two beds.</p>") << Kind::Alive;
    QTest::newRow("trap: search results page for a real query")
        << "https://example.com/search?q=widgets" << QStringList{} << Html
        << page("Search results for widgets", "<h1>Results</h1>" + links(20, "/item")) << Kind::Alive;
    QTest::newRow("trap: search without results, noindex")
        << "https://example.com/?s=zebra" << QStringList{} << Html
        << page("You searched for zebra | Example",
                "<h1>Nothing Found</h1><p>Sorry, but nothing matched your search "
                "terms.</p><form><input name=\"s\"></form>" +
                    nav,
                "<meta name=\"robots\" content=\"noindex, follow\">")
        << Kind::Alive;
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
    QTest::newRow("trap: hidden message on a noindex page")
        << "https://example.com/draft/3" << QStringList{} << Html
        << page("Draft 3", "<h1>Draft 3</h1><p hidden>Page not found</p><p>Work in progress.</p>",
                "<meta name=\"robots\" content=\"noindex\">")
        << Kind::Alive;
    QTest::newRow("trap: Chinese analysis of missing articles")
        << "https://www.example.cn/seo/why.html" << QStringList{} << Html
        << page("文章不存在的原因分析 - 示例网", "<h1>文章不存在的原因分析</h1>" + chineseProse(8))
        << Kind::Alive;
    QTest::newRow("trap: Chinese novel chapter")
        << "https://book.example.cn/ch/12.html" << QStringList{} << Html
        << page("第十二章 找不到的页面 - 示例小说", "<h1>第十二章 找不到的页面</h1>" + chineseProse(5))
        << Kind::Alive;
    QTest::newRow("trap: Japanese article on the error")
        << "https://example.jp/blog/404" << QStringList{} << Html
        << page("「ページが見つかりません」エラーの対処法",
                "<h1>「ページが見つかりません」エラーの対処法</h1><p>原因と対策を説明します。</p>")
        << Kind::Alive;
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
    QTest::newRow("refresh: to a parking service naming the domain")
        << "http://coolname.com/" << QStringList{} << Html
        << page("", "",
                "<meta http-equiv=\"Refresh\" "
                "content=\"0;URL='https://www.afternic.com/forsale/coolname.com'\">")
        << Kind::Parked;
    QTest::newRow("trap: refresh to a deep page")
        << "https://example.com/news/2014/item.html" << QStringList{} << Html
        << page("Moved", "<p>Redirecting...</p>",
                "<meta http-equiv=\"refresh\" content=\"0; url=/news/item\">")
        << Kind::Alive;
    QTest::newRow("trap: slow refresh of a live page")
        << "https://example.com/live/scores" << QStringList{} << Html
        << page("Live scores", "<h1>Live scores</h1>", "<meta http-equiv=\"refresh\" content=\"60; url=/\">")
        << Kind::Alive;
    QTest::newRow("trap: root refreshing to a language page")
        << "https://example.com/" << QStringList{} << Html
        << page("Example", "", "<meta http-equiv=\"refresh\" content=\"0; url=/en/\">") << Kind::Alive;
    QTest::newRow("trap: ten-second refresh that reloads the page itself")
        << "https://example.com/live/ticker" << QStringList{} << Html
        << page("Ticker", "<h1>Ticker</h1>", "<meta http-equiv=\"refresh\" content=\"10\">") << Kind::Alive;
    QTest::newRow("trap: refresh that reloads the page itself")
        << "https://example.com/status" << QStringList{} << Html
        << page("Status", "<h1>All systems normal</h1>", "<meta http-equiv=\"refresh\" content=\"5\">")
        << Kind::Alive;

    QTest::newRow("trap: the same page as plain text is not read")
        << "https://example.com/x" << QStringList{} << QByteArray("text/plain")
        << page("Page not found · Example", "<h1>404</h1>") << Kind::Alive;
    QTest::newRow("soft 404: no type, sniffed as markup")
        << site << QStringList{} << QByteArray()
        << QByteArray("\xEF\xBB\xBF\n<html><head><title>Page not found</title></head><body></body></html>")
        << Kind::SoftNotFound;
    QTest::newRow("trap: not markup without a type")
        << "https://example.com/file" << QStringList{} << QByteArray()
        << QByteArray("%PDF-1.4 Page not found") << Kind::Alive;
}

void TestPageJudge::pages()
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
void TestPageJudge::anyPrefixAgreesWithTheWholePage_data()
{
    pages_data();
}

void TestPageJudge::anyPrefixAgreesWithTheWholePage()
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

// A 404 is already a failure of the probe; its page is not read, whatever it says.
void TestPageJudge::aPageWithAnErrorStatusIsNotRead()
{
    PageEvidence e =
        evidence("https://github.com/someone/gone", {}, Html,
                 page("Page not found · GitHub", "<h1>404</h1><p>This is not the web page you are "
                                                 "looking for.</p>"));
    e.status = 404;
    const PageVerdict v = PageJudge::judge(e);
    QCOMPARE(v.kind, Kind::Alive);
    e.status = 200;
    QCOMPARE(PageJudge::judge(e).kind, Kind::SoftNotFound);
}

void TestPageJudge::charsets_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Kind>("kind");

    const auto html = [](const char* charset, const QString& title, const QString& body,
                         const QString& meta = {}) {
        return encoded(charset, QStringLiteral("<html><head>") + meta + QStringLiteral("<title>") + title +
                                    QStringLiteral("</title></head><body>") + body +
                                    QStringLiteral("</body></html>"));
    };

    QTest::newRow("GBK from the header")
        << QByteArray("text/html; charset=GBK") << html("GBK", "页面不存在 - 示例网", "<p>返回首页</p>")
        << Kind::SoftNotFound;
    QTest::newRow("GB2312 label from a meta tag")
        << QByteArray("text/html")
        << html("GB18030", "找不到页面", "<p>返回</p>",
                "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">")
        << Kind::SoftNotFound;
    QTest::newRow("GBK page with an ordinary title")
        << QByteArray("text/html; charset=gbk") << html("GBK", "示例新闻网 - 首页", "<h1>今日新闻</h1>")
        << Kind::Alive;
    QTest::newRow("Big5 guide to the error")
        << QByteArray("text/html; charset=big5")
        << html("Big5", "如何修正「找不到網頁」錯誤",
                "<h1>如何修正「找不到網頁」錯誤</h1><p>本文說明原因。</p>")
        << Kind::Alive;
    QTest::newRow("Shift_JIS page with an ordinary title")
        << QByteArray("text/html; charset=shift_jis")
        << html("Shift_JIS", "天気予報 - 東京", "<h1>東京の天気</h1>") << Kind::Alive;
    QTest::newRow("undeclared Latin-1 article on the error")
        << QByteArray("text/html")
        << html("ISO-8859-1", "Qué significa «Página no encontrada»",
                "<h1>Qué significa «Página no encontrada»</h1>")
        << Kind::Alive;
    QTest::newRow("Big5 from meta charset")
        << QByteArray("text/html")
        << html("Big5", "找不到網頁", "<p>請返回首頁</p>", "<meta charset=\"big5\">") << Kind::SoftNotFound;
    QTest::newRow("Big5 parked domain") << QByteArray("text/html; charset=big5")
                                        << html("Big5", "此網域出售", "<p>聯絡我們</p>") << Kind::Parked;
    QTest::newRow("Shift_JIS from the header")
        << QByteArray("text/html; charset=Shift_JIS")
        << html("Shift_JIS", "ページが見つかりません", "<p>戻る</p>") << Kind::SoftNotFound;
    QTest::newRow("EUC-KR from meta charset")
        << QByteArray("text/html")
        << html("EUC-KR", "페이지를 찾을 수 없습니다", "<p>홈</p>", "<meta charset=\"euc-kr\">")
        << Kind::SoftNotFound;
    QTest::newRow("undeclared Latin-1 falls back")
        << QByteArray("text/html") << html("ISO-8859-1", "Página no encontrada", "<p>Volver</p>")
        << Kind::SoftNotFound;
    QTest::newRow("undeclared UTF-8")
        << QByteArray("text/html") << html("UTF-8", "页面不存在", "<p>返回</p>") << Kind::SoftNotFound;
    QTest::newRow("UTF-8 byte order mark beats a wrong label")
        << QByteArray("text/html")
        << QByteArray("\xEF\xBB\xBF") + html("UTF-8", "页面不存在", "<p>返回</p>", "<meta charset=\"gbk\">")
        << Kind::SoftNotFound;
}

void TestPageJudge::charsets()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(Kind, kind);

    const PageVerdict v = PageJudge::judge(evidence("https://example.com/a/b", {}, contentType, body));
    QVERIFY2(v.kind == kind, qPrintable(QStringLiteral("got %1: %2").arg(int(v.kind)).arg(v.sign)));
    // A character cut in two at the end of a partial body is no reason to read it as Latin-1.
    for (qsizetype size = 0; size < body.size(); ++size) {
        const PageVerdict early =
            PageJudge::judge(evidence("https://example.com/a/b", {}, contentType, body.left(size), false));
        if (early.kind != Kind::NeedMoreBody)
            QVERIFY2(early.kind == kind,
                     qPrintable(QStringLiteral("after %1 bytes: %2").arg(size).arg(early.sign)));
    }
}

void TestPageJudge::partialBody_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<Kind>("kind");

    const QByteArray padding = "<script>" + QByteArray(PageJudge::MaxBodyBytes, 'x') + "</script>";
    const QByteArray comment = "<!--" + QByteArray(PageJudge::MaxBodyBytes, '-') + "-->";

    QTest::newRow("cut before the end of the title")
        << QByteArray("<html><head><title>Page not fo") << false << Kind::NeedMoreBody;
    QTest::newRow("cut before the title")
        << QByteArray("<html><head><meta charset=\"utf-8\">") << false << Kind::NeedMoreBody;
    QTest::newRow("nothing yet") << QByteArray() << false << Kind::NeedMoreBody;
    QTest::newRow("ordinary title and heading: decided without the rest")
        << QByteArray("<html><head><title>Weather in Oslo</title></head><body><h1>Weather in Oslo</h1><p>Sun")
        << false << Kind::Alive;
    QTest::newRow("a message title waits for the size of the page")
        << QByteArray("<html><head><title>Page not found</title></head><body><p>") << false
        << Kind::NeedMoreBody;
    QTest::newRow("a message title on a big page is decided early")
        << QByteArray("<html><head><title>Page not found</title></head><body>") + prose(30).toUtf8() << false
        << Kind::Alive;
    QTest::newRow("a domain-only title waits for the rest of the lander")
        << QByteArray("<html><head><title>coolname.com</title></head><body><div>") << false
        << Kind::NeedMoreBody;
    QTest::newRow("at the limit with a message title: decided")
        << (QByteArray("<html><head><title>Page not found</title>") + padding).left(PageJudge::MaxBodyBytes)
        << false << Kind::SoftNotFound;
    QTest::newRow("at the limit inside a head comment: decided")
        << (QByteArray("<html><head>") + comment).left(PageJudge::MaxBodyBytes) << false << Kind::Alive;
    QTest::newRow("beyond the limit: only the first bytes count")
        << QByteArray("<html><head><title>Weather</title>") + comment + "<h1>Page not found</h1>" << false
        << Kind::Alive;
    QTest::newRow("complete page without a title or heading")
        << QByteArray("<html><body><p>hello</p></body></html>") << true << Kind::Alive;
    QTest::newRow("complete empty body") << QByteArray() << true << Kind::Alive;
}

void TestPageJudge::partialBody()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, complete);
    QFETCH(Kind, kind);

    const PageVerdict v =
        PageJudge::judge(evidence("https://coolname.com/some/page", {}, Html, body, complete));
    QVERIFY2(v.kind == kind, qPrintable(QStringLiteral("got %1: %2").arg(int(v.kind)).arg(v.sign)));
}

QTEST_GUILESS_MAIN(TestPageJudge)
#include "TestPageJudge.moc"
