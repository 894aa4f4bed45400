#include "QuorvaneApplication.h"

#include "MessageBox.h"

#include "store/TDataModule1.h"

#include <QFile>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <exception>

static void initResources()
{
    Q_INIT_RESOURCE(app);
}

QuorvaneApplication::QuorvaneApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QString::fromUtf8(MessageBox::ApplicationTitle));
    setApplicationDisplayName(QString());
    initResources();
}

bool QuorvaneApplication::notify(QObject* receiver, QEvent* event)
{
    bool result = false;
    runHandler([&] { result = QApplication::notify(receiver, event); });
    return result;
}

void QuorvaneApplication::runHandler(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        MessageBox::showError(QString::fromUtf8(e.what()));
    } catch (...) {
        MessageBox::showError(QStringLiteral("Unknown error"));
    }
}

void QuorvaneApplication::openStore(TDataModule1& store, const QString& path)
{
    try {
        const QString notice = store.openRepairing(path);
        if (!notice.isEmpty())
            MessageBox::showError(notice);
    } catch (const std::exception& e) {
        MessageBox::showError(QString::fromUtf8(e.what()));
    }
}

void QuorvaneApplication::installFontSubstitutes()
{
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans CJK SC")});
    QFont::insertSubstitutions(QStringLiteral("微软雅黑"),
                               {QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"),
                                QStringLiteral("WenQuanYi Micro Hei"),
                                QStringLiteral("Droid Sans Fallback")});
    QFont::insertSubstitutions(QStringLiteral("宋体"),
                               {QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                                QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Sans CJK SC")});
}

void QuorvaneApplication::installTranslations()
{
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* qt = new QTranslator(this);
    if (qt->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                 dir))
        installTranslator(qt);
    else
        delete qt;
}

bool QuorvaneApplication::applyStyle()
{
    QFile file(QStringLiteral(":/quorvane/onyxblue.qss"));
    if (!file.open(QIODevice::ReadOnly)) {
        MessageBox::showError(QStringLiteral("Cannot load the visual style \"Onyx Blue\": ") +
                              file.errorString());
        return false;
    }
    setStyle(QStringLiteral("Fusion"));
    setStyleSheet(QString::fromUtf8(file.readAll()));
    return true;
}
