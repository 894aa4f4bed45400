#pragma once

#include "bookmarks/BookmarkImport.h"
#include "checker/CheckRun.h"
#include "checker/ProxySettings.h"
#include "desktop/FileLocations.h"
#include "export/DeadLinkRemoval.h"
#include "export/MovedLinks.h"
#include "views/CheckTreeModel.h"
#include "views/LinkGridModel.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTreeView;
class QFrame;
class QAction;
class QMenu;
class QMenuBar;

class BrowserPane;
class CheckRun;
class DeadLinkRemoval;
class EmptiedFolders;
class EventPump;
class LinkGridModel;
class SaveAs;
class SessionTree;
class TDataModule1;
class UserSettings;
class WindowSettings;

// The single main window: every control the program reads and writes, and the handlers that
// start the core's jobs (the import, the check run, the removal, save as) and show their
// progress and results. Handlers run on the UI thread; an error that escapes one ends it and is
// shown in the application-wide error box.
class TfrmMain : public QWidget, public ImportHost
{
    Q_OBJECT
public:
    // `store` may be null when the database could not be opened; every use of it then fails
    // with its own error box.
    explicit TfrmMain(TDataModule1* store, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Handlers, public so that tests drive them as a user would.
    void btn1Click();
    // Enter in the path field: the typed path is imported, as after the open button.
    void Edit1ReturnPressed();
    void TFfile(const QStringList& droppedPaths);
    // Several files at once (the open dialog, the command line): merged into one tree, as the
    // path field shows them, joined by "; ". One file is opened as a dropped one.
    void openFiles(const QStringList& paths);
    void Load_chrome();
    void rCheckTreeView1Expanding(CheckTreeModel::Node* node);
    void dup();
    static std::pair<QString, QString> SplitFolderPath(QChar delimiter, const QString& path);
    void AdvStringGrid1MouseMove(int col, int row);
    void btn2Click();
    void Popup(QAction* item);
    void WkeWebbrowser1TitleChange(const QString& sTitle);
    void WkeWebbrowser1LoadEnd(const QString& sUrl, int loadresult);
    // The row the grid menu works on: the current row, the first one shown when there is none.
    int currentGridRow() const;
    // Ctrl+F: the keyboard goes to the grid's filter field.
    void findInGrid();
    BrowserPane* browser() const { return m_browser.get(); }
    QString fallbackPagePath() const;
    void btn3Click();
    void btn4Click();
    // "检测此文件夹": checks only the links under the folder, keeping the other verdicts.
    void checkFolder(CheckTreeModel::Node* folder);
    // "只重新检测未定的链接": checks again the links the last run left undecided or suspect,
    // keeping the other verdicts.
    void recheckUndecided();
    // "更新已迁移的网址": gives every link that moved (ticked or not, shown or not) its new URL
    // in the grid, the session and the store; the notes of its check stay.
    void updateMovedUrls();
    // Ctrl+Z: takes back the last removal, duplicate deletion or update of moved links, until the
    // next save: the rows as they were, the folder tree's nodes, the store's rows, the links out of
    // the dead-link file, the URLs the links had.
    void undo();
    bool canUndo() const { return m_undo != nullptr; }
    // A file handed over by a later start of the program (empty: none; several are separated by
    // tabs): the window comes to the front and opens it as a dropped one. During an import, a
    // removal, a save or a question it waits for that to end.
    void openHandedFile(const QString& file);
    // Where dead-link removal writes: next to the bookmark file of the last import, or wherever
    // the program keeps its files.
    QString deadLinkFilePath() const;
    const FileLocations& fileLocations() const { return m_locations; }
    // Keeps the proxy fields, the dialogs' folders and the window's place in settings between
    // runs: fills the fields now, places the window when it is first shown and writes all of it
    // when the window closes. Without it (in tests) nothing is read or kept.
    void useSettings(UserSettings& settings);

    // The menu bar's commands on the selection boxes of every grid row, listed or not.
    void selectAllRows();
    void selectNoRows();
    void invertSelection();
    // The bookmark files opened last, the most recent first; kept in the settings when the
    // window has them. Choosing one opens it as a dropped file; one that is gone leaves the list.
    QStringList recentFiles() const { return m_recentFiles; }
    void openRecentFile(const QString& file);
    // "关于 Quorvane": the version, the licence and the libraries loaded, as rich text.
    QString aboutText() const;
    void showAbout();
    QMenuBar* menuBar() const { return m_menuBar; }

    // True while an import, removal or write is under way; other actions are kept out meanwhile.
    bool isBusy() const { return m_busyDepth > 0; }

    CheckRun& checkRun() { return *m_checkRun; }

    LinkGridModel& linkGrid() { return *m_gridModel; }
    // Edit2, cbb1, Edit3, Edit5, Edit4 as the check run reads them.
    ProxyFields proxyFields() const;
    // RzStatusPane1.
    void setStatusText(const QString& text);

    // What the import, the removal and save as need of the window: pb1 and the event loop.
    void setProgressVisible(bool visible) override;
    void setProgressMax(int max) override;
    void setProgressPos(int pos) override;
    void processEvents() override;
    void showMessage(const QString& text) override;
    void sessionReplaced() override;
    void reviewStarting() override;
    bool confirmDuplicates(std::vector<DuplicateRow>& rows) override;
    void reviewDone() override;
    void importWarnings(const QString& path, const ParseWarnings& warnings) override;

    CheckTreeModel& folderTree() { return *m_folderModel; }
    BookmarkSession& session() { return *m_session; }
    TDataModule1* store() const { return m_store; }
    EventPump& eventPump() { return *m_pump; }

    // Controls, named as the handlers refer to them.
    QFrame* pnl1 = nullptr;
    QGroupBox* RzGroupBox1 = nullptr;
    QGroupBox* RzGroupBox2 = nullptr;
    QGroupBox* RzGroupBox3 = nullptr;
    QGroupBox* RzGroupBox4 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label12 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QLineEdit* Edit5 = nullptr;
    QComboBox* cbb1 = nullptr;
    QPushButton* btn1 = nullptr;
    QPushButton* btn2 = nullptr;
    QPushButton* btn3 = nullptr;
    QPushButton* btn4 = nullptr;
    QProgressBar* pb1 = nullptr;
    QTableView* AdvStringGrid1 = nullptr;
    QTreeView* rCheckTreeView1 = nullptr;
    QTreeView* rCheckTreeView2 = nullptr;
    QFrame* RzStatusBar1 = nullptr;
    QLabel* RzStatusPane1 = nullptr;
    QLabel* RzStatusPane2 = nullptr;
    QLabel* RzStatusPane3 = nullptr;
    // How many rows the grid shows while a filter is set; empty otherwise.
    QLabel* RzStatusPane4 = nullptr;
    // The grid's filter: text that the folder, title or URL must contain, and a verdict.
    QLineEdit* Edit6 = nullptr;
    QComboBox* cbb2 = nullptr;
    QLabel* Panel1 = nullptr;
    QWidget* WkeWebbrowser1 = nullptr;
    QMenu* pm1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Marks the window busy for the length of a long handler, so that no other import, removal,
    // write or check run starts while it lets the event loop run.
    class BusyScope
    {
    public:
        explicit BusyScope(TfrmMain& window) : m_window(window) { ++m_window.m_busyDepth; }
        ~BusyScope() { --m_window.m_busyDepth; }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        TfrmMain& m_window;
    };
    friend class BusyScope;

    // An import, removal or write is under way, or a check run is going: no action that
    // changes the grid or the trees may start.
    bool actionsBlocked() const { return isBusy() || isCheckRunning(); }
    // Before the bookmarks are replaced or the window closes: when links were removed and not
    // saved, asks whether to save them first. True to go on (saved, or not to be saved).
    bool unsavedWorkSetAside();
    // Save as with its dialog; true once the file is written, false when nothing was saved.
    bool saveAsDialog();
    // The window's caption: the opened file's name, a "*" while the bookmarks have unsaved
    // changes, and the program's title.
    void updateTitle();
    bool isCheckRunning() const;
    // Some data row has a URL: a check run has something to do.
    bool hasLinksToCheck() const;
    // The smallest size at which the menu bar and every control of the top band and the status
    // bar still show.
    QSize minimumWindowSize() const;
    // The menu bar's height above the top band; none when the desktop shows the menus itself.
    int menuBarHeight() const;
    // Places the areas for the window's size: the top band and the status bar keep their
    // heights, the check and browse areas share the rest, the grid and the preview growing.
    void layoutAreas();
    // First show: the last run's place and size while they are still on a screen, otherwise the
    // default size (as much of it as the screen holds) centred.
    void placeOnScreen();
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void buildFileArea();
    void buildProxyArea();
    void buildCheckArea();
    void buildBrowseArea();
    void buildStatusBar();
    void onGridHeaderClicked(int column);
    void buildFilterBar();
    // Sets the grid's filter to what the filter bar says.
    void applyGridFilter();
    void showShownRowCount();
    // The view's row as a grid row (-1 for none).
    int gridRowOf(const QModelIndex& index) const;
    void loadBrowserModule();
    void expandFolderTreeView();
    void buildGridMenu();
    void buildMenuBar();
    enum class BoxChange
    {
        Tick,
        Untick,
        Invert
    };
    // Changes the box of every row that has one, listed or not, in one repaint.
    void changeAllBoxes(BoxChange change);
    void useRecentFiles(UserSettings& settings);
    void rememberRecentFile(const QString& file);
    void fillRecentMenu();
    void copySelection(bool cut);
    void pasteClipboard();
    void browseCurrentRow();
    // Ctrl+Enter: the current row's page in the desktop's own browser.
    void openCurrentRowInBrowser();
    // "保存检测报告…": the check report of the grid as it stands, as a CSV file.
    void saveCheckReport();
    // "勾选可疑链接": ticks the rows the last check found suspect.
    void tickSuspectRows();
    // The check run's side of the window: the button, the counters, the status and the questions.
    void connectCheckRun();
    // Starts a run over the rows whose link is wanted, as the rows stand (a URL typed into a row
    // is the one checked); true once it started.
    bool startCheck(const std::function<bool(LinkId)>& wanted, CheckRun::Forget forget);
    void buildFolderTreeMenu();
    void buildUndo();
    struct UndoStep;
    void rememberRemoval(const QList<LinkId>& links, bool wasModified,
                         const DeadLinkRemoval::Written& written,
                         std::shared_ptr<const LinkGridModel::SavedRows> rows, const EmptiedFolders& folders);
    void forgetUndo();
    // The review is over: the duplicates it deleted, if any, can be taken back.
    void rememberReview();
    void rememberMoved(const QList<MovedLinks::Change>& moved, bool wasModified,
                       std::shared_ptr<const LinkGridModel::SavedRows> rows);
    bool askGoOnWithoutNetwork(int silentHosts);
    // The links of the ticked rows, last row first; a row without a link stands for the last
    // folder tree node with its title.
    QList<LinkId> tickedLinks() const;
    // The selected range of the grid in grid coordinates; false when nothing is selected.
    bool selectedRange(int* left, int* top, int* right, int* bottom) const;
    void onFolderTreeCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    // The files the path field names: one, or several joined by semicolons.
    static QStringList pathsOf(const QString& fieldText);
    // The names of the files of the last import, for the title and the questions.
    QString sourcesCaption() const;
    // After an import of several files, the status bar tells how many links each gave.
    void showSourceCounts();

    TDataModule1* m_store = nullptr;
    FileLocations m_locations;
    // The file the last import read, the first when it read several; and all of them.
    QString m_bookmarkFile;
    QStringList m_bookmarkFiles;
    CheckRun* m_checkRun = nullptr;
    LinkGridModel* m_gridModel = nullptr;
    CheckTreeModel* m_folderModel = nullptr;
    BookmarkSession* m_session = nullptr;
    SessionTree* m_sessionTree = nullptr;
    std::unique_ptr<EventPump> m_pump;
    // The check run's progress on pb1: set at once, as a run sets it a batch at a time.
    std::unique_ptr<Progress> m_runProgress;
    std::unique_ptr<BookmarkImport> m_import;
    std::unique_ptr<SaveAs> m_saveAs;
    std::unique_ptr<DeadLinkRemoval> m_removal;
    std::unique_ptr<BrowserPane> m_browser;
    std::unique_ptr<WindowSettings> m_settings;
    UserSettings* m_userSettings = nullptr;
    QMenuBar* m_menuBar = nullptr;
    QMenu* m_recentMenu = nullptr;
    QStringList m_recentFiles;
    bool m_loadingFallback = false;
    bool m_inReview = false;
    std::shared_ptr<UndoStep> m_undo;
    // The links the duplicate review of the current import deleted.
    QList<LinkId> m_reviewRemoved;
    int m_busyDepth = 0;
    bool m_shown = false;
};
