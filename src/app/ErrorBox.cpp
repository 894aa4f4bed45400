/*
 * Shows modal error and information boxes, or hands their text to a recorder when one is set.
 * ErrorBox::show() first completes the sentence, then tries the recorder, then standard error, and
 * only then opens a box that blocks until it is closed. InfoBox has a recorder of its own and
 * shows its text unchanged.
 */
#include "ErrorBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include <cstdio>

namespace {
// The count pointer switches recording on; the text pointer may be null. Neither is owned, so both
// targets must live until setRecorder() replaces them.
QString* g_recordedText = nullptr;
int* g_recordedCount = nullptr;
QString* g_infoText = nullptr;
int* g_infoCount = nullptr;

void centreOnScreen(QMessageBox& box)
{
    // The box is not shown yet, so it needs its final size before the centre is computed. On a
    // 1920 by 1080 area a 400 by 200 box moves to (959 - 199, 539 - 99) = (760, 440).
    box.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        box.move(area.center() - box.rect().center());
    }
}
} // namespace

namespace ErrorBox {

QString text(const QString& message)
{
    if (!message.isEmpty() && message.back().unicode() > QLatin1Char('.').unicode())
        return message + QLatin1Char('.');
    return message;
}

void show(const QString& message)
{
    const QString shown = text(message);
    if (g_recordedCount) {
        if (g_recordedText)
            *g_recordedText = shown;
        ++*g_recordedCount;
        return;
    }
    // Runs without anyone at the screen (the start-up tests) report on standard error instead.
    if (qEnvironmentVariableIsSet("QUORVANE_ERRORS_TO_STDERR")) {
        fprintf(stderr, "%s\n", shown.toUtf8().constData());
        return;
    }
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(ApplicationTitle), shown, QMessageBox::Ok);
    centreOnScreen(box);
    box.exec();
}

void setRecorder(QString* lastText, int* count)
{
    g_recordedText = lastText;
    g_recordedCount = count;
}

} // namespace ErrorBox

namespace InfoBox {

void show(const QString& text)
{
    if (g_infoCount) {
        if (g_infoText)
            *g_infoText = text;
        ++*g_infoCount;
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(ErrorBox::ApplicationTitle), text, QMessageBox::Ok);
    centreOnScreen(box);
    box.exec();
}

void setRecorder(QString* lastText, int* count)
{
    g_infoText = lastText;
    g_infoCount = count;
}

} // namespace InfoBox
