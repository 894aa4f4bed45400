// The browser profiles found under a home folder: where each browser keeps them, and their names.

#include "bookmarks/BrowserProfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Creates the missing parent folders first, since QFile::open makes the file but not its
// directory. The one-byte default is enough for the bookmark files here: the expected results
// depend on where a file lies, not on what it holds.
void writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestBrowserProfiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void profilesUnderHome();
    void noBrowsers();
};

void TestBrowserProfiles::profilesUnderHome()
{
    QTemporaryDir home;
    // A second root, so that a profile with an absolute path really lies outside the home folder.
    QTemporaryDir elsewhere;
    const auto at = [&](const char* path) { return home.filePath(QString::fromUtf8(path)); };

    // Firefox: named by profiles.ini, one profile outside the folder, one that profiles.ini does
    // not list, one without bookmarks.
    writeFile(
        at(".mozilla/firefox/profiles.ini"),
        "[Install4F96D1932A9F858E]\nDefault=abcd.default-release\n\n"
        "[Profile1]\nName=Work\nIsRelative=0\nPath=" +
            QFile::encodeName(elsewhere.filePath(QStringLiteral("work"))) +
            "\n\n[Profile0]\nName=default-release\nIsRelative=1\nPath=abcd.default-release\nDefault=1\n\n"
            "[General]\nStartWithLastProfile=1\nVersion=2\n");
    // Expected first although its section comes second in profiles.ini; both the Install section
    // and Default=1 point at it.
    writeFile(at(".mozilla/firefox/abcd.default-release/places.sqlite"));
    writeFile(elsewhere.filePath(QStringLiteral("work/places.sqlite")));
    // With no Name in profiles.ini, its label falls back to the directory name.
    writeFile(at(".mozilla/firefox/zz.unlisted/places.sqlite"));
    // Has no places.sqlite, so it must not show up in the result.
    writeFile(at(".mozilla/firefox/empty.profile/prefs.js"));
    writeFile(at("snap/firefox/common/.mozilla/firefox/snapped.default/places.sqlite"));
    writeFile(at(".var/app/org.mozilla.firefox/.mozilla/firefox/flat.default/places.sqlite"));

    // Chrome: names from Local State, Default first, profiles in natural order, one without
    // bookmarks; Chromium as a flatpak, Opera's single profile, Brave by directory name.
    writeFile(at(".config/google-chrome/Local State"),
              R"({"profile":{"info_cache":{"Default":{"name":"Person 1"},"Profile 10":{"name":"Ünï"}}}})");
    // Written before Profile 2 and Default, so the expected order can't come from creation order.
    // Natural order puts 2 before 10, where a plain text sort would put "Profile 10" first.
    writeFile(at(".config/google-chrome/Profile 10/Bookmarks"));
    // Missing from info_cache, so it is labelled by its directory, "Profile 2".
    writeFile(at(".config/google-chrome/Profile 2/Bookmarks"));
    writeFile(at(".config/google-chrome/Default/Bookmarks"));
    writeFile(at(".config/google-chrome/System Profile/Preferences"));
    writeFile(at(".var/app/org.chromium.Chromium/config/chromium/Default/Bookmarks"));
    writeFile(at("snap/chromium/common/chromium/Default/Bookmarks"));
    writeFile(at(".config/BraveSoftware/Brave-Browser/Default/Bookmarks"));
    writeFile(at(".config/microsoft-edge/Default/Bookmarks"));
    writeFile(at(".config/vivaldi/Default/Bookmarks"));
    // The file lies directly in the browser's folder, with no profile directory between, and is
    // still labelled "Default".
    writeFile(at(".config/opera/Bookmarks"));

    // Must come before the call below, which passes no folder and so has to find the home through
    // the environment.
    qputenv("HOME", QFile::encodeName(home.path()));
    QStringList found;
    // The temporary paths differ on every run, so they are replaced by ~ and @ to compare with
    // fixed text. QString(p.path) makes a copy because replace() changes the string in place and p
    // is const.
    for (const BrowserProfile& p : findBrowserProfiles())
        found << p.label() + QStringLiteral(" | ") +
                     QString(p.path)
                         .replace(home.path(), QStringLiteral("~"))
                         .replace(elsewhere.path(), QStringLiteral("@"));
    // Fourteen entries for the fourteen bookmark files written above. The order counts too, since
    // whole lists are compared: Snap comes before Flatpak, though Chromium's Flatpak file was
    // written first.
    const QStringList expected = {
        "Firefox — default-release | ~/.mozilla/firefox/abcd.default-release/places.sqlite",
        "Firefox — Work | @/work/places.sqlite",
        "Firefox — zz.unlisted | ~/.mozilla/firefox/zz.unlisted/places.sqlite",
        "Firefox (Snap) — snapped.default | "
        "~/snap/firefox/common/.mozilla/firefox/snapped.default/places.sqlite",
        "Firefox (Flatpak) — flat.default | "
        "~/.var/app/org.mozilla.firefox/.mozilla/firefox/flat.default/places.sqlite",
        "Google Chrome — Person 1 | ~/.config/google-chrome/Default/Bookmarks",
        "Google Chrome — Profile 2 | ~/.config/google-chrome/Profile 2/Bookmarks",
        "Google Chrome — Ünï | ~/.config/google-chrome/Profile 10/Bookmarks",
        "Chromium (Snap) — Default | ~/snap/chromium/common/chromium/Default/Bookmarks",
        "Chromium (Flatpak) — Default | ~/.var/app/org.chromium.Chromium/config/chromium/Default/Bookmarks",
        "Microsoft Edge — Default | ~/.config/microsoft-edge/Default/Bookmarks",
        "Brave — Default | ~/.config/BraveSoftware/Brave-Browser/Default/Bookmarks",
        "Vivaldi — Default | ~/.config/vivaldi/Default/Bookmarks",
        "Opera — Default | ~/.config/opera/Bookmarks",
    };
    QCOMPARE(found, expected);
}

void TestBrowserProfiles::noBrowsers()
{
    QTemporaryDir home;
    // The browser's folder exists but is empty: the folder alone must not count as a profile.
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral(".mozilla/firefox")));
    QVERIFY(findBrowserProfiles(home.path()).isEmpty());
}

QTEST_GUILESS_MAIN(TestBrowserProfiles)
#include "TestBrowserProfiles.moc"
