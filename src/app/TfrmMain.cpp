#include "TfrmMain.h"

#include "BrowserPane.h"
#include "EventPump.h"
#include "FileDialog.h"
#include "MessageBox.h"
#include "QuorvaneApplication.h"
#include "StringGridView.h"
#include "WindowGeometry.h"
#include "WindowSettings.h"
#include "bookmarks/TBookMarkParser.h"
#include "checker/CheckRun.h"
#include "export/DeadLinkRemoval.h"
#include "export/EmptiedFolders.h"
#include "export/SaveAs.h"
#include "store/SqliteQuery.h"
#include "store/StoreClaim.h"
#include "store/TDataModule1.h"
#include "views/CheckTreeModel.h"
#include "views/LinkGridModel.h"
#include "views/SessionTree.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

using namespace WindowGeometry;
constexpr int MaxDroppedPathLength = 1024;

using StringGridView::pixelFont;

} // namespace

TfrmMain::TfrmMain(TDataModule1* store, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_store(store), m_locations(FileLocations::forApplication())
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromUtf8(MessageBox::ApplicationTitle));
    setFont(pixelFont(QStringLiteral("Tahoma"), 11));
    buildMenuBar();
    setMinimumSize(minimumWindowSize());
    resize(ClientWidth, ClientHeight + menuBarHeight());

    m_session = new BookmarkSession(this);
    m_gridModel = new LinkGridModel(this);
    m_gridModel->setSession(m_session);
    m_folderModel = new CheckTreeModel(this);
    m_sessionTree = new SessionTree(*m_session, *m_folderModel, this);
    connect(m_session, &BookmarkSession::modifiedChanged, this, [this] { updateTitle(); });
    m_checkRun = new CheckRun(*m_session, this);

    pnl1 = new QFrame(this);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    pnl1->setGeometry(0, 0, ClientWidth, BandHeight);
    pnl1->setStyleSheet(QStringLiteral("QFrame#pnl1 { background-color: #292C31; }"));

    buildFileArea();
    buildProxyArea();
    buildCheckArea();
    buildBrowseArea();
    buildStatusBar();
    buildGridMenu();
    buildFolderTreeMenu();
    buildUndo();
    layoutAreas();

    FormCreate();
}

TfrmMain::~TfrmMain()
{
    FormDestroy();
}

void TfrmMain::loadBrowserModule()
{
    QLibrary module(m_locations.browserModulePath());
    auto create = reinterpret_cast<CreateBrowserPaneFunction>(module.resolve(QUORVANE_BROWSER_ENTRY));
    if (!create)
        throw std::runtime_error("Load wke.dll Error,Please check the file!");
    m_browser.reset(create(RzGroupBox4));
}

void TfrmMain::FormCreate()
{
    m_pump = std::make_unique<EventPump>(pb1);
    // Long statements let the window repaint, as the walks around them do.
    SqliteConnection::setProgressHook([this] { m_pump->pump(); });
    setAcceptDrops(true);
    WkeWebbrowser1->hide();
    m_import = std::make_unique<BookmarkImport>(m_store, *m_session, *this);
    m_saveAs = std::make_unique<SaveAs>(*m_session, *this);
    m_removal = std::make_unique<DeadLinkRemoval>(*m_session, *this, m_store);
    connectCheckRun();
    m_sessionTree->setPump([this] { m_pump->pump(); });
    connect(m_sessionTree, &SessionTree::shapeChanged, this, [this] {
        if (m_inReview)
            return;
        // The view lays out the whole tree again: a turn of its own.
        m_pump->pumpNow();
        expandFolderTreeView();
    });
}

void TfrmMain::FormShow()
{
    RzGroupBox1->setFocus(Qt::OtherFocusReason);
}

void TfrmMain::FormDestroy()
{
    SqliteConnection::setProgressHook({});
    // A run still going ends without a word, and no worker outlives the window it writes to.
    if (m_checkRun) {
        m_checkRun->shutdown();
        delete m_checkRun;
        m_checkRun = nullptr;
    }
    m_removal.reset();
    m_saveAs.reset();
    m_import.reset();
    if (m_browser) {
        delete m_browser->widget();
        m_browser.reset();
    }
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    placeOnScreen();
    FormShow();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    if (isBusy()) {
        event->ignore();
        return;
    }
    // A termination signal (the session ending, kill) closes without a question that nobody may
    // be there to answer.
    if (!QuorvaneApplication::closingOnSignal() && !unsavedWorkSetAside()) {
        event->ignore();
        return;
    }
    if (m_settings)
        m_settings->save();
    QWidget::closeEvent(event);
}

bool TfrmMain::unsavedWorkSetAside()
{
    if (!m_session->isModified())
        return true;
    // Nothing else starts while the question or its save as is open.
    BusyScope busy(*this);
    const QString name = sourcesCaption();
    switch (MessageBox::askToSave(
        tr("对“%1”的改动（删除的重复项或失效链接）还没有保存。\n\n要先保存吗？").arg(name))) {
    case MessageBox::Save:
        try {
            return saveAsDialog();
        } catch (const std::exception& e) {
            MessageBox::showError(QString::fromUtf8(e.what()));
            return false;
        }
    case MessageBox::Discard:
        return true;
    case MessageBox::Cancel:
        break;
    }
    return false;
}

void TfrmMain::updateTitle()
{
    const QString caption = QString::fromUtf8(MessageBox::ApplicationTitle);
    const QString name = sourcesCaption();
    if (name.isEmpty()) {
        setWindowTitle(caption);
        return;
    }
    setWindowTitle(name + (m_session->isModified() ? QStringLiteral("*") : QString()) +
                   QStringLiteral(" \u2014 ") + caption);
}

void TfrmMain::openHandedFile(const QString& file)
{
    if (isBusy()) {
        QTimer::singleShot(250, this, [this, file] { openHandedFile(file); });
        return;
    }
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    if (!file.isEmpty())
        QuorvaneApplication::runHandler([&] { openFiles(file.split(QLatin1Char('\t'))); });
}

void TfrmMain::btn1Click()
{
    if (actionsBlocked())
        return;
    const QStringList paths =
        FileDialog::openFileNames(this, m_settings ? m_settings->openFolder() : QString());
    if (paths.isEmpty() || !unsavedWorkSetAside())
        return;
    if (m_settings)
        m_settings->rememberOpened(paths.constFirst());
    QStringList shown;
    for (const QString& path : paths)
        shown << QDir::toNativeSeparators(path);
    Edit1->setText(shown.join(QStringLiteral("; ")));
    Load_chrome();
}

void TfrmMain::Edit1ReturnPressed()
{
    // A typed path is opened as one chosen in the dialog.
    if (actionsBlocked() || Edit1->text().trimmed().isEmpty())
        return;
    if (m_settings)
        m_settings->rememberOpened(Edit1->text());
    Load_chrome();
}

void TfrmMain::TFfile(const QStringList& droppedPaths)
{
    if (droppedPaths.isEmpty() || actionsBlocked() || !unsavedWorkSetAside())
        return;
    QString path = droppedPaths.constFirst().left(MaxDroppedPathLength);
    Edit1->setText(path);
    activateWindow();
    setFocus(Qt::OtherFocusReason);
    Load_chrome();
}

void TfrmMain::keyPressEvent(QKeyEvent* event)
{
    // Reaches the window from whichever control does not take the key itself; a menu's shortcut
    // for the same key takes it before any control does.
    if (event->matches(QKeySequence::Find)) {
        findInGrid();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event)
{
    QStringList paths;
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            paths << QDir::toNativeSeparators(url.toLocalFile());
    }
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    TFfile(paths);
}

void TfrmMain::AdvStringGrid1MouseMove(int col, int row)
{
    if (col < 0 || row < 0)
        return;
    RzStatusPane2->setText(LinkGridModel::cellReadout(col, row));
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == AdvStringGrid1->viewport()) {
        // The right button leaves the current cell and the selection alone and opens the menu.
        if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
             event->type() == QEvent::MouseButtonDblClick) &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            if (event->type() == QEvent::MouseButtonRelease)
                pm1->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        if (event->type() == QEvent::ContextMenu)
            return true;
    }
    int col = -1;
    int row = -1;
    if (StringGridView::cellUnderMouse(AdvStringGrid1, watched, event, &col, &row)) {
        // The readout names the row's place in the whole grid, shown or not.
        if (row > 0)
            row = m_gridModel->gridRowOf(row - 1);
        AdvStringGrid1MouseMove(col, row);
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmMain::onGridHeaderClicked(int column)
{
    // A run finds its links' rows by their ids, so sorting may go on beside it.
    if (isBusy())
        return;
    if (!m_gridModel->headerClicked(column))
        return;
    QHeaderView* header = AdvStringGrid1->horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(column, m_gridModel->lastSortOrder());
}

void TfrmMain::onFolderTreeCurrentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // Single-branch expansion: the selected node opens, the one selected before closes unless
    // it leads to the new one.
    if (previous.isValid()) {
        bool isAncestor = false;
        for (QModelIndex p = current.parent(); p.isValid(); p = p.parent()) {
            if (p == previous) {
                isAncestor = true;
                break;
            }
        }
        if (!isAncestor)
            rCheckTreeView1->collapse(previous);
    }
    if (current.isValid())
        rCheckTreeView1->expand(current);
}

void TfrmMain::expandFolderTreeView()
{
    // The view lays out expanded branches recursively, one call per level; a file nested far
    // deeper than anyone browses is shown expanded down to a depth that stays clear of the
    // stack's end instead.
    constexpr int MaxShownDepth = 1000;
    int deepest = 0;
    std::vector<std::pair<CheckTreeModel::Node*, int>> stack;
    for (CheckTreeModel::Node* n = m_folderModel->firstNode(); n; n = m_folderModel->nextSibling(n))
        stack.emplace_back(n, 0);
    while (!stack.empty() && deepest <= MaxShownDepth) {
        auto [node, level] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, level);
        for (CheckTreeModel::Node* c = m_folderModel->firstChild(node); c; c = m_folderModel->nextSibling(c))
            stack.emplace_back(c, level + 1);
    }
    if (deepest <= MaxShownDepth)
        rCheckTreeView1->expandAll();
    else
        rCheckTreeView1->expandToDepth(MaxShownDepth);
}

bool TfrmMain::isCheckRunning() const
{
    return m_checkRun && m_checkRun->isRunning();
}

// The handlers that start the core's jobs. An import replaces the grid's rows and a removal
// deletes some, which a check run addresses by number, so both wait for a run to end; saving
// only reads the tree and the store, so it may run beside one.

void TfrmMain::Load_chrome()
{
    if (actionsBlocked())
        return;
    BusyScope busy(*this);
    // Several files are merged; the first names the save's proposal, the dead-link file's place
    // and the recent files' entry.
    const QStringList paths = pathsOf(Edit1->text());
    m_import->run(paths);
    rememberRecentFile(paths.constFirst());
    m_bookmarkFile = paths.constFirst();
    m_bookmarkFiles = paths;
    updateTitle();
    m_checkRun->resetCounts();
    Label5->clear();
    Label7->clear();
    const QString n = QString::number(m_gridModel->gridRowCount() - 1);
    RzStatusPane1->setText(tr(" 已解析 %1 个书签").arg(n));
    Label3->setText(n);
    showSourceCounts();
}

void TfrmMain::rCheckTreeView1Expanding(CheckTreeModel::Node* node)
{
    m_sessionTree->expandNode(node);
}

std::pair<QString, QString> TfrmMain::SplitFolderPath(QChar delimiter, const QString& path)
{
    return BookmarkSession::SplitFolderPath(delimiter, path);
}

void TfrmMain::dup()
{
    m_import->review();
}

void TfrmMain::btn2Click()
{
    // A run may always be cancelled, also while a save waits for the store.
    if (isBusy() && !m_checkRun->isRunning())
        return;
    if (!m_checkRun->isRunning() && !hasLinksToCheck()) {
        MessageBox::showInformation(tr("没有可检测的链接"));
        return;
    }
    if (m_checkRun->isRunning()) {
        m_checkRun->cancel();
        return;
    }
    startCheck([](LinkId) { return true; }, CheckRun::Forget::AllNotes);
}

QList<LinkId> TfrmMain::tickedLinks() const
{
    QList<LinkId> links;
    for (int row = m_gridModel->gridRowCount() - 1; row >= 1; --row) {
        if (!m_gridModel->isChecked(row))
            continue;
        LinkId id = m_gridModel->rowId(row);
        if (id < 0) {
            if (CheckTreeModel::Node* node =
                    m_folderModel->lastNodeWithTitle(m_gridModel->cell(LinkGridModel::TitleColumn, row)))
                id = m_folderModel->id(node);
        }
        if (id >= 0)
            links.append(id);
    }
    return links;
}

bool TfrmMain::hasLinksToCheck() const
{
    for (int row = 1; row < m_gridModel->gridRowCount(); ++row) {
        if (!m_gridModel->cell(LinkGridModel::UrlColumn, row).isEmpty())
            return true;
    }
    return false;
}

void TfrmMain::btn3Click()
{
    if (actionsBlocked())
        return;
    // Nothing ticked: said so, and nothing changes (no half-filled bar, no error).
    int ticked = 0;
    int hidden = 0;
    for (int row = 1; row < m_gridModel->gridRowCount(); ++row) {
        if (m_gridModel->isChecked(row)) {
            ++ticked;
            hidden += m_gridModel->isShown(row) ? 0 : 1;
        }
    }
    if (ticked == 0) {
        MessageBox::showInformation(tr("没有勾选的链接"));
        return;
    }
    // Ticked rows may lie outside the view or be hidden by the filter; the count says how many
    // go, and how many of them the filter hides.
    const QString question = hidden == 0
                                 ? tr("删除 %1 个勾选的链接？").arg(ticked)
                                 : tr("删除 %1 个勾选的链接（其中 %2 个未显示）？").arg(ticked).arg(hidden);
    const QList<LinkId> links = tickedLinks();
    // The folders the removal would leave empty may go with it, when the user asks.
    EmptiedFolders folders = EmptiedFolders::find(*m_session, links);
    const QString option =
        folders.isEmpty() ? QString() : tr("同时删除 %1 个因此变空的文件夹").arg(folders.count());
    bool dropFolders = false;
    if (!MessageBox::askToRemove(question, option, &dropFolders))
        return;
    if (!dropFolders)
        folders = {};
    BusyScope busy(*this);
    const bool wasModified = m_session->isModified();
    auto rows = m_gridModel->saveRows();
    const DeadLinkRemoval::Written written = m_removal->run(deadLinkFilePath(), links);
    folders.remove(*m_session, m_store);
    rememberRemoval(links, wasModified, written, std::move(rows), folders);
}

void TfrmMain::btn4Click()
{
    if (isBusy())
        return;
    BusyScope busy(*this);
    saveAsDialog();
}

bool TfrmMain::saveAsDialog()
{
    if (m_folderModel->count() == 0) {
        MessageBox::showInformation(tr("没有可保存的书签"));
        return false;
    }
    m_saveAs->checkContent();
    const QString proposed = m_settings ? m_settings->proposedSavePath(m_bookmarkFile)
                                        : FileLocations::proposedSavePath(m_bookmarkFile, {});
    const QString path = FileDialog::saveFileName(this, proposed);
    if (path.isEmpty())
        return false;
    QList<BookmarkWriter::ProgramFile> programFiles{
        {deadLinkFilePath(), tr("失效链接文件")},
        {QCoreApplication::applicationFilePath(), tr("程序文件")},
    };
    // The command line refuses the same, and the other program of the two.
    programFiles.append(
        {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quorvane-cli")),
         tr("程序文件")});
    if (m_store) {
        programFiles.append({m_store->con1.path(), tr("书签库")});
        programFiles.append({StoreClaim::lockFilePath(m_store->con1.path()), tr("书签库的锁文件")});
    }
    m_saveAs->setProgramFiles(programFiles);
    m_saveAs->save(path);
    // What is saved stays: nothing before the save can be undone.
    forgetUndo();
    if (m_settings)
        m_settings->rememberSaved(path);
    return true;
}

void TfrmMain::useSettings(UserSettings& settings)
{
    m_settings = std::make_unique<WindowSettings>(*this, settings);
    m_settings->restoreFields();
    useRecentFiles(settings);
}

QString TfrmMain::deadLinkFilePath() const
{
    return m_locations.deadLinkFilePath(m_bookmarkFile);
}
