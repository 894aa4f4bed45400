// The window in its own Chinese and in English: which desktops get the translation, the English
// texts in place, and a layout that holds in both languages (no caption cut or run into the
// field it names).

#include "../support/SessionFromHtml.h"
#include "AppTestSupport.h"

#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "app/Tfrmdup.h"
#include "checker/AttemptOutcome.h"
#include "checker/CheckRun.h"
#include "store/StoreClaim.h"
#include "views/LinkGridModel.h"

#include <QComboBox>
#include <QDirIterator>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>

// Tests that switch to English do so through useEnglish(), which is no slot and so is not run as a
// test. QTest calls cleanup() after each test and each data row, so every one of them starts in
// Chinese again.
class TestTranslation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void englishDesktopsOnly_data();
    void englishDesktopsOnly();
    void chineseCaptionsKeepTheirPlaces_data();
    void chineseCaptionsKeepTheirPlaces();
    void englishTexts();
    void everyTextIsTranslated();
    void noChineseOutsideTranslation();
    void layoutHolds_data();
    void layoutHolds();
    void cleanup();

private:
    void useEnglish(bool english);
};

namespace {

// Every (context, source text) of a .ts file with its translation, empty when unfinished.
QMap<QPair<QString, QString>, QString> messagesOf(const QString& tsFile)
{
    QMap<QPair<QString, QString>, QString> messages;
    QFile file(tsFile);
    // An unreadable file gives an empty map. everyTextIsTranslated() notices it in both of its
    // maps: one has a minimum size, the other must contain each text found.
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString context, source;
    while (!xml.atEnd()) {
        // Broken XML also makes atEnd() true, so the loop ends there with the messages read so
        // far.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // A context's name comes before its messages, and a message's source before its
        // translation. Both are therefore remembered until the translation arrives and completes
        // the entry.
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation")) {
            // The attribute has to be read first, since readElementText() moves the reader on to
            // the closing tag.
            const bool unfinished =
                xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
            const QString text = xml.readElementText();
            // An unfinished translation is stored as empty even when it holds a draft, so the
            // caller treats it as none. When a context has the same source twice, the later
            // message replaces the earlier.
            messages.insert({context, source}, unfinished ? QString() : text);
        }
    }
    return messages;
}

// A string literal of a source file (adjacent literals joined) that holds Chinese, with whether
// it is the text of a tr(), translate(), QT_TR_NOOP() or QT_TRANSLATE_NOOP().
struct ChineseLiteral
{
    // As written in the source: escapes are not decoded, so a quote inside an ordinary literal
    // keeps its backslash.
    QString text;
    // The line on which the first of the joined pieces begins, counted from 1.
    int line = 0;
    bool translated = false;
};

// Covers the common ideographs only. Full-width punctuation such as the colon U+FF1A lies outside,
// so a literal with nothing but that does not count as Chinese.
bool isChinese(QChar c)
{
    return c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff;
}

// Works in two passes. The first collects all literals and builds a reduced code in which each one
// is just a pair of quotes; the second looks backwards in that code from each Chinese literal for
// the call around it. For example, tr("甲" "乙") becomes tr("" "") with one literal, 甲乙, right after
// the bracket.
QList<ChineseLiteral> chineseLiterals(const QString& source)
{
    // code: the source with comments blanked and each literal's contents removed, so that what
    // stands before a literal can be read backwards.
    struct Found
    {
        QString text;
        int line;
        // Positions in the reduced code, not in the source: from the first opening quote to just
        // past the last closing one.
        qsizetype codeStart, codeEnd;
    };
    QString code;
    QList<Found> literals;
    int line = 1;
    qsizetype i = 0;
    const qsizetype n = source.size();
    // Gives a null character past the end, so looking one character ahead needs no check of its
    // own.
    auto at = [&](qsizetype k) { return k < n ? source.at(k) : QChar(); };
    while (i < n) {
        const QChar c = source.at(i);
        // Counts only the newlines the main loop meets. A line comment stops before its newline,
        // which is then counted here; block comments and string literals are skipped whole and add
        // their own.
        if (c == QLatin1Char('\n'))
            ++line;
        if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('/')) {
            while (i < n && source.at(i) != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = source.indexOf(QLatin1String("*/"), i + 2);
            // A comment that is never closed runs to the end of the source.
            const qsizetype stop = end < 0 ? n : end + 2;
            line += int(QStringView(source).mid(i, stop - i).count(QLatin1Char('\n')));
            i = stop;
            // The space keeps the words on both sides of the comment from growing together.
            code += QLatin1Char(' ');
            continue;
        }
        // Character literals are skipped whole, because a quote inside one, as in '"', would
        // otherwise seem to open a string.
        if (c == QLatin1Char('\'')) {
            qsizetype k = i + 1;
            while (k < n && source.at(k) != QLatin1Char('\'')) {
                // The character after a backslash is passed over unseen, so an escaped apostrophe
                // does not end the literal.
                if (source.at(k) == QLatin1Char('\\'))
                    ++k;
                ++k;
            }
            code += QLatin1String("' '");
            i = k + 1;
            continue;
        }
        if (c == QLatin1Char('"')) {
            QString text;
            const int startLine = line;
            // R"(...)", u8R"(...)" and the like; not the R that ends a name such as FOOR.
            const QStringView before = QStringView(source).left(i).right(3);
            const bool raw = before.endsWith(QLatin1Char('R')) &&
                             (before.size() < 2 || !before.at(before.size() - 2).isLetterOrNumber() ||
                              before.endsWith(QLatin1String("u8R")) || before.endsWith(QLatin1String("LR")) ||
                              before.endsWith(QLatin1String("uR")) || before.endsWith(QLatin1String("UR")));
            qsizetype k = i + 1;
            if (raw) {
                const qsizetype open = source.indexOf(QLatin1Char('('), k);
                // The delimiter between the quote and the bracket is part of the ending: for
                // R"x(甲)x" the text runs up to )x" and a lone quote or bracket inside it ends
                // nothing.
                const QString close = QLatin1Char(')') + source.mid(k, open - k) + QLatin1Char('"');
                const qsizetype end = open < 0 ? -1 : source.indexOf(close, open);
                if (end < 0)
                    break; // unterminated: nothing more to read
                // The prefix is part of the literal, not of the code before it.
                code.chop(before.endsWith(QLatin1String("u8R"))                           ? 3
                          : before.size() >= 2 && before.at(before.size() - 2).isLetter() ? 2
                                                                                          : 1);
                text = source.mid(open + 1, end - open - 1);
                // Leaves k on the closing quote, as the loop for ordinary literals does, so both
                // go on at k + 1.
                k = end + close.size() - 1;
            } else {
                while (k < n && source.at(k) != QLatin1Char('"')) {
                    // Takes the backslash here and the character after it below without looking at
                    // it, so an escaped quote stays part of the text.
                    if (source.at(k) == QLatin1Char('\\'))
                        text += source.at(k++);
                    text += source.at(k++);
                }
            }
            // A raw literal may span lines. The count moves on only now, which is why the starting
            // line was kept in startLine.
            line += int(text.count(QLatin1Char('\n')));
            const qsizetype codeStart = code.size();
            // The empty pair stands for the literal, so that the second pass can recognise a
            // context argument without its text getting in the way.
            code += QLatin1String("\"\"");
            // Adjacent literals are one literal.
            if (!literals.isEmpty() && QStringView(code)
                                           .mid(literals.last().codeEnd, codeStart - literals.last().codeEnd)
                                           .trimmed()
                                           .isEmpty()) {
                // The first piece keeps its line and its start, which is where the call is looked
                // for. The end moves on so that a third piece can join too.
                literals.last().text += text;
                literals.last().codeEnd = code.size();
            } else {
                literals.append({text, startLine, codeStart, code.size()});
            }
            i = k + 1;
            continue;
        }
        code += c;
        ++i;
    }

    // Gives the last position at or before k that is not a space, or -1 when there is none; the
    // callers test for that before reading.
    auto skipBack = [&](qsizetype k) {
        while (k >= 0 && code.at(k).isSpace())
            --k;
        return k;
    };
    // The identifier that ends at or before k, or an empty string. Underscores belong to it, so
    // QT_TR_NOOP is read whole, while a qualifier is left out: QCoreApplication::translate gives
    // translate.
    auto wordBefore = [&](qsizetype k) {
        k = skipBack(k);
        const qsizetype end = k + 1;
        while (k >= 0 && (code.at(k).isLetterOrNumber() || code.at(k) == QLatin1Char('_')))
            --k;
        return code.mid(k + 1, end - k - 1);
    };
    QList<ChineseLiteral> chinese;
    for (const Found& f : std::as_const(literals)) {
        // Asked only after joining, since a piece without Chinese may belong to a literal that has
        // some elsewhere.
        if (std::none_of(f.text.cbegin(), f.text.cend(), isChinese))
            continue;
        bool translated = false;
        qsizetype k = skipBack(f.codeStart - 1);
        // The literal is the first argument. Here only tr and QT_TR_NOOP count;
        // QStringLiteral("己") has the same shape and stays plain.
        if (k >= 0 && code.at(k) == QLatin1Char('(')) {
            const QString word = wordBefore(k - 1);
            translated = word == QLatin1String("tr") || word == QLatin1String("QT_TR_NOOP");
        } else if (k >= 0 && code.at(k) == QLatin1Char(',')) {
            // translate("Context", "文字") and QT_TRANSLATE_NOOP("Context", "文字")
            k = skipBack(k - 1);
            // The argument before the comma must itself be a literal, the context. In
            // translate("C", "丙") the search goes from the comma over the empty pair to the
            // bracket and then to the word. g("x", "庚") takes the same path but ends at g, so it
            // is not translated.
            if (k >= 1 && code.at(k) == QLatin1Char('"') && code.at(k - 1) == QLatin1Char('"')) {
                k = skipBack(k - 2);
                if (k >= 0 && code.at(k) == QLatin1Char('(')) {
                    const QString word = wordBefore(k - 1);
                    translated =
                        word == QLatin1String("translate") || word == QLatin1String("QT_TRANSLATE_NOOP");
                }
            }
        }
        chinese.append({f.text, f.line, translated});
    }
    return chinese;
}

// Measured in the widget's own font, so each text is judged as that widget would draw it.
int textWidth(const QWidget* widget, const QString& text)
{
    return widget->fontMetrics().horizontalAdvance(text);
}

// Names a widget in a failure message; the text between the quotes is empty for anything but a
// label.
QString describe(const QWidget* w)
{
    return w->objectName() + QStringLiteral(" \"") +
           (qobject_cast<const QLabel*>(w) ? qobject_cast<const QLabel*>(w)->text() : QString()) +
           QStringLiteral("\"");
}

} // namespace

// Takes out the present translators and installs those for a US English or a mainland Chinese
// desktop, so it can be called repeatedly and in either direction.
void TestTranslation::useEnglish(bool english)
{
    // Finds translators by parentage, so only those owned by the application object are removed.
    // One left behind would keep English texts in a Chinese run.
    const QList<QTranslator*> installed = qApp->findChildren<QTranslator*>();
    for (QTranslator* translator : installed) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    // Valid because main() makes a QuorvaneApplication.
    auto* app = static_cast<QuorvaneApplication*>(qApp);
    const bool translated =
        app->installTranslations(english ? QLocale(QLocale::English, QLocale::UnitedStates)
                                         : QLocale(QLocale::Chinese, QLocale::China));
    // A translation must be installed for English and none for Chinese, which is the language of
    // the sources. A failed check returns from here only, and the calling test goes on.
    QCOMPARE(translated, english);
}

// Runs after a failed test too, so a failure in English does not spill over into the tests that
// expect Chinese.
void TestTranslation::cleanup()
{
    useEnglish(false);
}

void TestTranslation::englishDesktopsOnly_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("english");
    QTest::newRow("US English") << "en_US" << true;
    QTest::newRow("British English") << "en_GB" << true;
    QTest::newRow("Chinese") << "zh_CN" << false;
    QTest::newRow("Traditional Chinese") << "zh_TW" << false;
    QTest::newRow("German keeps the program's own Chinese") << "de_DE" << false;
}

void TestTranslation::englishDesktopsOnly()
{
    QFETCH(QString, locale);
    QFETCH(bool, english);
    // Asks for the decision alone; no translator is installed.
    QCOMPARE(QuorvaneApplication::speaksEnglish(QLocale(locale)), english);
}

// Each place is the label's position within its own parent widget, so the rows need not be
// measured from the same corner.
void TestTranslation::chineseCaptionsKeepTheirPlaces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("place");
    QTest::newRow("bookmark file") << "书签文件" << QPoint(56, 22);
    QTest::newRow("total") << "总记录数:" << QPoint(71, 105);
    QTest::newRow("valid") << "有效数:" << QPoint(287, 105);
    QTest::newRow("dead") << "失效数:" << QPoint(487, 105);
    QTest::newRow("proxy type") << "代理类型" << QPoint(34, 27);
    QTest::newRow("host") << "IP地址" << QPoint(48, 52);
    QTest::newRow("port") << "端 口" << QPoint(56, 76);
    QTest::newRow("user") << "用 户" << QPoint(56, 101);
    QTest::newRow("password") << "口 令" << QPoint(56, 125);
}

void TestTranslation::chineseCaptionsKeepTheirPlaces()
{
    QFETCH(QString, text);
    QFETCH(QPoint, place);
    AppFixture fx;
    TfrmMain window(fx.store.get());
    QLabel* found = nullptr;
    const QList<QLabel*> labels = window.findChildren<QLabel*>();
    // Labels are found by their caption, so a changed text fails as not found rather than as
    // misplaced. If two labels had the same caption, the last would be compared.
    for (QLabel* label : labels) {
        if (label->text() == text)
            found = label;
    }
    QVERIFY(found);
    QCOMPARE(found->pos(), place);
}

void TestTranslation::englishTexts()
{
    // Switched before the window is made, so that the window is built with the translation in
    // place.
    useEnglish(true);
    AppFixture fx;
    TfrmMain window(fx.store.get());
    QCOMPARE(window.btn2->text(), QStringLiteral("Check links"));
    QCOMPARE(window.btn3->text(), QStringLiteral("Remove dead"));
    QCOMPARE(window.btn4->text(), QStringLiteral("Save as"));
    QCOMPARE(window.Label1->text(), QStringLiteral("Bookmark file"));
    QCOMPARE(window.RzGroupBox1->title(), QStringLiteral("Proxy server"));
    QCOMPARE(window.cbb1->itemText(1), QStringLiteral("SOCKS5 proxy"));
    QCOMPARE(window.pm1->actions().at(4)->text(), QStringLiteral("Preview this link"));
    QCOMPARE(window.linkGrid().headerData(LinkGridModel::TitleColumn, Qt::Horizontal).toString(),
             QStringLiteral("Title"));
    // The readout gives the column one higher than the number passed in and the row unchanged.
    QCOMPARE(LinkGridModel::cellReadout(3, 0), QStringLiteral("Row: 0   Col: 4"));
    QVERIFY(window.fallbackPagePath().endsWith(QStringLiteral("index_en.html")));

    // Messages from the core speak English too.
    QuorvaneApplication::runHandler([&] { window.btn3Click(); });
    QCOMPARE(fx.infoText, QStringLiteral("No link is ticked"));
    QuorvaneApplication::runHandler([&] { window.btn2Click(); });
    QCOMPARE(fx.infoText, QStringLiteral("There are no links to check"));
    // With a link in the list the click gets past the check for an empty one and reaches the proxy
    // fields, where the port is not a number.
    loadSessionWithUrls(window.session(), {QStringLiteral("http://a.example/")});
    window.linkGrid().listSession();
    window.Edit2->setText(QStringLiteral("127.0.0.1"));
    window.Edit3->setText(QStringLiteral("port"));
    QuorvaneApplication::runHandler([&] { window.btn2Click(); });
    QCOMPARE(fx.errorText, QStringLiteral("The proxy port “port” is not a whole number."));

    // A reason shows translated in the mark's tooltip and stays Chinese in the files.
    AttemptOutcome outcome;
    outcome.error = AttemptOutcome::Error::Proxy;
    outcome.proxy = QStringLiteral("10.0.0.1:8080");
    // The finished Chinese text is kept beside its pattern and argument. From the latter two the
    // shown wording is built in the interface language: the pattern is translated and its %1
    // becomes 403. QT_TRANSLATE_NOOP only marks the pattern for lupdate and leaves it unchanged.
    outcome.detail = QStringLiteral("代理服务器拒绝转发（HTTP 403）");
    outcome.detailSource = QT_TRANSLATE_NOOP("AttemptOutcome", "代理服务器拒绝转发（HTTP %1）");
    outcome.detailArg = QStringLiteral("403");
    outcome.finalUrl = QStringLiteral("http://b.example/");
    QCOMPARE(outcome.text(AttemptOutcome::Wording::Shown),
             QStringLiteral("Proxy failed (10.0.0.1:8080): the proxy server refused to forward (HTTP 403), "
                            "final URL http://b.example/"));
    // Without an argument the wording is the Chinese one, even while the English translation is
    // installed.
    QCOMPARE(outcome.text(),
             QStringLiteral("代理失败（10.0.0.1:8080）：代理服务器拒绝转发（HTTP 403），最终网址 "
                            "http://b.example/"));
    QCOMPARE(outcome.brief(AttemptOutcome::Wording::Shown), QStringLiteral("Proxy failed"));
    QCOMPARE(outcome.brief(), QStringLiteral("代理失败"));
    QCOMPARE(
        StoreInUse(QStringLiteral("/s/favorites.db"), 42).message(),
        QStringLiteral("The bookmark store “/s/favorites.db” is in use by another running Quorvane (process "
                       "42). So that the two do not mix up each other's bookmarks, this program leaves the "
                       "store closed this time and cannot import bookmarks; close that Quorvane and start "
                       "this program again"));
}

// The texts in the sources as lupdate finds them today, each with an English translation in
// the repository's .ts: a text added without one fails here rather than showing Chinese to an
// English desktop.
void TestTranslation::everyTextIsTranslated()
{
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh.ts"));
    QProcess lupdate;
    // Error output is merged in, so the failure message below shows what lupdate complained about.
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    // Writes to a new file in the temporary folder, so the repository's .ts is only read and never
    // altered by the test.
    lupdate.start(QStringLiteral(QV_LUPDATE),
                  {QStringLiteral("-source-language"), QStringLiteral("zh_CN"),
                   QStringLiteral("-target-language"), QStringLiteral("en"), QStringLiteral("-locations"),
                   QStringLiteral("none"), QStringLiteral(QV_SOURCE_DIR "/src"), QStringLiteral("-ts"),
                   fresh});
    // Also false when lupdate could not be started, not just after the two minutes.
    QVERIFY(lupdate.waitForFinished(120000));
    QVERIFY2(lupdate.exitCode() == 0, lupdate.readAll().constData());

    const auto kept = messagesOf(QStringLiteral(QV_SOURCE_DIR "/i18n/quorvane_en.ts"));
    const auto found = messagesOf(fresh);
    // Without a minimum, a run that found no texts would pass, as the loop would have nothing to
    // check.
    QVERIFY(found.size() > 50);
    for (auto it = found.constBegin(); it != found.constEnd(); ++it) {
        const QString what = it.key().first + QStringLiteral(": ") + it.key().second;
        // Two separate checks, so the message tells a text that was never added from one whose
        // translation is empty or unfinished. Entries kept for texts no longer in the sources are
        // not reported.
        QVERIFY2(kept.contains(it.key()), qPrintable(what + QStringLiteral(" is not in quorvane_en.ts")));
        QVERIFY2(!kept.value(it.key()).isEmpty(), qPrintable(what + QStringLiteral(" has no translation")));
    }
}

// Every Chinese text in the sources goes through the translation, apart from the few that are
// data rather than words shown to the user: what the program writes into files (the check
// report, the dead-link file and its name), which must not change with the interface language,
// and the names of fonts. A text added as a plain literal fails here.
void TestTranslation::noChineseOutsideTranslation()
{
    // Keyed by the path under src, and each text must equal the whole joined literal, trailing
    // spaces included: "仅" and "仅 " need an entry each. A text allowed in one file still fails in
    // another.
    const QMultiHash<QString, QString> allowed = {
        {QStringLiteral("checker/CheckReport.cpp"), QStringLiteral("文件夹")},
        {QStringLiteral("checker/CheckReport.cpp"), QStringLiteral("名称")},
        {QStringLiteral("checker/CheckReport.cpp"), QStringLiteral("网址")},
        {QStringLiteral("checker/CheckReport.cpp"), QStringLiteral("检测1")},
        {QStringLiteral("checker/CheckReport.cpp"), QStringLiteral("检测2")},
        {QStringLiteral("checker/CheckReport.cpp"), QStringLiteral("检测3")},
        {QStringLiteral("checker/CheckReport.cpp"), QStringLiteral("结论")},
        {QStringLiteral("checker/CheckReport.cpp"), QStringLiteral("原因")},
        {QStringLiteral("checker/CheckReport.cpp"), QStringLiteral("最终网址")},
        {QStringLiteral("checker/CheckReport.cpp"), QStringLiteral("新网址")},
        {QStringLiteral("checker/CheckReport.cpp"), QStringLiteral("检测结果: ")},
        {QStringLiteral("session/LinkCheck.h"), QStringLiteral("有效")},
        {QStringLiteral("session/LinkCheck.h"), QStringLiteral("失效")},
        {QStringLiteral("session/LinkCheck.h"), QStringLiteral("未定")},
        {QStringLiteral("session/LinkCheck.h"), QStringLiteral("可疑")},
        {QStringLiteral("session/LinkCheck.h"), QStringLiteral("未检测")},
        {QStringLiteral("desktop/FileLocations.h"), QStringLiteral("失效链接.html")},
        {QStringLiteral("export/DeadLinkFile.cpp"), QStringLiteral("检测时间: ")},
        {QStringLiteral("app/WindowControls.cpp"), QStringLiteral("微软雅黑")},
        {QStringLiteral("app/WindowControls.cpp"), QStringLiteral("宋体")},
        {QStringLiteral("app/Tfrmdup.cpp"), QStringLiteral("宋体")},
        {QStringLiteral("app/QuorvaneApplication.cpp"), QStringLiteral("微软雅黑")},
        {QStringLiteral("app/QuorvaneApplication.cpp"), QStringLiteral("宋体")},
        {QStringLiteral("session/NearDuplicates.cpp"), QStringLiteral("协议")},
        {QStringLiteral("session/NearDuplicates.cpp"), QStringLiteral("www 前缀")},
        {QStringLiteral("session/NearDuplicates.cpp"), QStringLiteral("末尾斜杠")},
        {QStringLiteral("session/NearDuplicates.cpp"), QStringLiteral("默认端口")},
        {QStringLiteral("session/NearDuplicates.cpp"), QStringLiteral("主机名大小写")},
        {QStringLiteral("session/NearDuplicates.cpp"), QStringLiteral("空查询或片段")},
        {QStringLiteral("session/NearDuplicates.cpp"), QStringLiteral("index 页")},
        {QStringLiteral("session/NearDuplicates.cpp"), QStringLiteral("追踪参数")},
        {QStringLiteral("session/NearDuplicates.cpp"), QStringLiteral("仅")},
        {QStringLiteral("session/NearDuplicates.cpp"), QStringLiteral("仅 ")},
        {QStringLiteral("session/NearDuplicates.cpp"), QStringLiteral("不同")},
    };
    const QDir sourceDir(QStringLiteral(QV_SOURCE_DIR "/src"));
    QDirIterator it(sourceDir.path(),
                    {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.in")}, QDir::Files,
                    QDirIterator::Subdirectories);
    QStringList plain;
    int seen = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        // Relative and with forward slashes, so it can be compared with the keys above.
        const QString name = sourceDir.relativeFilePath(path);
        if (name == QLatin1String("bookmarks/HtmlEntityTable.cpp")) // generated
            continue;
        // Phrases looked for in web pages, never shown.
        if (name == QLatin1String("checker/PageJudgeWords.cpp"))
            continue;
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<ChineseLiteral> literals = chineseLiterals(QString::fromUtf8(file.readAll()));
        for (const ChineseLiteral& literal : literals) {
            // Counts every Chinese literal, translated and allowed ones too, so the minimum below
            // shows that the scan really read the sources.
            ++seen;
            if (!literal.translated && !allowed.contains(name, literal.text))
                plain << QStringLiteral("%1:%2: %3").arg(name).arg(literal.line).arg(literal.text);
        }
    }
    // A wrong folder or a scanner that finds nothing would otherwise leave the list empty and
    // pass.
    QVERIFY(seen > 100);
    // All offending texts are gathered first, so one failure lists every place at once.
    QVERIFY2(plain.isEmpty(), qPrintable(plain.join(QLatin1Char('\n'))));

    // The scanner itself: what counts as translated, and what does not.
    const QString sample = QStringLiteral(
        "// 注释\n/* 注释 \"引号\" */ a = tr(\"甲\" \"乙\"); b = QCoreApplication::translate(\"C\", "
        "\"丙\");\n"
        "c = QT_TR_NOOP(\"丁\"); d = QT_TRANSLATE_NOOP(\"C\", \"戊\"); e = QStringLiteral(\"己\");\n"
        "f = g(\"x\", \"庚\"); h = '\\\"'; i = \"辛\\\"壬\"; j = tr(R\"x(癸\"甲)x\");");
    const QList<ChineseLiteral> found = chineseLiterals(sample);
    QStringList described;
    for (const ChineseLiteral& literal : found)
        described << QStringLiteral("%1@%2%3")
                         .arg(literal.text)
                         .arg(literal.line)
                         .arg(literal.translated ? "+" : "-");
    QCOMPARE(described,
             QStringList({QStringLiteral("甲乙@2+"), QStringLiteral("丙@2+"), QStringLiteral("丁@3+"),
                          QStringLiteral("戊@3+"), QStringLiteral("己@3-"), QStringLiteral("庚@4-"),
                          QStringLiteral("辛\\\"壬@4-"), QStringLiteral("癸\"甲@4+")}));
}

void TestTranslation::layoutHolds_data()
{
    QTest::addColumn<bool>("english");
    QTest::newRow("Chinese") << false;
    QTest::newRow("English") << true;
}

void TestTranslation::layoutHolds()
{
    QFETCH(bool, english);
    useEnglish(english);
    AppFixture fx;
    TfrmMain window(fx.store.get());
    // Widths and positions are read only once the window is on screen, when its layout has been
    // carried out.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // A caption's text fits it, and it runs into no field or label beside it.
    const QList<QLabel*> labels = window.findChildren<QLabel*>();
    for (const QLabel* label : labels) {
        if (label->text().isEmpty() || !label->isVisibleTo(&window) || label == window.Panel1)
            continue;
        QVERIFY2(textWidth(label, label->text()) <= label->width(), qPrintable(describe(label)));
        // geometry() is relative to the parent, so only widgets with the same parent can be
        // compared.
        const QList<QWidget*> siblings =
            label->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (const QWidget* other : siblings) {
            // Only fields, lists and other labels count as obstacles; other kinds of widget may
            // lie around or behind a caption.
            if (other == label || !other->isVisibleTo(&window) ||
                !(qobject_cast<const QLineEdit*>(other) || qobject_cast<const QComboBox*>(other) ||
                  qobject_cast<const QLabel*>(other)))
                continue;
            // Touching is allowed: a caption at x 56 that is 50 wide covers 56 to 105, and a field
            // starting at 106 does not intersect it.
            QVERIFY2(!label->geometry().intersects(other->geometry()),
                     qPrintable(describe(label) + QStringLiteral(" runs into ") + other->objectName()));
        }
    }
    // Buttons and group titles: text and some padding within their width.
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
        // Buttons without text are passed over. A text 60 pixels wide needs a button of at least
        // 68.
        if (!button->text().isEmpty())
            QVERIFY2(textWidth(button, button->text()) + 8 <= button->width(), qPrintable(button->text()));
    }
    for (const QGroupBox* box : window.findChildren<QGroupBox*>())
        QVERIFY2(textWidth(box, box->title()) + 16 <= box->width(), qPrintable(box->title()));
    // Every entry is measured, not just the current one, since any of them can be chosen.
    for (int i = 0; i < window.cbb1->count(); ++i)
        QVERIFY2(textWidth(window.cbb1, window.cbb1->itemText(i)) + 24 <= window.cbb1->width(),
                 qPrintable(window.cbb1->itemText(i)));
    // The grid's headers within their columns, the button's running caption within the button.
    const QHeaderView* header = window.AdvStringGrid1->horizontalHeader();
    // Column 0 is left out of the comparison.
    for (int c = 1; c < window.linkGrid().columnCount(); ++c) {
        const QString text = window.linkGrid().headerData(c, Qt::Horizontal).toString();
        QVERIFY2(header->fontMetrics().horizontalAdvance(text) + 4 <= header->sectionSize(c),
                 qPrintable(text));
    }
    // The button does not carry this caption now, so the text is fetched through the translation,
    // in the language of the data row.
    QVERIFY(textWidth(window.btn2, CheckRun::tr("停止检测")) + 8 <= window.btn2->width());
    // The duplicate dialog's buttons.
    Tfrmdup dialog(&window);
    for (const QPushButton* button : {dialog.Button1, dialog.Button2})
        QVERIFY2(textWidth(button, button->text()) + 8 <= button->width(), qPrintable(button->text()));
}

// The fonts and the style are set up before any window is made, because the layout test compares
// text widths that depend on them. As the attribute for shared contexts concerns the application
// object, it comes before that.
int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QuorvaneApplication app(argc, argv);
    QuorvaneApplication::installFontSubstitutes();
    app.applyStyle();
    TestTranslation test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestTranslation.moc"
