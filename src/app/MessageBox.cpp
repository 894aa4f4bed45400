/*
 * Shows the program's modal message boxes, or, while an answer function is set, hands it their
 * kind and text and opens nothing. Every show and ask call tests that function first, so a run
 * without a person never reaches exec(), and the questions then return a preset answer. The
 * function and the presets are function-local statics shared by all callers; they stay as set
 * until set again, even after the answer function is taken away. Otherwise a box is built on the
 * stack, centred and run, and the clicked button gives the result.
 */
#include "MessageBox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <cstdio>

namespace {

// Returned by reference, so the same accessor serves reading and assigning. An empty std::function
// tests false, which means that boxes are shown.
MessageBox::Answer& autoAnswer()
{
    static MessageBox::Answer answer;
    return answer;
}

bool& questionAnswer()
{
    static bool yes = false;
    return yes;
}

bool& removalAnswer()
{
    static bool remove = true;
    return remove;
}

bool& removalOptionAnswer()
{
    static bool chosen = false;
    return chosen;
}

QString& lastRemovalOption()
{
    static QString option;
    return option;
}

MessageBox::SaveChoice& saveAnswer()
{
    static MessageBox::SaveChoice choice = MessageBox::Discard;
    return choice;
}

// The size has to be settled before the move, as the offset is half of it. With an available area
// of 1920x1040 at 0,0 the centre is (959, 519); a 400x200 box has its own centre at (199, 99), so
// its corner goes to (760, 420).
void centre(QMessageBox& box)
{
    box.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        box.move(area.center() - box.rect().center());
    }
}

void showBox(QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, QString::fromUtf8(MessageBox::ApplicationTitle), text, QMessageBox::Ok);
    centre(box);
    box.exec();
}

} // namespace

QString MessageBox::errorText(const QString& message)
{
    // "Disk full" ends in "l" (108, above 46 for the full stop) and gains one; "Stop!" ends in 33
    // and stays. The empty test must come first, since back() needs a character.
    if (!message.isEmpty() && message.back().unicode() > QLatin1Char('.').unicode())
        return message + QLatin1Char('.');
    return message;
}

void MessageBox::showError(const QString& message)
{
    const QString shown = errorText(message);
    if (autoAnswer()) {
        autoAnswer()(Error, shown);
        return;
    }
    // Runs without anyone at the screen (the start-up tests) report on standard error instead.
    if (qEnvironmentVariableIsSet("QUORVANE_ERRORS_TO_STDERR")) {
        std::fprintf(stderr, "%s\n", shown.toUtf8().constData());
        return;
    }
    showBox(QMessageBox::Critical, shown);
}

void MessageBox::showInformation(const QString& text)
{
    if (autoAnswer()) {
        autoAnswer()(Information, text);
        return;
    }
    showBox(QMessageBox::NoIcon, text);
}

void MessageBox::showWarning(const QString& text)
{
    if (autoAnswer()) {
        autoAnswer()(Warning, text);
        return;
    }
    showBox(QMessageBox::Warning, text);
}

bool MessageBox::askQuestion(const QString& text, const QString& yes, const QString& no)
{
    if (autoAnswer()) {
        autoAnswer()(Question, text);
        // Read after the function has run, so the function can still pick the answer from the text
        // it was handed.
        return questionAnswer();
    }
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(ApplicationTitle), text);
    QPushButton* yesButton = box.addButton(yes, QMessageBox::YesRole);
    QPushButton* noButton = box.addButton(no, QMessageBox::NoRole);
    box.setDefaultButton(noButton);
    box.setEscapeButton(noButton);
    centre(box);
    box.exec();
    return box.clickedButton() == yesButton;
}

void MessageBox::setQuestionAnswer(bool yes)
{
    questionAnswer() = yes;
}

MessageBox::SaveChoice MessageBox::askToSave(const QString& text)
{
    if (autoAnswer()) {
        autoAnswer()(SaveQuestion, text);
        return saveAnswer();
    }
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(ApplicationTitle), text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box.button(QMessageBox::Save)->setText(QCoreApplication::translate("MessageBox", "保存"));
    box.button(QMessageBox::Discard)->setText(QCoreApplication::translate("MessageBox", "不保存"));
    box.button(QMessageBox::Cancel)->setText(QCoreApplication::translate("MessageBox", "取消"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    centre(box);
    // exec() returns the standard button pressed; Esc counts as Cancel through the escape button
    // and lands in the default branch.
    switch (box.exec()) {
    case QMessageBox::Save:
        return Save;
    case QMessageBox::Discard:
        return Discard;
    default:
        return Cancel;
    }
}

bool MessageBox::askToRemove(const QString& text, const QString& option, bool* chosen)
{
    // Cleared up front, so the caller gets false when no option is offered.
    if (chosen)
        *chosen = false;
    if (autoAnswer()) {
        // Recorded before the function runs, so that it can already read removalOption(). An empty
        // option overwrites the one before.
        lastRemovalOption() = option;
        autoAnswer()(RemovalQuestion, text);
        if (chosen && !option.isEmpty())
            *chosen = removalAnswer() && removalOptionAnswer();
        return removalAnswer();
    }
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(ApplicationTitle), text);
    QPushButton* remove =
        box.addButton(QCoreApplication::translate("MessageBox", "删除"), QMessageBox::AcceptRole);
    QPushButton* cancel =
        box.addButton(QCoreApplication::translate("MessageBox", "取消"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    if (!option.isEmpty())
        box.setCheckBox(new QCheckBox(option, &box));
    centre(box);
    box.exec();
    // Ticking the option and then cancelling gives false for both results, as the tick counts only
    // together with the removal.
    const bool removing = box.clickedButton() == remove;
    if (chosen && box.checkBox())
        *chosen = removing && box.checkBox()->isChecked();
    return removing;
}

void MessageBox::setRemovalAnswer(bool remove)
{
    removalAnswer() = remove;
}

void MessageBox::setRemovalOptionAnswer(bool chosen)
{
    removalOptionAnswer() = chosen;
}

QString MessageBox::removalOption()
{
    return lastRemovalOption();
}

void MessageBox::setSaveAnswer(SaveChoice choice)
{
    saveAnswer() = choice;
}

// The function is kept until the next call here, so whatever it captures by reference must live
// that long.
void MessageBox::setAutoAnswer(Answer answer)
{
    autoAnswer() = std::move(answer);
}
