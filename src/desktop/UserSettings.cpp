#include "UserSettings.h"

#include <QStandardPaths>

namespace {

const QString ProxyType = QStringLiteral("proxy/type");
const QString ProxyHost = QStringLiteral("proxy/host");
const QString ProxyPort = QStringLiteral("proxy/port");
const QString ProxyUser = QStringLiteral("proxy/user");
const QString OpenFolder = QStringLiteral("dialogs/openFolder");
const QString SaveFolder = QStringLiteral("dialogs/saveFolder");
const QString WindowPosition = QStringLiteral("window/position");

} // namespace

UserSettings::UserSettings() : UserSettings(defaultFileName()) {}

UserSettings::UserSettings(const QString& fileName) : m_settings(fileName, QSettings::IniFormat) {}

QString UserSettings::defaultFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/quorvane.conf");
}

UserSettings::Proxy UserSettings::proxy() const
{
    Proxy proxy;
    // Only the two types the box offers; anything else in a hand-edited file means HTTP.
    const int type = m_settings.value(ProxyType).toInt();
    proxy.type = type == 1 ? 1 : 0;
    proxy.host = m_settings.value(ProxyHost).toString();
    proxy.port = m_settings.value(ProxyPort).toString();
    proxy.user = m_settings.value(ProxyUser).toString();
    return proxy;
}

void UserSettings::setProxy(const Proxy& proxy)
{
    m_settings.setValue(ProxyType, proxy.type);
    m_settings.setValue(ProxyHost, proxy.host);
    m_settings.setValue(ProxyPort, proxy.port);
    m_settings.setValue(ProxyUser, proxy.user);
}

QString UserSettings::openFolder() const
{
    return m_settings.value(OpenFolder).toString();
}

void UserSettings::setOpenFolder(const QString& folder)
{
    m_settings.setValue(OpenFolder, folder);
}

QString UserSettings::saveFolder() const
{
    return m_settings.value(SaveFolder).toString();
}

void UserSettings::setSaveFolder(const QString& folder)
{
    m_settings.setValue(SaveFolder, folder);
}

std::optional<QPoint> UserSettings::windowPosition() const
{
    // A missing or hand-mangled entry leaves the window where it opens by default.
    const QVariant value = m_settings.value(WindowPosition);
    if (value.typeId() != QMetaType::QPoint)
        return std::nullopt;
    return value.toPoint();
}

void UserSettings::setWindowPosition(const QPoint& position)
{
    m_settings.setValue(WindowPosition, position);
}

bool UserSettings::sync()
{
    m_settings.sync();
    return m_settings.status() == QSettings::NoError;
}
