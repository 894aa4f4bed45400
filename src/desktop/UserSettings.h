#pragma once

#include <QRect>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <optional>

// What the user set in the window, kept between runs in the user's configuration folder
// (~/.config/quorvane/quorvane.conf): the proxy without its password (that one goes to the
// desktop's secret store, see SecretStore), the folders of the open and save dialogs, the files
// opened last and the window's place on the screen.
class UserSettings
{
public:
    // The settings file in the user's configuration folder.
    UserSettings();
    // A settings file of the caller's choosing (tests keep theirs in a temporary folder).
    explicit UserSettings(const QString& fileName);

    struct Proxy
    {
        int type = 0; // the index in the proxy type box: 0 HTTP, 1 SOCKS5
        QString host;
        QString port;
        QString user;
    };
    Proxy proxy() const;
    void setProxy(const Proxy& proxy);

    QString openFolder() const;
    void setOpenFolder(const QString& folder);
    QString saveFolder() const;
    void setSaveFolder(const QString& folder);

    // The bookmark files opened last, the most recent first, at most MaxRecentFiles.
    static constexpr int MaxRecentFiles = 10;
    QStringList recentFiles() const;
    void setRecentFiles(const QStringList& files);
    // files with file put first: an earlier place of the same file is dropped, and the oldest
    // beyond MaxRecentFiles.
    static QStringList withRecentFile(const QStringList& files, const QString& file);

    // The window's client area (without the frame the window system draws around it) as it is
    // when neither maximised nor minimised, and whether it was maximised.
    std::optional<QRect> windowGeometry() const;
    void setWindowGeometry(const QRect& geometry);
    bool windowMaximized() const;
    void setWindowMaximized(bool maximized);

    // Writes what was set to the file; false when it cannot be written.
    bool sync();
    QString fileName() const { return m_settings.fileName(); }

    static QString defaultFileName();

private:
    QSettings m_settings;
};
