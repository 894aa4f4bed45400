#pragma once

#include <QString>

class QFileInfo;

// Where the program's files live. Run from a folder it can write to (the build folder, an
// unpacked copy), everything stays next to the executable. Installed, the files that come with
// the program are found under the installation prefix, the store lives in the user's data
// folder and the dead-link file goes next to the bookmark file the links came from. The window
// and the command-line program ask this class, so both keep their files in the same places.
class FileLocations
{
public:
    static inline const char* const DatabaseFileName = "favorites.db";
    static inline const char* const DeadLinkFileName = "失效链接.html";

    // executableDir: the folder of the running program; dataDir: the user's data folder, used
    // when the files cannot stay next to the executable.
    FileLocations(const QString& executableDir, const QString& dataDir);
    // Gives the application the name its data and settings folders go by ("quorvane") and its
    // version; both programs call it right after creating their application object.
    static void nameApplication();
    // The running program's folder and the application's data folder (AppDataLocation).
    static FileLocations forApplication();

    // The program sits in an installed tree (bin/ beside share/quorvane/), not in a flat folder.
    bool isInstalled() const { return m_installed; }
    // The store and the dead-link file are kept next to the executable.
    bool keepsFilesNextToExecutable() const { return m_nextToExecutable; }
    const QString& executableDir() const { return m_executableDir; }
    const QString& dataDir() const { return m_dataDir; }

    // Paths are returned with the platform's separators. The two that may lie in the data
    // folder create that folder first, so that the caller's open reports the real reason.
    QString databasePath() const;
    // The dead-link file for links removed from bookmarkFile (empty when nothing was opened);
    // for a browser's own store, the one in the data folder.
    QString deadLinkFilePath(const QString& bookmarkFile) const;
    // The page the preview shows when a page fails to load: pageName in the default/ folder,
    // or index.html there when no page of that name exists.
    QString fallbackPagePath(const QString& pageName = QStringLiteral("index.html")) const;
    // The browser module without its suffix, as QLibrary takes it.
    QString browserModulePath() const;

    // What save as proposes: the opened file's name with "-cleaned" before its extension, in the
    // opened file's folder when that can be written, else in the folder saved to last, else in
    // the home folder. Native separators. A browser's own store is saved as a bookmark file
    // ending in ".html", never in the browser's profile: in the folder saved to last, else home.
    static QString proposedSavePath(const QString& openedFile, const QString& lastSaveFolder);

    // A file named on the command line, as a full path with the platform's separators: relative
    // to the working folder, or a file: URL as some desktops hand it over.
    static QString fromCommandLine(const QString& argument);

    // The current user may create files in the folder. Root, whom the system lets write almost
    // anywhere, is held to the folder's permission bits, so that a tree made read-only for
    // everyone is treated as such.
    static bool isWritableFolder(const QString& path);

private:
    static bool isWritable(const QFileInfo& info);
    QString inDataDir(const char* fileName) const;

    QString m_executableDir;
    QString m_dataDir;
    bool m_installed = false;
    bool m_nextToExecutable = true;
};
