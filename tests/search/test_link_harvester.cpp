// Link harvesting: the site key of a page address and the filters that decide
// which links of a page reach the link list.
#include "search/link_harvester.h"

#include "tests/support/fakes.h"
#include "text/ansi.h"

#include <QTest>

using namespace vq;

namespace {

std::string bytes(const QByteArray& a) { return std::string(a.constData(), size_t(a.size())); }
QByteArray qbytes(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }

std::vector<AnsiString> ansiLines(const QList<QByteArray>& list)
{
    std::vector<AnsiString> out;
    for (const QByteArray& a : list)
        out.push_back(bytes(a));
    return out;
}

QList<QByteArray> listItems(const std::vector<AnsiString>& list)
{
    QList<QByteArray> out;
    for (const AnsiString& item : list)
        out << qbytes(item);
    return out;
}

// A browser whose link `failAt` cannot be read.
class FailingLinkBrowser : public fake::FakeBrowser {
public:
    int failAt = -1;
    AnsiString link(int index) override
    {
        if (index == failAt)
            throw Exception("link not readable");
        return FakeBrowser::link(index);
    }
};

} // namespace

class TestLinkHarvester : public QObject {
    Q_OBJECT

private slots:
    void siteKey_data();
    void siteKey();
    void harvest_data();
    void harvest();
    void httpsLinks_data();
    void httpsLinks();
    void sameLinkOnTwoPages();
    void emptyLocationReadsNoLinks();
    void readFailureKeepsEarlierLinks();
};

void TestLinkHarvester::siteKey_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("key");

    QTest::newRow("www host") << QByteArray("http://w3.abc.com/x") << QByteArray("abc.com");
    QTest::newRow("bare domain") << QByteArray("http://abc.com/") << QByteArray("abc.com");
    QTest::newRow("deep host") << QByteArray("http://a.b.c.abc.com/x/y") << QByteArray("abc.com");
    QTest::newRow("under com.cn") << QByteArray("http://w3.abc.com.cn/") << QByteArray("abc.com.cn");
    QTest::newRow("registrable under com.cn") << QByteArray("http://abc.com.cn/index.htm") << QByteArray("abc.com.cn");
    QTest::newRow("public suffix itself") << QByteArray("http://com.cn/") << QByteArray("com.cn");
    QTest::newRow("private suffix") << QByteArray("http://a.b.github.io/") << QByteArray("b.github.io");
    QTest::newRow("punycode top level") << QByteArray("http://www.example.xn--fiqs8s/") << QByteArray("example.xn--fiqs8s");
    QTest::newRow("unknown top level") << QByteArray("http://w3.intranet.nosuchtld/") << QByteArray("w3.intranet.nosuchtld");
    QTest::newRow("single label") << QByteArray("http://localhost/x") << QByteArray("localhost");
    QTest::newRow("letter case kept") << QByteArray("http://WWW.ABC.COM/x") << QByteArray("ABC.COM");
    QTest::newRow("https page") << QByteArray("https://w3.abc.com/x") << QByteArray("abc.com");
    QTest::newRow("port") << QByteArray("http://w3.abc.com:8080/x") << QByteArray("abc.com");
    QTest::newRow("user and password") << QByteArray("http://me:secret@w3.abc.com/x") << QByteArray("abc.com");
    QTest::newRow("IPv4") << QByteArray("http://192.168.1.10/x") << QByteArray("192.168.1.10");
    QTest::newRow("IPv4 and port") << QByteArray("http://127.0.0.1:8080/x") << QByteArray("127.0.0.1");
    QTest::newRow("IPv6 and port") << QByteArray("http://[::1]:8080/x") << QByteArray("[::1]");
    QTest::newRow("IPv6") << QByteArray("http://[2001:db8::7]/") << QByteArray("[2001:db8::7]");
    QTest::newRow("no path") << QByteArray("http://www.abc.com") << QByteArray("");
    QTest::newRow("no path, query") << QByteArray("http://www.abc.com?a=1") << QByteArray("");
    QTest::newRow("empty host") << QByteArray("http:///x") << QByteArray("");
    QTest::newRow("port only") << QByteArray("http://:80/x") << QByteArray("");
    QTest::newRow("empty address") << QByteArray("") << QByteArray("");
    QTest::newRow("no slashes: from the second byte") << QByteArray("abc.com/x") << QByteArray("bc.com");
    QTest::newRow("about:blank") << QByteArray("about:blank") << QByteArray("");
    QTest::newRow("Chinese host") << qbytes(utf8ToAnsi("http://www.北京.中国/")) << qbytes(utf8ToAnsi("北京.中国"));
    QTest::newRow("host of 254 bytes")
        << "http://" + QByteArray(250, 'a') + ".com/x" << QByteArray(250, 'a') + ".com";
    QTest::newRow("255 bytes without the slash")
        << "http://" + QByteArray(251, 'a') + ".com/x" << QByteArray("");
}

void TestLinkHarvester::siteKey()
{
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, key);
    QCOMPARE(qbytes(SiteKey(bytes(address))), key);
}

void TestLinkHarvester::harvest_data()
{
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QList<QByteArray>>("links");
    QTest::addColumn<bool>("onlySite");
    QTest::addColumn<bool>("filter");
    QTest::addColumn<QList<QByteArray>>("mustContain");
    QTest::addColumn<QList<QByteArray>>("mustNotContain");
    QTest::addColumn<QList<QByteArray>>("expected");

    const QByteArray page = "http://www.abc.com/index.htm";
    const QList<QByteArray> initialMust = {"http://", "."};
    const QList<QByteArray> initialMustNot = {"$", "#"};
    const QList<QByteArray> none;

    QTest::newRow("only http:// links")
        << page
        << QList<QByteArray>{"https://www.abc.com/a", "/relative", "a.htm", "ftp://x.com/", "HTTP://x.com/",
                             "mailto:a@b.com", "http://x.com/", " http://y.com/"}
        << false << false << none << none << QList<QByteArray>{"http://x.com/"};
    QTest::newRow("twice on one page, once listed")
        << page << QList<QByteArray>{"http://x.com/a", "http://x.com/b", "http://x.com/a"}
        << false << false << none << none << QList<QByteArray>{"http://x.com/a", "http://x.com/b"};
    QTest::newRow("letter case ignored, first spelling kept")
        << page << QList<QByteArray>{"http://X.com/A", "http://x.COM/a"}
        << false << false << none << none << QList<QByteArray>{"http://X.com/A"};
    QTest::newRow("trail bytes are not letters")
        << page << QList<QByteArray>{"http://x.com/\x81\x41", "http://x.com/\x81\x61", "http://x.com/\x81\x41"}
        << false << false << none << none << QList<QByteArray>{"http://x.com/\x81\x41", "http://x.com/\x81\x61"};
    QTest::newRow("initial filter lines")
        << page
        << QList<QByteArray>{"http://x.com/a", "http://x.com/$a", "http://x.com/#top", "http://localhost/"}
        << false << true << initialMust << initialMustNot << QList<QByteArray>{"http://x.com/a"};
    QTest::newRow("filter off ignores the lists")
        << page << QList<QByteArray>{"http://x.com/#top", "http://localhost/"}
        << false << false << initialMust << initialMustNot
        << QList<QByteArray>{"http://x.com/#top", "http://localhost/"};
    QTest::newRow("every must-contain line needed")
        << page << QList<QByteArray>{"http://x.com/news/1.htm", "http://x.com/news/", "http://x.com/1.htm"}
        << false << true << QList<QByteArray>{"news", ".htm"} << none
        << QList<QByteArray>{"http://x.com/news/1.htm"};
    QTest::newRow("empty must-contain line rejects all")
        << page << QList<QByteArray>{"http://x.com/a", "http://y.com/"}
        << false << true << QList<QByteArray>{"http://", ""} << none << QList<QByteArray>{};
    QTest::newRow("empty must-not-contain line rejects nothing")
        << page << QList<QByteArray>{"http://x.com/a", "http://y.com/"}
        << false << true << none << QList<QByteArray>{"", "$"}
        << QList<QByteArray>{"http://x.com/a", "http://y.com/"};
    QTest::newRow("filter lists compare bytes exactly")
        << page << QList<QByteArray>{"http://x.com/News", "http://x.com/news"}
        << false << true << QList<QByteArray>{"news"} << none << QList<QByteArray>{"http://x.com/news"};
    QTest::newRow("only this site")
        << page << QList<QByteArray>{"http://bbs.abc.com/", "http://www.xyz.com/", "http://abc.com/a"}
        << true << false << none << none << QList<QByteArray>{"http://bbs.abc.com/", "http://abc.com/a"};
    QTest::newRow("only this site under com.cn")
        << QByteArray("http://w3.abc.com.cn/") << QList<QByteArray>{"http://bbs.abc.com.cn/", "http://www.xyz.com.cn/"}
        << true << false << none << none << QList<QByteArray>{"http://bbs.abc.com.cn/"};
    QTest::newRow("only this site, no path in the address")
        << QByteArray("http://www.abc.com") << QList<QByteArray>{"http://www.abc.com/a", "http://abc.com/"}
        << true << false << none << none << QList<QByteArray>{};
    QTest::newRow("only this site on an https page")
        << QByteArray("https://www.abc.com/") << QList<QByteArray>{"http://www.abc.com/a", "https://www.abc.com/b"}
        << true << false << none << none << QList<QByteArray>{"http://www.abc.com/a"};
    QTest::newRow("only this site with a port")
        << QByteArray("http://127.0.0.1:8080/") << QList<QByteArray>{"http://127.0.0.1:8080/a", "http://127.0.0.2/"}
        << true << false << none << none << QList<QByteArray>{"http://127.0.0.1:8080/a"};
    QTest::newRow("IPv6 page")
        << QByteArray("http://[::1]:8080/x") << QList<QByteArray>{"http://[::1]:8080/a", "http://[::2]/"}
        << true << false << none << none << QList<QByteArray>{"http://[::1]:8080/a"};
    QTest::newRow("site and filter together")
        << page << QList<QByteArray>{"http://bbs.abc.com/#a", "http://bbs.abc.com/b", "http://x.com/c"}
        << true << true << initialMust << initialMustNot << QList<QByteArray>{"http://bbs.abc.com/b"};
    QTest::newRow("no links") << page << QList<QByteArray>{} << true << true << initialMust << initialMustNot
                              << QList<QByteArray>{};
}

namespace {

void checkHarvest(const QByteArray& location, const QList<QByteArray>& links, bool onlySite, bool filter,
                  const QList<QByteArray>& mustContain, const QList<QByteArray>& mustNotContain, bool https,
                  const QList<QByteArray>& expected)
{
    fake::FakeBrowser browser;
    browser.setPage({bytes(location), ansiLines(links), {}});
    const LinkRules rules{onlySite, filter, https, ansiLines(mustContain), ansiLines(mustNotContain)};
    std::vector<AnsiString> taken;

    HarvestLinks(browser, rules, taken);

    QCOMPARE(listItems(taken), expected);
}

} // namespace

void TestLinkHarvester::harvest()
{
    QFETCH(QByteArray, location);
    QFETCH(QList<QByteArray>, links);
    QFETCH(bool, onlySite);
    QFETCH(bool, filter);
    QFETCH(QList<QByteArray>, mustContain);
    QFETCH(QList<QByteArray>, mustNotContain);
    QFETCH(QList<QByteArray>, expected);
    checkHarvest(location, links, onlySite, filter, mustContain, mustNotContain, false, expected);
}

// "含https链接": https links are taken too; a filter text that starts with
// "http://" stands for both schemes, so the initial must-contain line "http://"
// lets them through. Other schemes stay out.
void TestLinkHarvester::httpsLinks_data()
{
    QTest::addColumn<bool>("https");
    QTest::addColumn<bool>("filter");
    QTest::addColumn<QList<QByteArray>>("mustContain");
    QTest::addColumn<QList<QByteArray>>("mustNotContain");
    QTest::addColumn<QList<QByteArray>>("expected");

    const QList<QByteArray> initialMust = {"http://", "."};
    const QList<QByteArray> initialMustNot = {"$", "#"};
    const QList<QByteArray> none;
    QTest::newRow("off: http only") << false << true << initialMust << initialMustNot
                                    << QList<QByteArray>{"http://x.com/a", "http://y.com/b"};
    QTest::newRow("on, no filter") << true << false << none << none
                                   << QList<QByteArray>{"http://x.com/a", "https://x.com/s", "http://y.com/b",
                                                        "https://y.com/#t"};
    QTest::newRow("on, initial filter lines") << true << true << initialMust << initialMustNot
                                              << QList<QByteArray>{"http://x.com/a", "https://x.com/s",
                                                                   "http://y.com/b"};
    QTest::newRow("on, an http:// address names both schemes")
        << true << true << QList<QByteArray>{"http://x.com/"} << none
        << QList<QByteArray>{"http://x.com/a", "https://x.com/s"};
    QTest::newRow("on, https:// line takes https only")
        << true << true << QList<QByteArray>{"https://"} << none << QList<QByteArray>{"https://x.com/s", "https://y.com/#t"};
    QTest::newRow("on, must-not http://y.com/ rejects both schemes")
        << true << true << none << QList<QByteArray>{"http://y.com/"}
        << QList<QByteArray>{"http://x.com/a", "https://x.com/s"};
}

void TestLinkHarvester::httpsLinks()
{
    QFETCH(bool, https);
    QFETCH(bool, filter);
    QFETCH(QList<QByteArray>, mustContain);
    QFETCH(QList<QByteArray>, mustNotContain);
    QFETCH(QList<QByteArray>, expected);
    const QList<QByteArray> links = {"http://x.com/a", "https://x.com/s", "ftp://x.com/f", "HTTPS://x.com/u",
                                     "http://y.com/b", "https://y.com/#t", "/relative"};
    checkHarvest("http://www.abc.com/index.htm", links, false, filter, mustContain, mustNotContain, https, expected);
}

// The per-page set starts empty on every page.
void TestLinkHarvester::sameLinkOnTwoPages()
{
    fake::FakeBrowser browser;
    std::vector<AnsiString> taken;

    browser.setPage({"http://a.com/1", {"http://x.com/", "http://x.com/"}, {}});
    HarvestLinks(browser, {}, taken);
    browser.setPage({"http://a.com/2", {"http://X.com/", "http://y.com/"}, {}});
    HarvestLinks(browser, {}, taken);

    QCOMPARE(listItems(taken), (QList<QByteArray>{"http://x.com/", "http://X.com/", "http://y.com/"}));
}

// Without an address nothing is read at all: the links collection may fail.
void TestLinkHarvester::emptyLocationReadsNoLinks()
{
    FailingLinkBrowser browser;
    browser.failAt = 0;
    browser.setPage({"", {"http://x.com/"}, {}});
    std::vector<AnsiString> taken;

    HarvestLinks(browser, {}, taken);
    QVERIFY(taken.empty());
}

void TestLinkHarvester::readFailureKeepsEarlierLinks()
{
    FailingLinkBrowser browser;
    browser.failAt = 2;
    browser.setPage({"http://a.com/", {"http://x.com/", "http://y.com/", "http://z.com/", "http://w.com/"}, {}});
    std::vector<AnsiString> taken;

    QVERIFY_THROWS_EXCEPTION(Exception, HarvestLinks(browser, {}, taken));
    QCOMPARE(listItems(taken), (QList<QByteArray>{"http://x.com/", "http://y.com/"}));

    browser.failReads = true;
    QVERIFY_THROWS_EXCEPTION(Exception, HarvestLinks(browser, {}, taken));
    QCOMPARE(taken.size(), size_t(2));
}

QTEST_APPLESS_MAIN(TestLinkHarvester)
#include "test_link_harvester.moc"
