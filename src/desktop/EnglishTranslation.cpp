/*
 * Loads the compiled-in English texts into a translator parented to app, deleting it at once if
 * loading fails.
 */
#include "desktop/EnglishTranslation.h"

#include <QCoreApplication>
#include <QTranslator>

bool EnglishTranslation::install(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral(":/i18n/quorvane_en.qm"))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
