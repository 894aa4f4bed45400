#include "UserSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString ProxyType = QStringLiteral("proxy/type");
const QString ProxyHost = QStringLiteral("proxy/host");
const QString ProxyPort = QStringLiteral("proxy/port");
const QString ProxyUser = QStringLiteral("proxy/user");
const QString OpenFolder = QStringLiteral("dialogs/openFolder");
const QString SaveFolder = QStringLiteral("dialogs/saveFolder");
const QString RecentFiles = QStringLiteral("files/recent");
// The client area; "window/position", the frame's place that earlier versions kept, is no
// longer read.
const QString WindowGeometry = QStringLiteral("window/geometry");
const QString WindowMaximized = QStringLiteral("window/maximized");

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

QStringList UserSettings::recentFiles() const
{
    // A hand-edited file may hold empty entries, doubles or more than the menu shows.
    QStringList files;
    const QStringList kept = m_settings.value(RecentFiles).toStringList();
    for (auto it = kept.crbegin(); it != kept.crend(); ++it) {
        if (!it->isEmpty())
            files = withRecentFile(files, *it);
    }
    return files;
}

void UserSettings::setRecentFiles(const QStringList& files)
{
    m_settings.setValue(RecentFiles, files.mid(0, MaxRecentFiles));
}

QStringList UserSettings::withRecentFile(const QStringList& files, const QString& file)
{
    // The same file opened by another spelling of its path ("./a.html", a native separator) is
    // one entry.
    const QString path = QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(file)).absoluteFilePath());
    QStringList result{path};
    for (const QString& kept : files) {
        if (kept != path && result.size() < MaxRecentFiles)
            result.append(kept);
    }
    return result;
}

std::optional<QRect> UserSettings::windowGeometry() const
{
    // A missing or hand-mangled entry leaves the window where it opens by default.
    const QVariant value = m_settings.value(WindowGeometry);
    if (value.typeId() != QMetaType::QRect || !value.toRect().isValid())
        return std::nullopt;
    return value.toRect();
}

void UserSettings::setWindowGeometry(const QRect& geometry)
{
    m_settings.setValue(WindowGeometry, geometry);
    m_settings.remove(QStringLiteral("window/position"));
}

bool UserSettings::windowMaximized() const
{
    return m_settings.value(WindowMaximized).toString() == QLatin1String("true");
}

void UserSettings::setWindowMaximized(bool maximized)
{
    m_settings.setValue(WindowMaximized, maximized);
}

bool UserSettings::sync()
{
    m_settings.sync();
    return m_settings.status() == QSettings::NoError;
}
