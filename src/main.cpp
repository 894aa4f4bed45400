#include "app/ErrorBox.h"
#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "store/TDataModule1.h"


int main(int argc, char** argv)
{
    QuorvaneApplication app(argc, argv);
    QuorvaneApplication::installFontSubstitutes();
    app.installTranslations();
    app.applyStyle();

    // A store that cannot be opened is reported before the window; the window still opens and
    // each later statement fails with its own error.
    TDataModule1 store;
    try {
        store.open(TDataModule1::databasePath());
    } catch (const std::exception& e) {
        ErrorBox::show(QString::fromUtf8(e.what()));
    }

    TfrmMain frmMain(&store);
    frmMain.show();
    return app.exec();
}
