#include "MessageBox.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include <cstdio>

namespace {

MessageBox::Answer& autoAnswer()
{
    static MessageBox::Answer answer;
    return answer;
}

void showBox(QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, QString::fromUtf8(MessageBox::ApplicationTitle), text, QMessageBox::Ok);
    box.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        box.move(area.center() - box.rect().center());
    }
    box.exec();
}

} // namespace

QString MessageBox::errorText(const QString& message)
{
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

void MessageBox::setAutoAnswer(Answer answer)
{
    autoAnswer() = std::move(answer);
}
