#include "app/MessageBox.h"
#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "checker/RowClient.h"
#include "store/SqliteQuery.h"
#include "store/TDataModule1.h"

#include <QGuiApplication>

#include <memory>

int main(int argc, char** argv)
{
    // libcurl's global set-up runs once, before any worker thread exists.
    initHttpClient();
    // The browser module's engine shares OpenGL contexts with the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QuorvaneApplication app(argc, argv);
    QuorvaneApplication::installFontSubstitutes();
    app.installTranslations();
    app.applyStyle();

    // Statements show the busy pointer while they run.
    SqliteQuery::setBusyHooks([] { QGuiApplication::setOverrideCursor(Qt::WaitCursor); },
                              [] { QGuiApplication::restoreOverrideCursor(); });

    // The store is opened, and what went wrong told, before the window exists.
    TDataModule1 store;
    QuorvaneApplication::openStore(store, TDataModule1::databasePath());

    // Creating the window loads the browser module; without it the program cannot start.
    std::unique_ptr<TfrmMain> frmMain;
    try {
        frmMain = std::make_unique<TfrmMain>(&store);
    } catch (const std::exception& e) {
        MessageBox::showError(QString::fromUtf8(e.what()));
        return 1;
    }
    frmMain->show();
    return app.exec();
}
