// The window's open dialog: the browsers' stores among its filters, and the profiles found
// beside its files.

#include "app/FileDialog.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Missing folders are made first, so a profile path several levels deep can be given in one go.
// The file is closed when this returns, so its bytes are there for the dialog to find. A failed
// check leaves only this function; the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestOpenDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void profileOpens_data();
    void profileOpens();
    void noProfileNoList();
};

// row is the place in the profile list, where Firefox is 0 and Chrome 1; profileOpens() checks
// that order through the labels.
void TestOpenDialog::profileOpens_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("doubleClick"); // else chosen in the list, then Open
    QTest::addColumn<QString>("store");    // under home
    QTest::addColumn<bool>("several");     // the dialog that takes several files, as the window's

    QTest::newRow("double click on Chrome")
        << 1 << true << ".config/google-chrome/Default/Bookmarks" << false;
    QTest::newRow("Firefox chosen, then Open")
        << 0 << false << ".mozilla/firefox/ab12.default/places.sqlite" << false;
    QTest::newRow("several: double click on Firefox")
        << 0 << true << ".mozilla/firefox/ab12.default/places.sqlite" << true;
    QTest::newRow("several: Chrome chosen, then Open")
        << 1 << false << ".config/google-chrome/Default/Bookmarks" << true;
}

void TestOpenDialog::profileOpens()
{
    QFETCH(int, row);
    QFETCH(bool, doubleClick);
    QFETCH(QString, store);
    QFETCH(bool, several);

    QTemporaryDir home;
    writeFile(home.filePath(QStringLiteral(".mozilla/firefox/ab12.default/places.sqlite")),
              "SQLite format 3");
    writeFile(home.filePath(QStringLiteral(".config/google-chrome/Default/Bookmarks")), "{\"roots\": {}}");
    // Set before the dialog is made, so that its profiles come from the temporary folder and not
    // from the account running the test.
    qputenv("HOME", QFile::encodeName(home.path()));

    QStringList labels, filters;
    // Opening the dialog blocks until it closes, so these steps are queued first and run inside
    // its event loop. The locals they capture by reference are still alive then.
    QTimer::singleShot(0, this, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("browserProfiles"));
        auto* files = dialog->findChild<QFileDialog*>();
        QVERIFY(list && files);
        // Shown inside the dialog, not as a window of its own.
        QVERIFY(files->isVisible() && !files->isWindow());
        for (int i = 0; i < list->count(); ++i)
            labels << list->item(i)->text();
        filters = files->nameFilters();
        QListWidgetItem* item = list->item(row);
        if (doubleClick) {
            // visualItemRect() is in viewport coordinates, so the mouse events go to the viewport
            // rather than to the list.
            const QPoint at = list->visualItemRect(item).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        } else {
            list->setCurrentItem(item);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(files, "accept");
        }
        // A failed step above must not leave the dialog open.
        if (dialog->isVisible())
            static_cast<QDialog*>(dialog)->reject();
    });
    // The single-file call is wrapped in a list, so its size is 1 even for an empty answer; the
    // path comparison at the end catches that case.
    const QStringList chosenFiles =
        several ? FileDialog::openFileNames(nullptr) : QStringList{FileDialog::openFileName(nullptr)};
    QCOMPARE(chosenFiles.size(), 1);
    const QString chosen = chosenFiles.constFirst();

    QCOMPARE(labels, QStringList({QStringLiteral("Firefox — ab12.default"),
                                  QStringLiteral("Google Chrome — Default")}));
    QVERIFY(filters.contains(QStringLiteral("Firefox (places.sqlite)")));
    QVERIFY(filters.contains(QStringLiteral("Chrome, Chromium, Edge, Brave, Vivaldi, Opera (Bookmarks)")));
    QCOMPARE(QDir::cleanPath(chosen), QDir::cleanPath(home.filePath(store)));
}

void TestOpenDialog::noProfileNoList()
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QWidget parent;
    QListWidget* list = FileDialog::newProfileList(&parent);
    QCOMPARE(list->count(), 0);
    // The parent is never shown, so isVisible() would be false for any child; isHidden() tells
    // that the list itself was hidden.
    QVERIFY(list->isHidden());
}

QTEST_MAIN(TestOpenDialog)
#include "TestOpenDialog.moc"
