/*
 * Checks how NearDuplicates compares addresses, first on pairs of URLs and then on a whole
 * session. Pairs that count as one page must have equal urlKey() values and the expected text from
 * describe(); the other pairs must have unequal keys. For sessions, a small HTML file is loaded
 * and the groups are flattened to strings by groupLines(), so that members, their order and their
 * differences are compared at once.
 */
#include "session/NearDuplicates.h"

#include "../support/SessionFromHtml.h"

#include <QTest>

// The key that makes two addresses of one page equal, what it says about how they differ, and
// the groups it finds in a session.
class TestNearDuplicates : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void samePage_data();
    void samePage();
    void differentPages_data();
    void differentPages();
    void trackingParameters_data();
    void trackingParameters();
    void groupsOfASession();
    void exactGroupsOfASession();
    void linksThatAreNotWebLinks();
};

namespace {

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

// The third column is the exact text of describe(). A single difference reads 仅…不同; several are
// joined with 、 and lose the 仅.
void TestNearDuplicates::samePage_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("difference");

    const auto row = [](const char* name, const char* a, const char* b, const char* difference) {
        QTest::newRow(name) << QString::fromUtf8(a) << QString::fromUtf8(b) << QString::fromUtf8(difference);
    };
    row("scheme", "http://a.com/b", "https://a.com/b", "仅协议不同");
    row("scheme's case", "HTTP://a.com/b", "http://a.com/b", "仅协议不同");
    row("www", "http://www.a.com/b", "http://a.com/b", "仅 www 前缀不同");
    row("trailing slash", "http://a.com/b/", "http://a.com/b", "仅末尾斜杠不同");
    row("root slash", "http://a.com/", "http://a.com", "仅末尾斜杠不同");
    row("http port 80", "http://a.com:80/b", "http://a.com/b", "仅默认端口不同");
    row("https port 443", "https://a.com:443/b", "https://a.com/b", "仅默认端口不同");
    // A colon without a number counts as the default port.
    row("empty port", "http://a.com:/b", "http://a.com/b", "仅默认端口不同");
    row("host case", "http://A.Com/b", "http://a.com/b", "仅主机名大小写不同");
    // The prefix is there on both sides, so only the case of the host differs.
    row("www case", "http://WWW.a.com/b", "http://www.a.com/b", "仅主机名大小写不同");
    row("empty query", "http://a.com/b?", "http://a.com/b", "仅空查询或片段不同");
    row("empty fragment", "http://a.com/b#", "http://a.com/b", "仅空查询或片段不同");
    row("index.html", "http://a.com/b/index.html", "http://a.com/b/", "仅 index 页不同");
    row("index.htm", "http://a.com/b/index.htm", "http://a.com/b/", "仅 index 页不同");
    row("index.php", "http://a.com/index.php", "http://a.com/", "仅 index 页不同");
    // Dropping index.html leaves /b/, which still differs from /b by its slash, so two differences
    // are named.
    row("index page and slash", "http://a.com/b/index.html", "http://a.com/b", "末尾斜杠、index 页不同");
    row("utm", "http://a.com/b?utm_source=x&utm_medium=y", "http://a.com/b", "仅追踪参数不同");
    row("fbclid among content", "http://a.com/b?id=3&fbclid=Q", "http://a.com/b?id=3", "仅追踪参数不同");
    // Tracking parameters are left out of the key, so where they stand does not matter; id=3 is
    // what remains on both sides.
    row("tracking moved", "http://a.com/b?spm=1&id=3", "http://a.com/b?id=3&spm=1", "仅追踪参数不同");
    row("tracking values", "http://a.com/b?from=x", "http://a.com/b?from=y", "仅追踪参数不同");
    row("tracking before fragment", "http://a.com/b?ref=x#top", "http://a.com/b#top", "仅追踪参数不同");
    row("scheme and tracking", "http://a.com/b?gclid=1", "https://a.com/b", "协议、追踪参数不同");
    // Names eight differences in the order describe() lists them. The slash is among them because
    // /b/index.php without its index page is /b/.
    row("everything", "HTTP://WWW.A.com:80/b/index.php?utm_x=1#", "https://a.com/b",
        "协议、www 前缀、末尾斜杠、默认端口、主机名大小写、空查询或片段、index 页、追踪参数不同");
    row("same fragment kept", "http://a.com/b#top", "https://a.com/b#top", "仅协议不同");
    row("user info kept", "http://u@a.com/b", "https://u@www.a.com/b/", "协议、www 前缀、末尾斜杠不同");
    row("ipv6 default port", "http://[::1]:80/b", "http://[::1]/b", "仅默认端口不同");
    // 8080 is the default of neither scheme and stays in both keys, so only the scheme and the
    // root slash differ.
    row("non-default port with scheme", "http://a.com:8080/", "https://a.com:8080", "协议、末尾斜杠不同");
}

void TestNearDuplicates::samePage()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, difference);
    QCOMPARE(NearDuplicates::urlKey(a), NearDuplicates::urlKey(b));
    QCOMPARE(NearDuplicates::describe(NearDuplicates::differences(a, b)), difference);
    // The result must not depend on which link comes first.
    QCOMPARE(NearDuplicates::differences(b, a), NearDuplicates::differences(a, b));
}

// These rows mark where the key stops folding addresses together; making it more lenient would put
// links to different pages into one group.
void TestNearDuplicates::differentPages_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");

    const auto row = [](const char* name, const char* a, const char* b) {
        QTest::newRow(name) << QString::fromUtf8(a) << QString::fromUtf8(b);
    };
    row("deeper path", "http://a.com/b", "http://a.com/b/c");
    row("other path", "http://a.com/b", "http://a.com/c");
    row("path case", "http://a.com/Page", "http://a.com/page");
    row("content parameter", "http://a.com/b?id=3", "http://a.com/b?id=4");
    row("content parameter missing", "http://a.com/b?id=3", "http://a.com/b");
    // Unlike tracking parameters, content parameters keep their order in the key.
    row("content parameter order", "http://a.com/b?x=1&y=2", "http://a.com/b?y=2&x=1");
    row("other port", "http://a.com:8080/b", "http://a.com/b");
    row("two other ports", "http://a.com:8080/b", "http://a.com:8081/b");
    // 443 is the default for https only, so on http it stays in the key.
    row("https port on http", "http://a.com:443/b", "https://a.com/b");
    row("other host", "http://a.com/b", "http://b.com/b");
    row("subdomain", "http://m.a.com/b", "http://a.com/b");
    // The www prefix is not dropped when only "com" would be left.
    row("www as the whole name", "http://www.com/b", "http://com/b");
    row("fragment", "http://a.com/b#x", "http://a.com/b");
    // A fragment that is not empty stays in the key, since it can select the page, as these two
    // routes do.
    row("single-page route", "http://a.com/#/inbox", "http://a.com/#/sent");
    row("other index page", "http://a.com/b/default.html", "http://a.com/b/");
    row("index page's case", "http://a.com/b/Index.html", "http://a.com/b/");
    row("index page as a folder", "http://a.com/index.html/", "http://a.com/");
    // Only one trailing slash is ignored: /b// comes down to /b/, not to /b.
    row("two slashes", "http://a.com/b//", "http://a.com/b");
    row("user info", "http://u@a.com/b", "http://a.com/b");
    row("tracking name's case", "http://a.com/b?UTM_SOURCE=x", "http://a.com/b");
    row("parameter that looks like one", "http://a.com/b?reference=x", "http://a.com/b");
    row("ftp", "ftp://a.com/b", "http://a.com/b");
    // Without the two slashes the text is not folded like a web address, though it begins with
    // http:.
    row("no slashes", "http:a.com/b", "http://a.com/b");
}

void TestNearDuplicates::differentPages()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    // Printing one key is enough, because the check fails only when both are equal.
    QVERIFY2(NearDuplicates::urlKey(a) != NearDuplicates::urlKey(b), qPrintable(NearDuplicates::urlKey(a)));
}

void TestNearDuplicates::trackingParameters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("tracking");
    // utm_ is matched as a prefix, so the bare prefix counts too.
    for (const char* name :
         {"utm_source", "utm_medium", "utm_campaign", "utm_", "fbclid", "gclid", "dclid", "msclkid", "yclid",
          "spm", "mc_cid", "mc_eid", "ref", "from", "_hsenc", "_hsmi", "igshid", "scm", "vd_source"})
        QTest::newRow(name) << QString::fromUtf8(name) << true;
    // The prefix has to stand at the start, which rules out xutm_source. ref and from match as
    // whole names in lower case, so reference, fromage and Ref stay content.
    for (const char* name : {"id", "q", "page", "p", "s", "v", "reference", "fromage", "Ref", "xutm_source"})
        QTest::newRow(name) << QString::fromUtf8(name) << false;
}

void TestNearDuplicates::trackingParameters()
{
    QFETCH(QString, name);
    QFETCH(bool, tracking);
    QCOMPARE(NearDuplicates::isTrackingParameter(name), tracking);
}

namespace {

// "number folder title url difference" per member, one string per group.
QStringList groupLines(const std::vector<NearDuplicates::Group>& groups)
{
    QStringList lines;
    for (const NearDuplicates::Group& group : groups) {
        // The fields are joined with '|'. A link outside any folder has an empty folder name and
        // starts with '|'; a member without a difference ends with it.
        QStringList members;
        for (const NearDuplicates::Member& m : group)
            members << QStringList{m.folder, m.title, m.url, m.difference}.join(QLatin1Char('|'));
        lines << members.join(QLatin1String(" / "));
    }
    return lines;
}

// Holds three near groups: a.com/page with three links, b.com with two and c.com/x?id=3 with two.
// The link with id=4 stands alone, as its content parameter differs. The two d.com links are
// identical and form only an exact group, beside the two identical links to a.com/page.
const QByteArray SmallFile = R"(<!DOCTYPE NETSCAPE-Bookmark-file-1>
<DL><p>
<DT><A HREF="https://a.com/page">A</A>
<DT><H3>News</H3>
<DL><p>
<DT><A HREF="http://b.com/">B</A>
<DT><A HREF="https://a.com/page">A again</A>
<DT><A HREF="http://a.com/page?utm_source=feed">A from a feed</A>
<DT><A HREF="http://c.com/x?id=3">C3</A>
</DL><p>
<DT><A HREF="https://b.com">B without slash</A>
<DT><A HREF="http://c.com/x?id=4">C4</A>
<DT><A HREF="http://d.com/same">D</A>
<DT><A HREF="http://d.com/same">D again</A>
<DT><A HREF="http://c.com/x/?id=3">C3 with slash</A>
<DT><H3>Empty</H3>
<DL><p>
</DL><p>
</DL><p>
)";

} // namespace

// Groups follow the order of their first links in the file. That first link has no difference text
// and the others are described against it, so "A again", an exact copy, has none either.
void TestNearDuplicates::groupsOfASession()
{
    BookmarkSession session;
    loadSessionFromHtml(session, SmallFile);
    // Exact copies of a near-duplicate group stay in it; a group of copies alone is no such group.
    QCOMPARE(groupLines(NearDuplicates::nearGroups(session)),
             (QStringList{
                 u8("|A|https://a.com/page| / News|A again|https://a.com/page| / "
                    "News|A from a feed|http://a.com/page?utm_source=feed|协议、追踪参数不同"),
                 u8("News|B|http://b.com/| / |B without slash|https://b.com|协议、末尾斜杠不同"),
                 u8("News|C3|http://c.com/x?id=3| / |C3 with slash|http://c.com/x/?id=3|仅末尾斜杠不同"),
             }));

    // A link that left the bookmarks is no longer part of a group.
    LinkId feed = -1;
    session.forEachKeptLink([&](const BookmarkSession::LinkRow& row) {
        if (row.title == QLatin1String("A from a feed"))
            feed = row.id;
    });
    session.remove({feed});
    // Without the feed link, A and "A again" are only exact copies, so of the three groups b.com
    // and c.com remain.
    QCOMPARE(NearDuplicates::nearGroups(session).size(), size_t(2));
}

// The feed link is missing from the first group, because its address is not the same text.
// Differences are empty throughout.
void TestNearDuplicates::exactGroupsOfASession()
{
    BookmarkSession session;
    loadSessionFromHtml(session, SmallFile);
    QCOMPARE(groupLines(NearDuplicates::exactGroups(session)),
             (QStringList{
                 u8("|A|https://a.com/page| / News|A again|https://a.com/page|"),
                 u8("|D|http://d.com/same| / |D again|http://d.com/same|"),
             }));
}

// Addresses that are not web links match only as identical text. The two place: links form the one
// exact group; the javascript: links differ in case and form none, although the case of the scheme
// is ignored for http.
void TestNearDuplicates::linksThatAreNotWebLinks()
{
    BookmarkSession session;
    loadSessionWithUrls(session, {QStringLiteral("javascript:void(0)"), QStringLiteral("JAVASCRIPT:void(0)"),
                                  QStringLiteral("place:sort=8"), QStringLiteral("place:sort=8"),
                                  QStringLiteral("http://a.com/")});
    QVERIFY(NearDuplicates::nearGroups(session).empty());
    QCOMPARE(NearDuplicates::exactGroups(session).size(), size_t(1));
}

QTEST_GUILESS_MAIN(TestNearDuplicates)
#include "TestNearDuplicates.moc"
