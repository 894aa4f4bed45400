#pragma once

#include <QString>

class QWidget;

// The application-wide error box: every error that ends a handler is shown here, once.
namespace ErrorBox {

inline const char* const ApplicationTitle = "Quorvane V2.2";

// Appends a "." to a non-empty message whose last character sorts after "." (a letter or a
// digit, say), so that sentences end with a full stop without doubling "!" or ")".
QString text(const QString& message);

// Shows the box: title "Quorvane V2.2", error icon, a single OK button, centred on the screen.
void show(const QString& message);

// Tests answer the box instead of a person: while set, show() records the text and returns.
void setRecorder(QString* lastText, int* count);

} // namespace ErrorBox

// The plain confirmation box: OK only, no icon, centred on the screen.
namespace InfoBox {
void show(const QString& text);
void setRecorder(QString* lastText, int* count);
} // namespace InfoBox
