// Unsaved work is asked about before the window closes or another file replaces it: the
// question, each answer to it, and the box itself as a person sees it.

#include "SafetyFixture.h"

#include "app/FileDialog.h"
#include "app/QuorvaneApplication.h"
#include "app/TfrmMain.h"
#include "app/Tfrmdup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

// Brings a window into a state with or without unsaved changes, then closes it or opens another
// file, and checks whether the save question appears and what each answer leads to. The table of
// one data method feeds the first test, which checks titles, grid rows and files on disk. The
// second test shows the real question box and works it with clicks and keys. The prepared answers
// for message boxes, file dialogs and the duplicates form are set through static functions, so
// they must be in place before the action that needs them.
class TestDataSafetyUnsaved : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unsavedWorkIsAskedAbout_data();
    void unsavedWorkIsAskedAbout();
    void saveQuestionBox_data();
    void saveQuestionBox();
};

void TestDataSafetyUnsaved::unsavedWorkIsAskedAbout_data()
{
    QTest::addColumn<QString>("work");   // what was done before: removal, duplicates, saved, nothing
    QTest::addColumn<QString>("action"); // close, drop, open, handed (by a later start)
    QTest::addColumn<int>("answer");     // MessageBox::SaveChoice
    // Takes effect only when the question appears, since its handler passes the file name on to
    // the save dialog.
    QTest::addColumn<bool>("saveDialogConfirmed");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("goesOn"); // the window closes, or the other file is opened
    QTest::addColumn<bool>("saved");

    const int save = MessageBox::Save, discard = MessageBox::Discard, cancel = MessageBox::Cancel;
    QTest::newRow("close, cancel: the window stays") << "removal"
                                                     << "close" << cancel << true << true << false << false;
    QTest::newRow("close, don't save") << "removal"
                                       << "close" << discard << true << true << true << false;
    QTest::newRow("close, save") << "removal"
                                 << "close" << save << true << true << true << true;
    // Choosing to save and then cancelling the save dialog counts as a cancel: nothing is written
    // and the window must stay open.
    QTest::newRow("close, save, the dialog cancelled: the window stays")
        << "removal"
        << "close" << save << false << true << false << false;
    QTest::newRow("close after deleting duplicates, cancel")
        << "duplicates"
        << "close" << cancel << true << true << false << false;
    // Rows that expect no question still carry the answer cancel, so a question asked by mistake
    // would also stop the action and show up twice in the checks.
    QTest::newRow("close after save as: no question") << "saved"
                                                      << "close" << cancel << true << false << true << false;
    QTest::newRow("close without changes: no question")
        << "nothing"
        << "close" << cancel << true << false << true << false;
    QTest::newRow("drop, cancel: nothing opened") << "removal"
                                                  << "drop" << cancel << true << true << false << false;
    QTest::newRow("drop, don't save") << "removal"
                                      << "drop" << discard << true << true << true << false;
    QTest::newRow("drop, save") << "removal"
                                << "drop" << save << true << true << true << true;
    QTest::newRow("open button, cancel") << "removal"
                                         << "open" << cancel << true << true << false << false;
    QTest::newRow("open button, save") << "removal"
                                       << "open" << save << true << true << true << true;
    QTest::newRow("open button, save, the dialog cancelled")
        << "removal"
        << "open" << save << false << true << false << false;
    QTest::newRow("handed over by a later start, cancel")
        << "removal"
        << "handed" << cancel << true << true << false << false;
    QTest::newRow("handed over by a later start, don't save")
        << "removal"
        << "handed" << discard << true << true << true << false;
    QTest::newRow("handed over without changes: no question")
        << "nothing"
        << "handed" << cancel << true << false << true << false;
}

void TestDataSafetyUnsaved::unsavedWorkIsAskedAbout()
{
    QFETCH(QString, work);
    QFETCH(QString, action);
    QFETCH(int, answer);
    QFETCH(bool, saveDialogConfirmed);
    QFETCH(bool, asked);
    QFETCH(bool, goesOn);
    QFETCH(bool, saved);

    SafetyFixture fx(false);
    const QString title = QStringLiteral("Quorvane V2.2");
    QCOMPARE(fx.window->windowTitle(), title);
    // The name of the file the session starts from, which the titles and the question are compared
    // with.
    QString opened = QStringLiteral("base.html");
    if (work == QLatin1String("duplicates")) {
        opened = QStringLiteral("dups.html");
        Tfrmdup::setAutoAnswer([](Tfrmdup&) { return int(QDialog::Accepted); });
        QByteArray twice = bookmarkFile();
        // Gives two of the four links the same address, so that accepting the duplicates form
        // leaves three: with the heading row, 1 + 3.
        twice.replace("news.example", "mail.example");
        fx.import(fx.write(opened, twice));
        // The answer is static and would otherwise go on deleting duplicates in later imports.
        Tfrmdup::setAutoAnswer([](Tfrmdup&) { return int(QDialog::Rejected); });
        QCOMPARE(fx.window->linkGrid().gridRowCount(), 1 + 3);
    } else {
        fx.startSession(); // Wiki ticked
        QCOMPARE(fx.window->windowTitle(), QStringLiteral("base.html \u2014 ") + title);
        if (work != QLatin1String("nothing"))
            QuorvaneApplication::runHandler([&] { fx.window->btn3Click(); });
        // The removal has already made the session unsaved; saving it here must clear that again.
        // The file name differs from the later target, so that target's absence still proves that
        // no second save took place.
        if (work == QLatin1String("saved")) {
            FileDialog::setNextFileName(fx.dir.filePath(QStringLiteral("first-save.html")));
            QuorvaneApplication::runHandler([&] { fx.window->btn4Click(); });
        }
    }
    QCOMPARE(fx.errorCount, 0);
    // The star in the title and the question go together in each row, for example "base.html* —
    // Quorvane V2.2" after a removal.
    const bool modified = asked;
    QCOMPARE(fx.window->windowTitle(),
             opened + (modified ? QStringLiteral("*") : QString()) + QStringLiteral(" \u2014 ") + title);
    // Kept to prove that a refused action leaves the session as it was.
    const QString edit1 = fx.window->Edit1->text();
    const int rows = fx.window->linkGrid().gridRowCount();

    // The question, answered as in the row; 保存 goes on to the save dialog.
    const QString target = fx.dir.filePath(QStringLiteral("saved.html"));
    QStringList questions;
    // This handler counts errors itself, so that the check after the action still sees them. The
    // name for the save dialog is set only once the question is put, because the open button's own
    // dialog needs a different name first.
    MessageBox::setAutoAnswer([&](MessageBox::Kind kind, const QString& text) {
        if (kind == MessageBox::SaveQuestion) {
            questions << text;
            FileDialog::setNextFileName(saveDialogConfirmed ? target : QString());
        } else if (kind == MessageBox::Error) {
            fx.errorText = text;
            ++fx.errorCount;
        }
    });
    MessageBox::setSaveAnswer(MessageBox::SaveChoice(answer));
    // Runs even when a check fails and returns early, and before fx is destroyed, so the window is
    // torn down with an answer that doesn't hold it open.
    const auto answerReset = qScopeGuard([] { MessageBox::setSaveAnswer(MessageBox::Discard); });

    // Holds seven links, so the grid must end with 1 + 4 + 3 = 8 rows whether three or four links
    // were there before: the import replaces the rows and doesn't add to them.
    const QString next = fx.write(QStringLiteral("next.html"), bookmarkFile(3));
    bool closed = false;
    if (action == QLatin1String("close")) {
        // QWidget::close() returns false when the window refuses to close.
        closed = fx.window->close();
    } else if (action == QLatin1String("drop")) {
        fx.import(next);
    } else if (action == QLatin1String("open")) {
        // The open file must be picked before the question is asked; the other way round, the
        // question's handler would interfere with this name and the row that saves would fail.
        FileDialog::setNextFileName(next);
        QuorvaneApplication::runHandler([&] { fx.window->btn1Click(); });
    } else {
        fx.window->openHandedFile(next);
    }
    QCOMPARE(fx.errorCount, 0);
    // Also catches a question that is asked twice for one action.
    QCOMPARE(questions.size(), asked ? 1 : 0);
    if (asked) {
        QVERIFY2(questions.constFirst().contains(QStringLiteral("“%1”").arg(opened)),
                 qPrintable(questions.constFirst()));
        QVERIFY2(questions.constFirst().contains(QStringLiteral("还没有保存")),
                 qPrintable(questions.constFirst()));
    }

    QCOMPARE(QFileInfo::exists(target), saved);
    if (saved) {
        // The saved file must show the session after the removal: Mail is still there and Wiki is
        // gone.
        const QByteArray file = readAll(target);
        QVERIFY(file.contains("http://mail.example/"));
        QVERIFY(!file.contains("http://wiki.example/"));
    }
    if (action == QLatin1String("close")) {
        QCOMPARE(closed, goesOn);
    } else if (goesOn) {
        // The other file is open, with nothing unsaved.
        QCOMPARE(fx.window->linkGrid().gridRowCount(), 1 + 4 + 3);
        QCOMPARE(fx.window->windowTitle(), QStringLiteral("next.html \u2014 ") + title);
    } else {
        QCOMPARE(fx.window->Edit1->text(), edit1);
        QCOMPARE(fx.window->linkGrid().gridRowCount(), rows);
    }
    // A refused action keeps the star. After a save the star goes, but the title still names the
    // file that was opened, not saved.html.
    if (!goesOn)
        QCOMPARE(fx.window->windowTitle(), opened + QStringLiteral("* \u2014 ") + title);
    else if (action == QLatin1String("close") && saved)
        QCOMPARE(fx.window->windowTitle(), opened + QStringLiteral(" \u2014 ") + title);
    QVERIFY(!fx.window->isBusy());
}

void TestDataSafetyUnsaved::saveQuestionBox_data()
{
    QTest::addColumn<QString>("press"); // a button's caption, or "Esc"
    QTest::addColumn<int>("choice");
    QTest::newRow("保存") << "保存" << int(MessageBox::Save);
    QTest::newRow("不保存") << "不保存" << int(MessageBox::Discard);
    QTest::newRow("取消") << "取消" << int(MessageBox::Cancel);
    QTest::newRow("Esc cancels") << "Esc" << int(MessageBox::Cancel);
}

void TestDataSafetyUnsaved::saveQuestionBox()
{
    QFETCH(QString, press);
    QFETCH(int, choice);
    // The box itself, as a person sees it: its title, its three buttons, 保存 the default.
    MessageBox::setAutoAnswer({});
    QStringList captions;
    QString title;
    QString defaultCaption;
    // askToSave blocks until the box is answered, so the presses are queued first and run inside
    // the box's own event loop. The wait covers the case where the timer fires before the box is
    // active.
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Everything is read before the press, which ends the box.
        title = box->windowTitle();
        for (QAbstractButton* button : box->buttons())
            captions << button->text();
        defaultCaption = box->defaultButton() ? box->defaultButton()->text() : QString();
        if (press == QLatin1String("Esc")) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        // Compares whole captions, because 不保存 contains 保存.
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == press)
                button->click();
        }
    });
    const MessageBox::SaveChoice answer = MessageBox::askToSave(QStringLiteral("unsaved"));
    QCOMPARE(int(answer), choice);
    QCOMPARE(title, QStringLiteral("Quorvane V2.2"));
    // Button order depends on the platform's style, so the captions are sorted by character code
    // before they are compared.
    captions.sort();
    QCOMPARE(captions,
             (QStringList{QStringLiteral("不保存"), QStringLiteral("保存"), QStringLiteral("取消")}));
    QCOMPARE(defaultCaption, QStringLiteral("保存"));
}

int main(int argc, char** argv)
{
    // Qt needs this attribute set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QuorvaneApplication app(argc, argv);
    TestDataSafetyUnsaved test;
    // Returns nonzero when a test fails, which becomes the exit code.
    return QTest::qExec(&test, argc, argv);
}

#include "TestDataSafetyUnsaved.moc"
