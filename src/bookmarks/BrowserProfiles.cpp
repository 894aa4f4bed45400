/*
 * Looks for browser profiles by trying fixed folders under a home folder and keeping those whose
 * bookmark store exists as a file. Two tables give the folders to try, and one helper per browser
 * family turns a folder into entries, named from the browser's own files or else by a fallback.
 * The entries are appended to one list, so the order of the table rows decides the order of the
 * result. A missing folder adds nothing and is no error.
 */
#include "bookmarks/BrowserProfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <algorithm>

namespace {

// Starts with a space because it is appended directly to the browser's name.
const char* const Snap = " (Snap)";
const char* const Flatpak = " (Flatpak)";

// Folders that hold Firefox profiles and a profiles.ini.
const struct
{
    const char* folder;
    const char* variant;
} FirefoxPlaces[] = {
    {".mozilla/firefox", ""},
    {"snap/firefox/common/.mozilla/firefox", Snap},
    {".var/app/org.mozilla.firefox/.mozilla/firefox", Flatpak},
};

// Folders that hold a Chromium-family browser's profiles and its Local State.
const struct
{
    // Rows of one browser stand together, which keeps its package, snap and flatpak profiles
    // adjacent in the result.
    const char* browser;
    const char* folder;
    const char* variant;
} ChromiumPlaces[] = {
    {"Google Chrome", ".config/google-chrome", ""},
    {"Google Chrome", ".var/app/com.google.Chrome/config/google-chrome", Flatpak},
    {"Chromium", ".config/chromium", ""},
    {"Chromium", "snap/chromium/common/chromium", Snap},
    {"Chromium", ".var/app/org.chromium.Chromium/config/chromium", Flatpak},
    {"Microsoft Edge", ".config/microsoft-edge", ""},
    {"Microsoft Edge", ".var/app/com.microsoft.Edge/config/microsoft-edge", Flatpak},
    {"Brave", ".config/BraveSoftware/Brave-Browser", ""},
    {"Brave", "snap/brave/current/.config/BraveSoftware/Brave-Browser", Snap},
    {"Brave", ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser", Flatpak},
    {"Vivaldi", ".config/vivaldi", ""},
    {"Vivaldi", ".var/app/com.vivaldi.Vivaldi/config/vivaldi", Flatpak},
    {"Opera", ".config/opera", ""},
    {"Opera", "snap/opera/current/.config/opera", Snap},
    {"Opera", ".var/app/com.opera.Opera/config/opera", Flatpak},
};

// a before b with runs of digits compared as numbers: "Profile 2" before "Profile 10".
bool naturalLess(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype iEnd = i, jEnd = j;
            while (iEnd < a.size() && a[iEnd].isDigit())
                ++iEnd;
            while (jEnd < b.size() && b[jEnd].isDigit())
                ++jEnd;
            // For "Profile 2" and "Profile 10" the runs are 2 and 10, and 2 < 10 decides; compared
            // by character, "1" would come before "2". Equal values such as "01" and "1" decide
            // nothing, and the scan goes on behind both runs.
            const qulonglong x = a.mid(i, iEnd - i).toULongLong(), y = b.mid(j, jEnd - j).toULongLong();
            if (x != y)
                return x < y;
            i = iEnd;
            j = jEnd;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    // At least one string is used up here. The result is true only if b has characters left, so
    // "Profile" comes before "Profile 1", and equal strings are not less, as std::sort requires.
    return a.size() - i < b.size() - j;
}

// The subfolders of dir, in natural order.
QStringList subfolders(const QDir& dir)
{
    QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    std::sort(names.begin(), names.end(), naturalLess);
    return names;
}

// Gathers the profiles that profiles.ini names, then the subfolders it does not name, and reports
// those that hold a places.sqlite.
void addFirefox(QList<BrowserProfile>& found, const QString& browser, const QDir& base)
{
    if (!base.exists())
        return;
    QStringList listed; // profile folders, absolute, in profiles.ini's order
    // Parallel to listed: a path added there needs an entry here, empty when the folder's name is
    // to serve.
    QStringList names;
    const QString ini = base.filePath(QStringLiteral("profiles.ini"));
    if (QFileInfo(ini).isFile()) {
        QSettings settings(ini, QSettings::IniFormat);
        for (const QString& group : settings.childGroups()) {
            if (!group.startsWith(QLatin1StringView("Profile")))
                continue;
            settings.beginGroup(group);
            const QString path = settings.value(QStringLiteral("Path")).toString();
            const bool relative = settings.value(QStringLiteral("IsRelative"), 1).toInt() != 0;
            const QString name = settings.value(QStringLiteral("Name")).toString();
            // Must come before the skip below: a group left open would make the next beginGroup
            // nest inside it.
            settings.endGroup();
            if (path.isEmpty())
                continue;
            // Cleaned like the subfolder paths below, so that contains() recognises a profile
            // already taken from profiles.ini and it is not reported twice.
            listed << QDir::cleanPath(relative ? base.filePath(path) : path);
            names << name;
        }
    }
    for (const QString& folder : subfolders(base)) {
        const QString path = QDir::cleanPath(base.filePath(folder));
        if (!listed.contains(path)) {
            listed << path;
            names << QString();
        }
    }
    for (qsizetype i = 0; i < listed.size(); ++i) {
        const QString store = QDir(listed[i]).filePath(QStringLiteral("places.sqlite"));
        if (QFileInfo(store).isFile())
            found.append({browser, names[i].isEmpty() ? QFileInfo(listed[i]).fileName() : names[i], store});
    }
}

void addChromium(QList<BrowserProfile>& found, const QString& browser, const QDir& base)
{
    if (!base.exists())
        return;
    // Stays empty when Local State is missing or not the expected JSON, since the steps of the
    // chain then yield empty objects; profiles are still found, under their fallback names.
    QJsonObject infoCache;
    QFile localState(base.filePath(QStringLiteral("Local State")));
    if (localState.open(QIODevice::ReadOnly)) {
        infoCache = QJsonDocument::fromJson(localState.readAll())
                        .object()
                        .value(QLatin1StringView("profile"))
                        .toObject()
                        .value(QLatin1StringView("info_cache"))
                        .toObject();
    }
    const auto add = [&](const QString& folder, const QString& fallbackName) {
        const QString store = base.filePath(folder.isEmpty() ? QStringLiteral("Bookmarks")
                                                             : folder + QStringLiteral("/Bookmarks"));
        if (!QFileInfo(store).isFile())
            return;
        const QString name = infoCache.value(folder).toObject().value(QLatin1StringView("name")).toString();
        found.append({browser, name.isEmpty() ? fallbackName : name, QDir::cleanPath(store)});
    };
    // Opera keeps its one profile in the folder itself.
    add(QString(), QStringLiteral("Default"));
    QStringList folders = subfolders(base);
    // Only Default moves to the front; the others keep their natural order. Subfolders that are
    // not profiles need no filter here, as add drops those without a Bookmarks file.
    if (folders.removeOne(QStringLiteral("Default")))
        folders.prepend(QStringLiteral("Default"));
    for (const QString& folder : folders)
        add(folder, folder);
}

} // namespace

QList<BrowserProfile> findBrowserProfiles(const QString& home)
{
    const QDir homeDir(home.isEmpty() ? QDir::homePath() : home);
    QList<BrowserProfile> found;
    for (const auto& place : FirefoxPlaces)
        addFirefox(found, QStringLiteral("Firefox") + QLatin1StringView(place.variant),
                   QDir(homeDir.filePath(QLatin1StringView(place.folder))));
    for (const auto& place : ChromiumPlaces)
        addChromium(found, QLatin1StringView(place.browser) + QLatin1StringView(place.variant),
                    QDir(homeDir.filePath(QLatin1StringView(place.folder))));
    return found;
}
