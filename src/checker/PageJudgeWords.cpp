/*
 * Answers questions about hosts, URL parts and page phrases from constant tables and precompiled
 * expressions. Host questions run through hostIs, with matchesService adding a path prefix where a
 * service shares its host with other content. The other functions hand out references to
 * function-local statics, built once on first use even when several threads arrive together, and
 * constant from then on, so calls may come in any order. The URL expressions ignore case; the
 * phrase expressions and the string lists do not, so text tested against those has to be lowered
 * first.
 */
#include "checker/PageJudgeWords.h"

#include <algorithm>
#include <iterator>

namespace PageJudgeWords {

namespace {

// ---------------------------------------------------------------------------------------------
// Known services. A host matches an entry when it is the entry or one of its subdomains.

struct ServiceEntry
{
    // Compared exactly with a lowered, ASCII-encoded host, so an entry with a capital, a scheme or
    // a trailing slash would never match.
    const char* host;
    const char* pathPrefix; // empty: the whole host
};

// Scripts and frames that only the landing pages of parking services load.
const ServiceEntry ParkingResources[] = {
    {"sedoparking.com", ""},
    {"parkingcrew.net", ""},
    {"bodis.com", ""},
    {"above.com", ""},
    {"parklogic.com", ""},
    {"skenzo.com", ""},
    {"domainsponsor.com", ""},
    {"fabulous.com", ""},
    {"parkingpage.namecheap.com", ""},
    {"dan.com", ""},
    {"afternic.com", ""},
    {"undeveloped.com", ""},
    {"hugedomains.com", ""},
    {"domainmarket.com", ""},
    {"namebright.com", ""},
    {"img1.wsimg.com", "/parking-lander"},
};

// Parking services, domain marketplaces and the registrars' sale and expiry pages: a redirect
// there that names the bookmark's domain means the domain is parked or for sale.
const ServiceEntry ForSaleServices[] = {
    {"sedo.com", ""},       {"godaddy.com", ""},     {"dynadot.com", ""},
    {"porkbun.com", ""},    {"epik.com", ""},        {"uniregistry.com", ""},
    {"buydomains.com", ""}, {"brandbucket.com", ""}, {"namecheap.com", ""},
    {"4.cn", ""},           {"west.cn", ""},         {"22.cn", ""},
    {"ename.com", ""},      {"juming.com", ""},      {"wanwang.aliyun.com", ""},
    {"mi.aliyun.com", ""},  {"www.net.cn", ""},
};

// Link shorteners: their links point anywhere, home pages included.
const char* const Shorteners[] = {
    "bit.ly", "t.co",   "goo.gl", "tinyurl.com", "ow.ly",   "is.gd",       "buff.ly",  "t.cn",
    "dwz.cn", "url.cn", "suo.im", "amzn.to",     "lnkd.in", "rebrand.ly",  "cutt.ly",  "tiny.cc",
    "v.gd",   "rb.gy",  "bl.ink", "s.id",        "db.tt",   "shorturl.at", "youtu.be",
};

bool hostIs(const QString& host, QLatin1StringView entry)
{
    return host == entry || (host.size() > entry.size() && host.endsWith(entry) &&
                             host.at(host.size() - entry.size() - 1) == u'.');
}

// A template so that the tables arrive as arrays of their own length, which the range-for needs;
// as plain pointers they would lose their size.
template <typename List> bool matchesService(const List& list, const QUrl& url)
{
    // The encoded form turns an internationalized host into its ASCII "xn--" spelling, the only
    // kind the tables could match. A URL without a host matches no entry.
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    for (const ServiceEntry& entry : list) {
        // Every path starts with an empty prefix, so for those entries the host decides alone. For
        // "img1.wsimg.com" the path counts too: "/parking-lander/main.js" matches,
        // "/images/logo.png" does not. The prefix is plain text and need not end at a slash.
        if (hostIs(host, QLatin1StringView(entry.host)) &&
            url.path().startsWith(QLatin1StringView(entry.pathPrefix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

bool isParkingResource(const QUrl& url)
{
    return matchesService(ParkingResources, url);
}

// Parking hosts count as sale services too, so they need no second entry in ForSaleServices. The
// reverse does not hold: a script from "sedo.com" is no parking resource, since that host stands
// only in the sale table.
bool isForSaleService(const QUrl& url)
{
    return isParkingResource(url) || matchesService(ForSaleServices, url);
}

bool isShortener(const QString& host)
{
    // The host is compared as given, so the caller lowers it; subdomains of a shortener count as
    // well.
    return std::any_of(std::begin(Shorteners), std::end(Shorteners),
                       [&](const char* entry) { return hostIs(host, QLatin1StringView(entry)); });
}

// ---------------------------------------------------------------------------------------------
// URLs

const QRegularExpression& languageSegment()
{
    // Anchored at both ends, with one optional region or script suffix: "en", "pt_BR" and
    // "zh-hans" match, "english" and "en-usa" do not. Each word added here makes a folder of that
    // name count as a site's root in isRootPath, so a common section name would turn deep links
    // into home pages.
    static const QRegularExpression re(
        QStringLiteral("^(?:en|zh|de|fr|es|it|ja|jp|ko|kr|ru|pt|nl|pl|sv|tr|ar|he|cs|da|fi|nb|no|uk|vi|th|"
                       "id|hu|el|ro|cn|tw|hk|br|us|intl|global)(?:[-_](?:[a-z]{2}|hans|hant))?$"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& indexSegment()
{
    // The extension is optional but must come from the list: "home", "index.html" and
    // "default.aspx" match, "index2.html" and "home.txt" do not. isRootPath drops such a last
    // segment before it tests for a language, which is how "/en/index.html" comes down to "en".
    static const QRegularExpression re(
        QStringLiteral("^(?:index|default|home)(?:\\.(?:html?|shtml|php|aspx?|jsp|cfm|do))?$"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

bool isTrackingKey(const QString& key)
{
    // Only "utm_" works as a prefix; the others must equal the whole key, so "ref" passes and
    // "referrer" does not. One key outside this set is enough to make a query meaningful:
    // "?utm_source=x&id=5" marks a deep link because of "id".
    static const QStringList keys = {
        QStringLiteral("ref"), QStringLiteral("from"),   QStringLiteral("source"), QStringLiteral("src"),
        QStringLiteral("spm"), QStringLiteral("fbclid"), QStringLiteral("gclid"),  QStringLiteral("lang"),
        QStringLiteral("hl"),  QStringLiteral("locale")};
    return key.startsWith(QLatin1StringView("utm_")) || keys.contains(key);
}

const QStringList& loginHostLabels()
{
    static const QStringList hostLabels = {
        QStringLiteral("accounts"), QStringLiteral("account"), QStringLiteral("login"),
        QStringLiteral("signin"),   QStringLiteral("auth"),    QStringLiteral("sso"),
        QStringLiteral("passport"), QStringLiteral("id"),      QStringLiteral("idp"),
        QStringLiteral("cas"),      QStringLiteral("oauth"),
    };
    return hostLabels;
}

const QRegularExpression& loginPathSegment()
{
    // Has to cover a whole segment, with an optional extension: "login.php" and "sign-in" match.
    // The anchors keep "author" from passing as "auth".
    static const QRegularExpression segment(
        QStringLiteral("^(?:log-?in|log-?on|sign-?in|sign_in|auth|authorize|authenticate|oauth2?|sso|cas|"
                       "saml|passport)(?:\\.\\w+)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return segment;
}

const QStringList& outboundPathSegments()
{
    // isOutboundPath looks only at the segment after the first slash, so "/go/partner" counts and
    // "/blog/go" does not.
    static const QStringList first = {
        QStringLiteral("go"),       QStringLiteral("out"),   QStringLiteral("r"),
        QStringLiteral("redirect"), QStringLiteral("redir"), QStringLiteral("link"),
        QStringLiteral("links"),    QStringLiteral("url"),   QStringLiteral("jump"),
        QStringLiteral("click"),    QStringLiteral("visit"), QStringLiteral("away"),
        QStringLiteral("exit"),     QStringLiteral("aff"),   QStringLiteral("affiliate")};
    return first;
}

const QRegularExpression& searchPath()
{
    // Unlike the segment expressions, this one searches the whole path, so the groups at both ends
    // must hold the word to a full segment. "/en/search/shoes" and "/search.php" match;
    // "/research" and "/searching" do not.
    static const QRegularExpression path(QStringLiteral("(?:^|/)(?:search|find|s)(?:/|\\.\\w+$|$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    return path;
}

const QStringList& searchQueryKeys()
{
    // The presence of a key decides, whatever its value: "?q=" is already a search.
    static const QStringList keys = {QStringLiteral("q"),       QStringLiteral("s"),
                                     QStringLiteral("query"),   QStringLiteral("search"),
                                     QStringLiteral("keyword"), QStringLiteral("keywords"),
                                     QStringLiteral("wd"),      QStringLiteral("kw")};
    return keys;
}

// ---------------------------------------------------------------------------------------------
// Pages that say they are gone

namespace {

// Each entry is one alternative for a whole text, written in lower case with straight apostrophes
// to suit normalized text. Adjacent literals join into one pattern until a comma, so a dropped
// comma silently fuses two alternatives. Optional parts carry the variants: "the page you
// requested could not be found" fits the second entry, and a bare "not found" fits the first
// because everything before it may be absent.
const char* const NotFoundPatterns[] = {
    // English
    "(?:the |this |that )?(?:requested "
    ")?(?:page|file|document|resource|content|url|link|post|article|entry|item|"
    "product|user|profile|video|thread|topic|route)?s? ?(?:was |is )?not found",
    "(?:the |this |that )?(?:page|file|document|resource|content|url|link|post|article|item|video)s?"
    "(?: you(?:'re| are| were) looking for| you requested| you (?:are|were) trying to (?:reach|access|view)|"
    " requested)? (?:could not|couldn't|can't|cannot|can not) be found",
    "(?:we |i )?(?:could not|couldn't|can't|cannot|can not)(?: seem to)? find (?:that|this|the|your|the "
    "requested|"
    "what you(?:'re| are| were) looking for)(?: page| file| content| article| post)?(?: you(?:'re| are| "
    "were) "
    "looking for| you requested)?",
    "(?:the |this |that )?(?:requested )?(?:page|file|post|article|content|item|video|product)"
    "(?: you(?:'re| are| were) looking for| you requested)? (?:does not|doesn't|no longer) exists?(?: "
    "anymore)?",
    "(?:the |this |that )?(?:page|post|article|content|item|video|product) (?:is|was|has been) (?:no longer "
    "available|removed|deleted|taken down)",
    "(?:this |the )?(?:page|content|video) (?:isn't|is not) available(?: anymore| any more)?",
    "no such (?:page|file|post|article)",
    "page (?:missing|gone)",
    "it looks like nothing was found at this location",
    // Chinese
    "(?:(?:该|此|这个|本|您|你|該|這個)?(?:所|要|想要)?(?:访问|请求|查找|浏览|查看|寻找|找|打开|訪問|請求|"
    "瀏覽|"
    "開啟)?的?)?"
    "(?:页面|网页|文章|内容|帖子|主题|资源|文件|链接|网址|商品|信息|视频|新闻|博文|条目|頁面|網頁|內容|資源|"
    "檔案|"
    "連結|網址|資訊|影片)"
    "(?:已经|已|好像|似乎|可能|暂时|已經|暫時)?(?:不存在|找不到|未找到|没有找到|无法找到|被删除|已被删除|"
    "删除|失效|"
    "走丢|丢失|不见|过期|下线|去火星|被移除|移除|沒有找到|無法找到|被刪除|已被刪除|刪除|過期|下線)了?"
    "(?:[，,]?或(?:者)?(?:已经|已)?(?:被)?(?:删除|移除|失效|过期|下线|更改|移动|更名|刪除|過期)了?)?",
    "(?:无法|没有|没能|無法|沒有)?找不到(?:该|此|这个|您要的|您要访问的|您访问的|你要找的|所请求的|您请求的|"
    "相关|"
    "該|您要的|相關)?(?:页面|网页|文章|内容|頁面|網頁|內容)",
    "404(?:错误|页面)",
    // German, French, Spanish, Portuguese, Italian, Dutch, Polish, Turkish, Russian
    "(?:die )?(?:angeforderte |gesuchte )?seite (?:wurde )?(?:nicht gefunden|existiert nicht(?: mehr)?|"
    "konnte nicht gefunden werden|ist nicht (?:mehr )?verfügbar)",
    "nicht gefunden",
    "page (?:introuvable|non trouvée|non trouvee|inexistante)",
    "(?:la |cette )?page (?:demandée |que vous recherchez )?(?:n'existe pas|n'existe plus|est introuvable)",
    "(?:la )?página (?:no encontrada|no existe|que buscas no existe|solicitada no existe)",
    "no se (?:encontró|encuentra|ha encontrado) la página",
    "(?:a )?página (?:não encontrada|não existe|que você procura não existe)",
    "(?:la )?pagina (?:non trovata|non esiste|richiesta non esiste)",
    "pagina niet gevonden",
    "(?:nie znaleziono strony|strona nie (?:została znaleziona|istnieje))",
    "sayfa bulunamadı",
    "(?:запрашиваемая )?страница не (?:найдена|существует)",
    // Japanese, Korean, Vietnamese
    "(?:お探しの|指定された)?(?:ページ|記事|ファイル)(?:は|が)?(?:見つかりません(?:でした)?|存在しません|"
    "削除されました)",
    "(?:요청하신 )?페이지(?:를|가)? (?:찾을 수 없습니다|존재하지 않습니다|없습니다)",
    "không tìm thấy trang",
};

} // namespace

const QRegularExpression& notFoundMessage()
{
    // The lambda runs only when the static is initialized, so the joining and compiling are not
    // repeated on later calls.
    static const QRegularExpression re = [] {
        QStringList alternatives;
        for (const char* pattern : NotFoundPatterns)
            alternatives << QString::fromUtf8(pattern);
        // The group is essential: "|" binds loosest, so without it "^" would hold only for the
        // first alternative and "$" only for the last, and "nicht gefunden" would match inside any
        // sentence. As it is, "page not found" matches and "how to fix page not found errors" does
        // not.
        return QRegularExpression(QStringLiteral("^(?:") + alternatives.join(u'|') + QStringLiteral(")$"),
                                  QRegularExpression::UseUnicodePropertiesOption);
    }();
    return re;
}

// Words around a message that say nothing of their own: "Oops!", "Error 404:", "抱歉，".
const QString& fillerWords()
{
    // A bare list of alternatives with no group around it; whoever builds an expression from it
    // must add one, or the neighbouring parts attach to the first and last word only. It is
    // pattern syntax, as "uh[- ]oh" shows, and must not be escaped.
    static const QString words = QStringLiteral(
        "oops|whoops|ooops|uh[- "
        "]oh|sorry|error|http|404|410|错误|抱歉|对不起|很抱歉|非常抱歉|哎呀|糟糕|啊哦|提示|出错了|"
        "エラー|申し訳ございません|申し訳ありません|すみません|오류|죄송합니다|fehler|entschuldigung|hoppla|"
        "erreur|oups|"
        "désolé|lo sentimos|ups|erro|ops|desculpe|errore|spiacenti|ci dispiace|ошибка|упс|извините");
    return words;
}

// ---------------------------------------------------------------------------------------------
// Domains for sale

const QRegularExpression& strongParkedPhrase()
{
    // Carries no anchor of its own, so the way of matching decides the place: a plain search would
    // also find "why this domain is parked". Optional words widen each phrase, so "this domain is
    // now for sale" and "this website may be parked" both match.
    static const QRegularExpression re(
        QStringLiteral(
            "this (?:domain|web ?site) (?:name )?(?:is|may be|might be|could be) (?:now )?(?:for "
            "sale|available for "
            "(?:sale|purchase)|parked)|buy this domain|this (?:web ?page|domain|site) is parked|"
            "is parked free,? courtesy of|(?:this |the )?domain (?:name )?has expired|"
            "(?:该|此|本|該)(?:域名|網域|网域)(?:已|正在|现|现已|已经|現|已經)?(?:出售|待售|转让|轉讓|停放|"
            "被停放|可出售|过期|過期|到期)|(?:域名|網域)(?:正在)?(?:出售|待售|转让|轉讓)中|"
            "diese domain (?:steht zum verkauf|ist (?:möglicherweise )?zu verkaufen|kaufen|wurde geparkt)|"
            "ce (?:nom de )?domaine (?:est|pourrait être) à vendre|"
            "este dominio (?:está|esta|se) (?:a la venta|en venta|vende)|este domínio está à venda|"
            "questo dominio è in vendita|(?:deze domeinnaam|dit domein) is te koop|"
            "このドメイン(?:は|を)(?:販売中|売り出し中|購入できます|購入)|"
            "이 도메인(?:은|을)? ?(?:판매 ?중|판매합니다|구매)|этот домен прода[её]тся"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// "coolname.com is for sale", "coolname.com - 该域名正在出售". A bare "for sale" after the name
// counts only as the whole text: "Example.com | For Sale" may be the classifieds section of a
// live site.
const QRegularExpression& ownDomainForSale()
{
    static const QRegularExpression re(
        QStringLiteral(
            "(?:^|[^\\w.-])\uE000\\s+(?:is|may be|might be) (?:now )?(?:for sale|parked|available for "
            "(?:sale|purchase))|^\uE000\\s+for sale$|(?:^|[^\\w.-])\uE000\\s*(?:[-\u2013\u2014|:\uFF1A]\\s*)?"
            "(?:(?:该|此)?域名(?:正在出售|出售中|待售|出售|转让|停放)|正在出售|出售中|待售|停放中|已停放|"
            "steht zum verkauf|ist zu verkaufen|est à vendre|está a la venta|está à venda|è in vendita|"
            "is te koop|は販売中|판매 ?중)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression& genericParkedSegment()
{
    // With no domain named, only a complete part counts: "premium domain name for sale" matches,
    // "domain for sale in berlin" does not.
    static const QRegularExpression re(
        QStringLiteral("^(?:(?:premium )?domain(?: name)? (?:is )?(?:for sale|parked|expired)|parked domain|"
                       "(?:域名|網域|网域)(?:出售|待售|转让|轉讓|停放|已过期|已過期|已到期))$"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression& landerTitleFormula()
{
    // Two independent halves, one tied to the start and one to the end; either is enough. The
    // second needs white space and one word before "resources", as in "example.com - example
    // resources and information."
    static const QRegularExpression formula(
        QStringLiteral("^\\s*welcome to\\b|\\s[-\\w]+ resources and information\\.?\\s*$"));
    return formula;
}

} // namespace PageJudgeWords
