#pragma once

#include <QRect>
#include <QString>

#include <optional>

class TfrmMain;
class UserSettings;

// Ties the main window to what is kept between runs: the proxy fields (the password through
// the desktop's secret store, never the settings file), the folders of the file dialogs and
// the window's place on the screen.
class WindowSettings
{
public:
    WindowSettings(TfrmMain& window, UserSettings& settings);

    // Fills the proxy fields from the last run; the password when the secret store has one.
    void restoreFields();
    struct Place
    {
        QRect geometry; // the client area, within the screen it is on
        bool maximized = false;
    };
    // Where the window goes when it is first shown: the last run's place and size while the
    // place is still on a screen (the size cut to that screen); no value means centred.
    std::optional<Place> restoredPlace() const;
    // Keeps the proxy fields and the window's place and size; false when the settings file
    // could not be written.
    bool save();

    // The folder the open dialog starts in; empty when none was kept or it is gone.
    QString openFolder() const;
    void rememberOpened(const QString& file);
    // The file save as proposes for the opened file.
    QString proposedSavePath(const QString& openedFile) const;
    void rememberSaved(const QString& file);

private:
    TfrmMain& m_window;
    UserSettings& m_settings;
};
