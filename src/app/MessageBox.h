#pragma once

#include <QString>

#include <functional>

// The program's message boxes, centred on the screen: the application-wide error box, where
// every error that ends a handler is shown once, the plain confirmation at the end of a save or a
// removal, warnings, and the questions.
class MessageBox
{
public:
    enum Kind
    {
        Error,
        Information,
        Warning,
        Question,
        SaveQuestion,
        RemovalQuestion
    };

    static constexpr const char* ApplicationTitle = "Quorvane V2.2";

    // Appends a "." to a non-empty message whose last character sorts after "." (a letter or a
    // digit, say), so that sentences end with a full stop without doubling "!" or ")".
    static QString errorText(const QString& message);

    // Title "Quorvane V2.2", error icon, the message as errorText() gives it.
    static void showError(const QString& message);
    // Title "Quorvane V2.2", no icon.
    static void showInformation(const QString& text);
    // Title "Quorvane V2.2", warning icon, OK.
    static void showWarning(const QString& text);
    // Title "Quorvane V2.2", question icon, the buttons yes and no (no is the default); true for
    // yes. While an answer is set, the box hands it Question and the text and returns the
    // answer set with setQuestionAnswer() (no unless set).
    static bool askQuestion(const QString& text, const QString& yes, const QString& no);
    static void setQuestionAnswer(bool yes);

    // The question of a desktop editor before unsaved work would be lost: title "Quorvane
    // V2.2", warning icon, the buttons 保存 (the default), 不保存 and 取消 (also Esc and the
    // box's close button). While an answer is set, the box hands it SaveQuestion and the text
    // and returns the answer set with setSaveAnswer() (Discard unless set).
    enum SaveChoice
    {
        Save,
        Discard,
        Cancel
    };
    static SaveChoice askToSave(const QString& text);
    static void setSaveAnswer(SaveChoice choice);

    // Before links are removed: title "Quorvane V2.2", question icon, the buttons 删除 and 取消
    // (the default, also Esc); true for 删除. While an answer is set, the box hands it
    // RemovalQuestion and the text and returns the answer set with setRemovalAnswer() (删除
    // unless set, so that a removal asked for goes ahead).
    // With an option, the box also holds a check box with that text, unticked; chosen says
    // whether it was ticked (false when the answer is 取消). While an answer is set, the option
    // is recorded for removalOption() and chosen is the one set with setRemovalOptionAnswer()
    // (not chosen unless set).
    static bool askToRemove(const QString& text, const QString& option = {}, bool* chosen = nullptr);
    static void setRemovalAnswer(bool remove);
    static void setRemovalOptionAnswer(bool chosen);
    // The option of the last removal question; empty when it offered none.
    static QString removalOption();

    // Tests and benchmarks answer the boxes instead of a person: while an answer is set, every box
    // hands its kind and its text to it and shows nothing. Empty: boxes are shown again.
    using Answer = std::function<void(Kind kind, const QString& text)>;
    static void setAutoAnswer(Answer answer);
};
