#include "WindowSettings.h"

#include "TfrmMain.h"
#include "desktop/FileLocations.h"
#include "desktop/SecretStore.h"
#include "desktop/UserSettings.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

WindowSettings::WindowSettings(TfrmMain& window, UserSettings& settings)
    : m_window(window), m_settings(settings)
{
}

void WindowSettings::restoreFields()
{
    const UserSettings::Proxy proxy = m_settings.proxy();
    m_window.cbb1->setCurrentIndex(proxy.type);
    m_window.Edit2->setText(proxy.host);
    m_window.Edit3->setText(proxy.port);
    m_window.Edit5->setText(proxy.user);
    if (!proxy.host.isEmpty()) {
        const std::optional<QString> password =
            SecretStore::proxyPassword({proxy.host, proxy.port, proxy.user});
        m_window.Edit4->setText(password.value_or(QString()));
    }
}

std::optional<WindowSettings::Place> WindowSettings::restoredPlace() const
{
    const std::optional<QRect> kept = m_settings.windowGeometry();
    if (!kept)
        return std::nullopt;
    // The top of the window, where the title bar is, must be within reach on a screen that is
    // still there.
    const QPoint grip = kept->topLeft() + QPoint(40, 10);
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        const QRect area = screen->availableGeometry();
        if (!area.contains(grip))
            continue;
        QRect geometry = *kept;
        geometry.setSize(geometry.size().boundedTo(area.size()).expandedTo(m_window.minimumSize()));
        return Place{geometry, m_settings.windowMaximized()};
    }
    return std::nullopt;
}

bool WindowSettings::save()
{
    UserSettings::Proxy proxy;
    // A typed type that names no item means SOCKS5, as the check run reads it.
    proxy.type = m_window.proxyFields().typeIndex == 0 ? 0 : 1;
    proxy.host = m_window.Edit2->text();
    proxy.port = m_window.Edit3->text();
    proxy.user = m_window.Edit5->text();
    m_settings.setProxy(proxy);
    if (!proxy.host.isEmpty()) {
        const SecretStore::ProxyKey key{proxy.host, proxy.port, proxy.user};
        const QString password = m_window.Edit4->text();
        if (password.isEmpty())
            SecretStore::clearProxyPassword(key);
        else
            SecretStore::storeProxyPassword(key, password);
    }
    // The client area, the one place that is set as it is read back: the frame's place (pos())
    // differs from it by the title bar, which the window system adds only once the window is
    // shown.
    m_settings.setWindowGeometry(m_window.normalGeometry());
    m_settings.setWindowMaximized(m_window.isMaximized());
    return m_settings.sync();
}

QString WindowSettings::openFolder() const
{
    const QString folder = m_settings.openFolder();
    return QFileInfo(folder).isDir() ? folder : QString();
}

void WindowSettings::rememberOpened(const QString& file)
{
    m_settings.setOpenFolder(QFileInfo(QDir::fromNativeSeparators(file)).absolutePath());
    m_settings.sync();
}

QString WindowSettings::proposedSavePath(const QString& openedFile) const
{
    return FileLocations::proposedSavePath(openedFile, m_settings.saveFolder());
}

void WindowSettings::rememberSaved(const QString& file)
{
    m_settings.setSaveFolder(QFileInfo(QDir::fromNativeSeparators(file)).absolutePath());
    m_settings.sync();
}
