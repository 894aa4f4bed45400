// The window in its own Chinese and in English: which desktops get the translation, the English
// texts in place, and a layout that holds in both languages (no caption cut or run into the
// field it names).

#include "AppTestSupport.h"

#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "app/Tfrmdup.h"
#include "checker/CheckRun.h"
#include "platform/LinkGridModel.h"

#include <QComboBox>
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
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString context, source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation")) {
            const bool unfinished =
                xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
            const QString text = xml.readElementText();
            messages.insert({context, source}, unfinished ? QString() : text);
        }
    }
    return messages;
}

int textWidth(const QWidget* widget, const QString& text)
{
    return widget->fontMetrics().horizontalAdvance(text);
}

QString describe(const QWidget* w)
{
    return w->objectName() + QStringLiteral(" \"") +
           (qobject_cast<const QLabel*>(w) ? qobject_cast<const QLabel*>(w)->text() : QString()) +
           QStringLiteral("\"");
}

} // namespace

void TestTranslation::useEnglish(bool english)
{
    const QList<QTranslator*> installed = qApp->findChildren<QTranslator*>();
    for (QTranslator* translator : installed) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    auto* app = static_cast<QuorvaneApplication*>(qApp);
    const bool translated =
        app->installTranslations(english ? QLocale(QLocale::English, QLocale::UnitedStates)
                                         : QLocale(QLocale::Chinese, QLocale::China));
    QCOMPARE(translated, english);
}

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
    QCOMPARE(QuorvaneApplication::speaksEnglish(QLocale(locale)), english);
}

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
    for (QLabel* label : labels) {
        if (label->text() == text)
            found = label;
    }
    QVERIFY(found);
    QCOMPARE(found->pos(), place);
}

void TestTranslation::englishTexts()
{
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
    QCOMPARE(LinkGridModel::cellReadout(3, 0), QStringLiteral("Row: 0   Col: 4"));
    QVERIFY(window.fallbackPagePath().endsWith(QStringLiteral("index_en.html")));

    // Messages from the core speak English too.
    QuorvaneApplication::runHandler([&] { window.btn3Click(); });
    QCOMPARE(fx.infoText, QStringLiteral("No link is ticked"));
    window.Edit2->setText(QStringLiteral("127.0.0.1"));
    window.Edit3->setText(QStringLiteral("port"));
    QuorvaneApplication::runHandler([&] { window.btn2Click(); });
    QCOMPARE(fx.errorText, QStringLiteral("The proxy port “port” is not a whole number."));
}

// The texts in the sources as lupdate finds them today, each with an English translation in
// the repository's .ts: a text added without one fails here rather than showing Chinese to an
// English desktop.
void TestTranslation::everyTextIsTranslated()
{
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh.ts"));
    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QStringLiteral(QV_LUPDATE),
                  {QStringLiteral("-source-language"), QStringLiteral("zh_CN"),
                   QStringLiteral("-target-language"), QStringLiteral("en"), QStringLiteral("-locations"),
                   QStringLiteral("none"), QStringLiteral(QV_SOURCE_DIR "/src"), QStringLiteral("-ts"),
                   fresh});
    QVERIFY(lupdate.waitForFinished(120000));
    QVERIFY2(lupdate.exitCode() == 0, lupdate.readAll().constData());

    const auto kept = messagesOf(QStringLiteral(QV_SOURCE_DIR "/i18n/quorvane_en.ts"));
    const auto found = messagesOf(fresh);
    QVERIFY(found.size() > 50);
    for (auto it = found.constBegin(); it != found.constEnd(); ++it) {
        const QString what = it.key().first + QStringLiteral(": ") + it.key().second;
        QVERIFY2(kept.contains(it.key()), qPrintable(what + QStringLiteral(" is not in quorvane_en.ts")));
        QVERIFY2(!kept.value(it.key()).isEmpty(), qPrintable(what + QStringLiteral(" has no translation")));
    }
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
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // A caption's text fits it, and it runs into no field or label beside it.
    const QList<QLabel*> labels = window.findChildren<QLabel*>();
    for (const QLabel* label : labels) {
        if (label->text().isEmpty() || !label->isVisibleTo(&window) || label == window.Panel1)
            continue;
        QVERIFY2(textWidth(label, label->text()) <= label->width(), qPrintable(describe(label)));
        const QList<QWidget*> siblings =
            label->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (const QWidget* other : siblings) {
            if (other == label || !other->isVisibleTo(&window) ||
                !(qobject_cast<const QLineEdit*>(other) || qobject_cast<const QComboBox*>(other) ||
                  qobject_cast<const QLabel*>(other)))
                continue;
            QVERIFY2(!label->geometry().intersects(other->geometry()),
                     qPrintable(describe(label) + QStringLiteral(" runs into ") + other->objectName()));
        }
    }
    // Buttons and group titles: text and some padding within their width.
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
        if (!button->text().isEmpty())
            QVERIFY2(textWidth(button, button->text()) + 8 <= button->width(), qPrintable(button->text()));
    }
    for (const QGroupBox* box : window.findChildren<QGroupBox*>())
        QVERIFY2(textWidth(box, box->title()) + 16 <= box->width(), qPrintable(box->title()));
    for (int i = 0; i < window.cbb1->count(); ++i)
        QVERIFY2(textWidth(window.cbb1, window.cbb1->itemText(i)) + 24 <= window.cbb1->width(),
                 qPrintable(window.cbb1->itemText(i)));
    // The grid's headers within their columns, the button's running caption within the button.
    const QHeaderView* header = window.AdvStringGrid1->horizontalHeader();
    for (int c = 1; c < window.linkGrid().columnCount(); ++c) {
        const QString text = window.linkGrid().headerData(c, Qt::Horizontal).toString();
        QVERIFY2(header->fontMetrics().horizontalAdvance(text) + 4 <= header->sectionSize(c),
                 qPrintable(text));
    }
    QVERIFY(textWidth(window.btn2, CheckRun::tr("检测中...")) + 8 <= window.btn2->width());
    // The duplicate dialog's buttons.
    Tfrmdup dialog(&window);
    for (const QPushButton* button : {dialog.Button1, dialog.Button2})
        QVERIFY2(textWidth(button, button->text()) + 8 <= button->width(), qPrintable(button->text()));
}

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
