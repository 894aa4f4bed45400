/*
 * Feeds PageJudge with made-up responses and compares its verdicts on parked domains, character
 * sets and bodies cut short. Each test reads its rows from the _data function of the same name,
 * and the page rows serve two tests, one for whole pages and one for their prefixes. The builders
 * for pages and evidence and the two shared judging helpers come from PageFixtures.h. Most traps
 * mirror a dead row and change the one thing that should turn the verdict, so a rule is best
 * understood by reading both rows together.
 */
#include "PageFixtures.h"
#include "checker/PageJudge.h"

#include <QtTest>

// Pages that answer 200 but that a person who opened the bookmark would call gone because the
// domain is parked or for sale, and the many pages that only look like them; which bodies are
// read, in which charset, and how much of them. Every rule has more live traps than dead cases: a
// false "dead" costs the user a bookmark.
class TestPageJudge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds the rows of a test by its name plus _data, so the two names have to change
    // together.
    void wantsBody_data();
    void wantsBody();
    void pages_data();
    void pages();
    void anyPrefixAgreesWithTheWholePage_data();
    void anyPrefixAgreesWithTheWholePage();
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
    // The type has to match whatever its case and whatever parameters follow the semicolon.
    QTest::newRow("200 html with charset, upper case") << 200 << QByteArray("Text/HTML; Charset=GBK") << true;
    QTest::newRow("203 xhtml") << 203 << QByteArray("application/xhtml+xml") << true;
    // Without a type only the bytes can tell whether this is markup, so the body has to be read
    // first.
    QTest::newRow("200 without type: sniffed") << 200 << QByteArray() << true;
    QTest::newRow("200 plain text") << 200 << QByteArray("text/plain") << false;
    QTest::newRow("200 pdf") << 200 << QByteArray("application/pdf") << false;
    QTest::newRow("200 json") << 200 << QByteArray("application/json") << false;
    // From here on the type is fine, and the status alone has to refuse the body.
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

void TestPageJudge::pages_data()
{
    // The columns must exist before the first row, and a row streams its values in their order:
    // URL, redirects, content type, body, expected kind. Qt Test stores a plain literal as a
    // QString, so a literal body has to be wrapped in QByteArray.
    addPageColumns();
    const auto [site, nav, footer] = PageParts();

    // ----- Parked and for-sale domains
    QTest::newRow("parked: this domain is for sale")
        << "http://coolname.com/" << QStringList{} << Html
        << page("This domain is for sale!", "<h1>coolname.com</h1><p>Make an offer today.</p>")
        << Kind::Parked;
    // The title names the bookmark's own domain, coolname.io, so the sale is about this very site.
    // The same title on dan.com is a live listing in the traps below.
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
    // Here only the title announces the sale, while in the German row only the heading does, so
    // both places have to be looked at.
    QTest::newRow("parked: French title")
        << "http://beaunom.fr/" << QStringList{} << Html
        << page("Ce domaine est à vendre", "<p>Contactez-nous.</p>") << Kind::Parked;
    // No readable text speaks of a sale: the title is just the domain and the body an empty div.
    // The parking-lander path of the script is the only sign. Its host is not enough, since a trap
    // below loads a different path from img1.wsimg.com and is alive.
    QTest::newRow("parked: GoDaddy lander shell")
        << "http://coolname.net/" << QStringList{} << Html
        << page("coolname.net", "<div id=\"root\"></div>",
                "<script src=\"https://img1.wsimg.com/parking-lander/static/js/main.1a2b3c.js\"></script>")
        << Kind::Parked;
    // A frameset leaves no body text to read, so the source of the frame has to give the parking
    // service away.
    QTest::newRow("parked: frameset of a parking service")
        << "http://coolname.org/" << QStringList{} << Html
        << QByteArray("<html><head><title>coolname.org</title></head><frameset rows=\"100%,*\">"
                      "<frame src=\"http://sedoparking.com/frmpark/coolname.org/IONOSParkingDE/park.html\">"
                      "</frameset></html>")
        << Kind::Parked;
    // Title and heading say nothing beyond the domain; the telling words are in the paragraph and
    // in the link.
    QTest::newRow("parked: courtesy of the registrar")
        << "http://coolname.biz/" << QStringList{} << Html
        << page("coolname.biz", "<h2>coolname.biz</h2><p>This web page is parked FREE, courtesy of "
                                "GoDaddy.com.</p><p><a href=\"/buy\">Want to buy this domain?</a></p>")
        << Kind::Parked;

    // The related links give this lander more bulk than the others, and that must not save it.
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
    // The host is dan.com but the name for sale is coolname.io, so the user bookmarked a listing,
    // and the listing is still there.
    QTest::newRow("trap: a listing page on a marketplace")
        << "https://dan.com/buy-domain/coolname.io" << QStringList{} << Html
        << page("coolname.io is for sale", "<h1>coolname.io</h1><p>Buy now.</p>",
                "<script src=\"https://dan.com/static/app.js\"></script>")
        << Kind::Alive;
    // The title opens with sale words and then goes on as a headline, with running text below it.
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
    // A title that is only the domain also fits a lander. Without sale words or a parking script
    // it proves nothing.
    QTest::newRow("trap: small site whose title is its domain")
        << "https://tinysite.net/" << QStringList{} << Html
        << page("tinysite.net",
                "<h1>tinysite.net</h1>" + prose(2) + "<p><a href=\"/contact\">Contact</a></p>")
        << Kind::Alive;
    // Built like the GoDaddy lander, with the same script host and the same empty div. Only the
    // path differs in kind, /blobby/ instead of /parking-lander/.
    QTest::newRow("trap: website builder site on wsimg")
        << "https://bakery.example/" << QStringList{} << Html
        << page("bakery.example", "<div id=\"root\"></div>",
                "<script src=\"https://img1.wsimg.com/blobby/go/abc/gpub/def/script.js\"></script>")
        << Kind::Alive;
    // The sentence from the title of the first parked row, word for word, but inside a paragraph
    // and under a title and heading about something else.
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
    // Close to "coolname.io is for sale": the site's own domain and the sale words are both in the
    // title. Here a bar separates them, and nothing says that the domain is what is being sold.
    QTest::newRow("trap: classifieds section named after the site")
        << "https://example.com/for-sale" << QStringList{} << Html
        << page("Example.com | For Sale", "<h1>For Sale</h1>" + links(25, "/ad") + "<p>Post an ad today.</p>")
        << Kind::Alive;
    // The frameset row is dead because of the same network. A script from it beside a real heading
    // and real text only means that the site shows ads.
    QTest::newRow("trap: real site that loads a parking network's ad script")
        << "https://recipes.example.com/soup" << QStringList{} << Html
        << page("Tomato soup | Recipes", "<h1>Tomato soup</h1>" + prose(3),
                "<script src=\"https://www.sedoparking.com/js/ads.js\"></script>")
        << Kind::Alive;
    // "buy this domain" also occurs in the courtesy row, under the same kind of title. The running
    // text around it is what that lander lacks.
    QTest::newRow("trap: domain-titled page that talks at length about buying it")
        << "https://coolname.blog/" << QStringList{} << Html
        << page("coolname.blog",
                "<h1>coolname.blog</h1><p>Why I did not buy this domain for years.</p>" + prose(3))
        << Kind::Alive;
    QTest::newRow("trap: small site welcoming visitors")
        << "https://tinyclub.org/" << QStringList{} << Html
        << page("Welcome to tinyclub.org", "<h1>Welcome!</h1><p>We meet on Fridays.</p>") << Kind::Alive;
    // Has the domain title and the empty div of the GoDaddy lander, but the script is served by
    // the site itself.
    QTest::newRow("trap: SPA shell with a domain title and its own script")
        << "https://app.example.com/" << QStringList{} << Html
        << page("app.example.com", "<div id=\"app\"></div><script src=\"/static/js/app.8f1e.js\"></script>")
        << Kind::Alive;
}

void TestPageJudge::pages()
{
    judgeWholePage();
}

void TestPageJudge::anyPrefixAgreesWithTheWholePage_data()
{
    // Reuses the rows, so a page added to pages_data is put through judgeEveryPrefix as well.
    pages_data();
}

void TestPageJudge::anyPrefixAgreesWithTheWholePage()
{
    judgeEveryPrefix();
}

void TestPageJudge::charsets_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Kind>("kind");

    // The text is joined as a QString and encoded last, so the charset of the bytes is independent
    // of what the header or the meta tag claims. The meta tag is placed before the title, so the
    // label is known by the time the title is read.
    const auto html = [](const char* charset, const QString& title, const QString& body,
                         const QString& meta = {}) {
        return encoded(charset, QStringLiteral("<html><head>") + meta + QStringLiteral("<title>") + title +
                                    QStringLiteral("</title></head><body>") + body +
                                    QStringLiteral("</body></html>"));
    };

    QTest::newRow("GBK from the header")
        << QByteArray("text/html; charset=GBK") << html("GBK", "页面不存在 - 示例网", "<p>返回首页</p>")
        << Kind::SoftNotFound;
    // GB18030 extends GB2312 and encodes these common characters alike, so the label fits the
    // bytes although the names differ.
    QTest::newRow("GB2312 label from a meta tag")
        << QByteArray("text/html")
        << html("GB18030", "找不到页面", "<p>返回</p>",
                "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">")
        << Kind::SoftNotFound;
    QTest::newRow("GBK page with an ordinary title")
        << QByteArray("text/html; charset=gbk") << html("GBK", "示例新闻网 - 首页", "<h1>今日新闻</h1>")
        << Kind::Alive;
    // Decoding correctly brings out the whole message, but it stands in quotation marks after 如何修正
    // ("how to fix"), so finding the phrase must not be enough for a dead verdict.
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
    // In ISO-8859-1 the á of "Página" is the single byte E1, followed by g, which is 67. UTF-8
    // needs two continuation bytes after E1, so the text cannot be UTF-8 and has to be read
    // another way.
    QTest::newRow("undeclared Latin-1 falls back")
        << QByteArray("text/html") << html("ISO-8859-1", "Página no encontrada", "<p>Volver</p>")
        << Kind::SoftNotFound;
    QTest::newRow("undeclared UTF-8")
        << QByteArray("text/html") << html("UTF-8", "页面不存在", "<p>返回</p>") << Kind::SoftNotFound;
    // Read as GBK, as the meta tag asks, the title would turn into other characters and the
    // message would be lost. The verdict therefore shows that the mark EF BB BF was obeyed.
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
        // The last argument marks the body as incomplete. In the undeclared UTF-8 row 页 is E9 A1
        // B5, so a cut after E9 or A1 ends in half a character.
        const PageVerdict early =
            PageJudge::judge(evidence("https://example.com/a/b", {}, contentType, body.left(size), false));
        // Asking for more is accepted at every length, but a verdict given early must already be
        // that of the whole page.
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

    // The filler alone is MaxBodyBytes long, and the tags add 17 bytes here and 7 in the comment
    // below. Cutting a body at the limit therefore always takes the closing tag away.
    const QByteArray padding = "<script>" + QByteArray(PageJudge::MaxBodyBytes, 'x') + "</script>";
    const QByteArray comment = "<!--" + QByteArray(PageJudge::MaxBodyBytes, '-') + "-->";

    QTest::newRow("cut before the end of the title")
        << QByteArray("<html><head><title>Page not fo") << false << Kind::NeedMoreBody;
    QTest::newRow("cut before the title")
        << QByteArray("<html><head><meta charset=\"utf-8\">") << false << Kind::NeedMoreBody;
    // An empty body means waiting while more may come; the last row has the same body marked
    // complete and is alive.
    QTest::newRow("nothing yet") << QByteArray() << false << Kind::NeedMoreBody;
    // Title and heading are both there and both ordinary, so the text broken off after "Sun" need
    // not be waited for.
    QTest::newRow("ordinary title and heading: decided without the rest")
        << QByteArray("<html><head><title>Weather in Oslo</title></head><body><h1>Weather in Oslo</h1><p>Sun")
        << false << Kind::Alive;
    // An error page and an article of that title start alike, and the amount of text decides
    // between them. The next row adds prose(30) to the same title and is alive before its end.
    QTest::newRow("a message title waits for the size of the page")
        << QByteArray("<html><head><title>Page not found</title></head><body><p>") << false
        << Kind::NeedMoreBody;
    QTest::newRow("a message title on a big page is decided early")
        << QByteArray("<html><head><title>Page not found</title></head><body>") + prose(30).toUtf8() << false
        << Kind::Alive;
    QTest::newRow("a domain-only title waits for the rest of the lander")
        << QByteArray("<html><head><title>coolname.com</title></head><body><div>") << false
        << Kind::NeedMoreBody;
    // Still marked incomplete, but nothing past MaxBodyBytes will count, so waiting would lead
    // nowhere. The script that fills the page adds no readable text, and the title decides.
    QTest::newRow("at the limit with a message title: decided")
        << (QByteArray("<html><head><title>Page not found</title>") + padding).left(PageJudge::MaxBodyBytes)
        << false << Kind::SoftNotFound;
    // The comment is not closed within the limit, so neither a title nor a heading turns up, and a
    // page without any sign is alive.
    QTest::newRow("at the limit inside a head comment: decided")
        << (QByteArray("<html><head>") + comment).left(PageJudge::MaxBodyBytes) << false << Kind::Alive;
    // This body is handed over uncut. The heading with the message lies behind the comment, past
    // the limit, and must not be seen.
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

// A QCoreApplication is enough here, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPageJudge)
#include "TestPageJudge.moc"
