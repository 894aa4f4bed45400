// The window's menu bar: the file, edit, check and help menus with their shortcuts, the list of
// files opened last and the about box. The menus call the same handlers as the buttons and the
// grid menu, which keep themselves out of the way of a job under way.

#include "TfrmMain.h"

#include "MessageBox.h"
#include "checker/LibraryVersions.h"
#include "desktop/UserSettings.h"
#include "views/LinkGridModel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollBar>
#include <QTableView>

namespace {

// A recent file's entry shows its whole path up to this width, and its middle elided beyond.
constexpr int RecentEntryWidth = 520;

} // namespace

void TfrmMain::buildMenuBar()
{
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("MainMenu"));
    // The desktop's menu font, not the small one of the window's controls.
    m_menuBar->setFont(QApplication::font(m_menuBar));

    // Each command and whether it may start now: the menus show what a job under way keeps out
    // (the handlers keep it out anyway, also when a shortcut asks for it).
    std::vector<std::pair<QAction*, std::function<bool()>>> guarded;
    const auto add = [&](QMenu* menu, const char* name, const QString& caption, const QKeySequence& keys,
                         std::function<void()> handler, std::function<bool()> allowed = {}) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, std::move(handler));
        if (allowed)
            guarded.emplace_back(action, std::move(allowed));
        return action;
    };
    const auto notBusy = [this] { return !isBusy(); };
    const auto notBlocked = [this] { return !actionsBlocked(); };

    QMenu* file = m_menuBar->addMenu(tr("文件(&F)"));
    file->setObjectName(QStringLiteral("FileMenu"));
    add(
        file, "actOpen", tr("打开…"), QKeySequence(Qt::CTRL | Qt::Key_O), [this] { btn1Click(); },
        notBlocked);
    m_recentMenu = file->addMenu(tr("最近打开的文件"));
    m_recentMenu->setObjectName(QStringLiteral("RecentMenu"));
    file->addSeparator();
    add(
        file, "actSaveAs", tr("另存为…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
        [this] { btn4Click(); }, notBusy);
    add(
        file, "actSaveReport", tr("保存检测报告…", "menu bar"), {},
        [this] {
            if (!isBusy())
                saveCheckReport();
        },
        notBusy);
    file->addSeparator();
    add(file, "actQuit", tr("退出"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });

    QMenu* edit = m_menuBar->addMenu(tr("编辑(&E)"));
    edit->setObjectName(QStringLiteral("EditMenu"));
    add(
        edit, "actSelectAll", tr("全选"), {}, [this] { selectAllRows(); }, notBusy);
    add(
        edit, "actSelectNone", tr("全不选"), {}, [this] { selectNoRows(); }, notBusy);
    add(
        edit, "actInvertSelection", tr("反选"), {}, [this] { invertSelection(); }, notBusy);
    edit->addSeparator();
    add(edit, "actFind", tr("查找"), QKeySequence(Qt::CTRL | Qt::Key_F), [this] { findInGrid(); });

    QMenu* check = m_menuBar->addMenu(tr("检测(&C)"));
    check->setObjectName(QStringLiteral("CheckMenu"));
    // A run may always be stopped.
    add(
        check, "actCheck", tr("开始/停止"), QKeySequence(Qt::Key_F5), [this] { btn2Click(); },
        [this] { return !isBusy() || isCheckRunning(); });
    add(
        check, "actRemoveDead", tr("删除失效链接"), QKeySequence(Qt::Key_Delete), [this] { btn3Click(); },
        notBlocked);
    add(
        check, "actTickSuspect", tr("勾选可疑链接", "menu bar"), {},
        [this] {
            if (!isBusy())
                tickSuspectRows();
        },
        notBusy);
    add(
        check, "actRecheckUndecided", tr("只重新检测未定的链接"), {}, [this] { recheckUndecided(); },
        notBlocked);
    add(
        check, "actUndo", tr("撤销删除"), QKeySequence::Undo, [this] { undo(); },
        [this] { return canUndo() && !actionsBlocked(); });

    QMenu* help = m_menuBar->addMenu(tr("帮助(&H)"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    add(help, "actAbout", tr("关于 Quorvane"), {}, [this] { showAbout(); });

    for (QMenu* menu : {file, edit, check}) {
        connect(menu, &QMenu::aboutToShow, this, [guarded] {
            for (const auto& [action, allowed] : guarded)
                action->setEnabled(allowed());
        });
        // Closed, the menus leave the shortcuts to the handlers' own checks: a job that ends
        // while a menu is closed would otherwise leave its commands greyed out.
        connect(menu, &QMenu::aboutToHide, this, [guarded] {
            for (const auto& entry : guarded)
                entry.first->setEnabled(true);
        });
    }
    connect(file, &QMenu::aboutToShow, this, [this] { fillRecentMenu(); });
    m_recentMenu->setToolTipsVisible(true);
    fillRecentMenu();
}

int TfrmMain::menuBarHeight() const
{
    return m_menuBar->isNativeMenuBar() ? 0 : m_menuBar->sizeHint().height();
}

void TfrmMain::fillRecentMenu()
{
    m_recentMenu->clear();
    const bool allowed = !actionsBlocked();
    for (int i = 0; i < m_recentFiles.size(); ++i) {
        const QString shown = QDir::toNativeSeparators(m_recentFiles.at(i));
        const QString elided =
            m_recentMenu->fontMetrics().elidedText(shown, Qt::ElideMiddle, RecentEntryWidth);
        // 1 to 9 and 0 for the tenth, as the keys run.
        const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QStringLiteral("1&0");
        QAction* action = m_recentMenu->addAction(
            number + QLatin1Char(' ') + QString(elided).replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setData(m_recentFiles.at(i));
        action->setToolTip(shown);
        action->setEnabled(allowed);
        const QString path = m_recentFiles.at(i);
        connect(action, &QAction::triggered, this, [this, path] { openRecentFile(path); });
    }
    m_recentMenu->setEnabled(allowed && !m_recentFiles.isEmpty());
}

void TfrmMain::useRecentFiles(UserSettings& settings)
{
    m_userSettings = &settings;
    m_recentFiles = settings.recentFiles();
    fillRecentMenu();
}

void TfrmMain::rememberRecentFile(const QString& file)
{
    m_recentFiles = UserSettings::withRecentFile(m_recentFiles, file);
    if (m_userSettings) {
        m_userSettings->setRecentFiles(m_recentFiles);
        m_userSettings->sync();
    }
    fillRecentMenu();
}

void TfrmMain::openRecentFile(const QString& file)
{
    if (actionsBlocked())
        return;
    if (!QFileInfo(file).isFile()) {
        m_recentFiles.removeAll(file);
        if (m_userSettings) {
            m_userSettings->setRecentFiles(m_recentFiles);
            m_userSettings->sync();
        }
        fillRecentMenu();
        MessageBox::showInformation(
            tr("文件“%1”已不存在，已从最近打开的文件中移除。").arg(QDir::toNativeSeparators(file)));
        return;
    }
    TFfile({QDir::toNativeSeparators(file)});
}

void TfrmMain::selectAllRows()
{
    changeAllBoxes(BoxChange::Tick);
}

void TfrmMain::selectNoRows()
{
    changeAllBoxes(BoxChange::Untick);
}

void TfrmMain::invertSelection()
{
    changeAllBoxes(BoxChange::Invert);
}

void TfrmMain::changeAllBoxes(BoxChange change)
{
    if (isBusy())
        return;
    // One model reset for all rows instead of a repaint each; the reset would also take the
    // user back to the first row, so the grid's place is put back after it.
    const QModelIndex current = AdvStringGrid1->currentIndex();
    const int scrolled = AdvStringGrid1->verticalScrollBar()->value();
    const int across = AdvStringGrid1->horizontalScrollBar()->value();
    int ticked = 0;
    m_gridModel->beginUpdate();
    for (int row = 1; row < m_gridModel->gridRowCount(); ++row) {
        if (!m_gridModel->hasCheckBox(row))
            continue;
        const bool tick = change == BoxChange::Tick     ? true
                          : change == BoxChange::Untick ? false
                                                        : !m_gridModel->isChecked(row);
        m_gridModel->setCheckBox(row, tick);
        ticked += tick ? 1 : 0;
    }
    m_gridModel->endUpdate();
    if (current.isValid())
        AdvStringGrid1->setCurrentIndex(AdvStringGrid1->model()->index(current.row(), current.column()));
    AdvStringGrid1->verticalScrollBar()->setValue(scrolled);
    AdvStringGrid1->horizontalScrollBar()->setValue(across);
    setStatusText(tr("已勾选 %1 个链接").arg(ticked));
}

QString TfrmMain::aboutText() const
{
    QString libraries;
    for (const LibraryVersions::Library& library : LibraryVersions::loaded())
        libraries += QStringLiteral("<li>%1 %2</li>")
                         .arg(library.name.toHtmlEscaped(), library.version.toHtmlEscaped());
    return QStringLiteral("<h3>Quorvane %1</h3>").arg(QStringLiteral(QUORVANE_VERSION)) +
           QStringLiteral("<p>%1</p>")
               .arg(tr("整理浏览器导出的书签：查找重复项，检测每个链接，删除失效链接。")) +
           QStringLiteral("<p>%1</p>")
               .arg(tr(
                   "许可证：GNU 通用公共许可证第 3 版或（由你选择）任何更新的版本（GPL-3.0-or-later）。")) +
           QStringLiteral("<p>%1</p><ul>%2</ul>").arg(tr("使用的库："), libraries);
}

void TfrmMain::showAbout()
{
    QMessageBox::about(this, tr("关于 Quorvane"), aboutText());
}
