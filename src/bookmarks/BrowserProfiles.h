#pragma once

#include <QList>
#include <QString>

// A browser profile whose bookmarks can be read: its browser ("Firefox", "Google Chrome (Flatpak)"),
// its name ("default-release", "Person 1") and its store (a places.sqlite or a Bookmarks file).
struct BrowserProfile
{
    QString browser;
    QString profile;
    QString path;

    // "Google Chrome — Default"
    QString label() const { return browser + QStringLiteral(" — ") + profile; }
    bool operator==(const BrowserProfile& other) const
    {
        return browser == other.browser && profile == other.profile && path == other.path;
    }
};

// The profiles found in the usual places under home (the user's home folder by default): those
// of Firefox, Chrome, Chromium, Edge, Brave, Vivaldi and Opera, installed as packages, as snaps or
// as flatpaks. Firefox profiles take their names from profiles.ini, Chromium-family ones from the
// browser's Local State; a profile without one is named by its folder. In a fixed order: by
// browser, then as the browser lists them (Default first for the Chromium family).
QList<BrowserProfile> findBrowserProfiles(const QString& home = QString());
