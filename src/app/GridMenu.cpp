// The link grid's context menu: clipboard commands on the selected cells, the preview of the
// current row's page in the browse area, the check report, the ticking of suspect rows and the
// update of links that moved.

#include "TfrmMain.h"

#include "BrowserPane.h"
#include "FileDialog.h"
#include "checker/CheckReport.h"
#include "checker/CheckRun.h"
#include "export/MovedLinks.h"
#include "store/TDataModule1.h"
#include "views/LinkGridModel.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QTableView>
#include <QUrl>

#include <algorithm>

void TfrmMain::buildGridMenu()
{
    pm1 = new QMenu(this);
    pm1->setObjectName(QStringLiteral("pm1"));
    const struct
    {
        const char* name;
        const char* caption;
    } items[] = {{"N1", QT_TR_NOOP("剪切")},
                 {"N2", QT_TR_NOOP("复制")},
                 {"N3", QT_TR_NOOP("粘贴")},
                 {"N5", "-"},
                 {"N6", QT_TR_NOOP("浏览当前网址")},
                 {"N7", QT_TR_NOOP("保存检测报告…")},
                 {"N8", QT_TR_NOOP("勾选可疑链接")},
                 {"N9", QT_TR_NOOP("只重新检测未定的链接")},
                 {"N10", QT_TR_NOOP("更新已迁移的网址")}};
    for (const auto& item : items) {
        QAction* action = QLatin1String(item.caption) == QLatin1String("-")
                              ? pm1->addSeparator()
                              : pm1->addAction(tr(item.caption));
        action->setObjectName(QString::fromLatin1(item.name));
        if (!action->isSeparator())
            connect(action, &QAction::triggered, this, [this, action] { Popup(action); });
    }
    // The update of moved links is there only while some link has moved, and not while a run
    // is still finding out.
    QAction* updateMoved = pm1->actions().constLast();
    const auto refreshUpdateMoved = [this, updateMoved] {
        updateMoved->setEnabled(!m_checkRun->isRunning() && !MovedLinks::found(*m_session).isEmpty());
    };
    refreshUpdateMoved();
    connect(pm1, &QMenu::aboutToShow, this, refreshUpdateMoved);
    connect(m_checkRun, &CheckRun::runningChanged, this, refreshUpdateMoved);
    connect(m_session, &BookmarkSession::linksChanged, this, refreshUpdateMoved);
    connect(m_session, &BookmarkSession::linksRemoved, this, refreshUpdateMoved);
    connect(m_session, &BookmarkSession::linksRestored, this, refreshUpdateMoved);
    connect(m_session, &BookmarkSession::sessionReset, this, refreshUpdateMoved);
    // A right click opens the menu without moving the current cell or the selection.
    AdvStringGrid1->setContextMenuPolicy(Qt::NoContextMenu);

    // A double click previews the row's page; Ctrl+Enter opens it in the desktop's browser.
    connect(AdvStringGrid1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.column() != LinkGridModel::SelectColumn)
            browseCurrentRow();
    });
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, AdvStringGrid1);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &TfrmMain::openCurrentRowInBrowser);
    }
}

void TfrmMain::openCurrentRowInBrowser()
{
    const QString url = m_gridModel->cell(LinkGridModel::UrlColumn, currentGridRow()).trimmed();
    if (url.isEmpty())
        return;
    QDesktopServices::openUrl(QUrl::fromUserInput(url));
}

void TfrmMain::Popup(QAction* item)
{
    switch (pm1->actions().indexOf(item)) {
    case 0:
        copySelection(true);
        break;
    case 1:
        copySelection(false);
        break;
    case 2:
        pasteClipboard();
        break;
    case 4:
        browseCurrentRow();
        break;
    case 5:
        saveCheckReport();
        break;
    case 6:
        tickSuspectRows();
        break;
    case 7:
        recheckUndecided();
        break;
    case 8:
        updateMovedUrls();
        break;
    default:
        break;
    }
}

void TfrmMain::saveCheckReport()
{
    const QString path = FileDialog::saveReportFileName(this);
    if (path.isEmpty())
        return;
    // A failure travels to the error box like any other error of a handler.
    CheckReport::write(m_gridModel->reportRows(), path);
    setStatusText(tr("检测报告已保存到 %1").arg(path));
}

void TfrmMain::tickSuspectRows()
{
    // The run leaves suspects unticked: the user looks and decides, here for all of them at once,
    // also those the filter hides.
    int ticked = 0;
    int hidden = 0;
    for (int row = 1; row < m_gridModel->gridRowCount(); ++row) {
        const LinkGridModel::CheckNotes* notes = m_gridModel->checkNotes(row);
        if (notes && notes->verdict == Verdict::Suspect) {
            m_gridModel->setCheckBox(row, true);
            ++ticked;
            hidden += m_gridModel->isShown(row) ? 0 : 1;
        }
    }
    setStatusText(hidden == 0 ? tr("已勾选 %1 个可疑链接").arg(ticked)
                              : tr("已勾选 %1 个可疑链接（其中 %2 个未显示）").arg(ticked).arg(hidden));
}

void TfrmMain::updateMovedUrls()
{
    if (actionsBlocked())
        return;
    const QList<MovedLinks::Change> moved = MovedLinks::found(*m_session);
    if (moved.isEmpty())
        return;
    BusyScope busy(*this);
    const bool wasModified = m_session->isModified();
    auto rows = m_gridModel->saveRows();
    // The store first, whole or not at all; the session, and with it the grid, follows.
    MovedLinks::apply(*m_session, &requireStore(m_store), moved);
    // A URL typed into a row of a moved link gives way to the new one as well.
    for (const MovedLinks::Change& change : moved) {
        const int row = m_gridModel->rowOfId(change.id);
        if (row > 0 && m_gridModel->cell(LinkGridModel::UrlColumn, row) != change.to)
            m_gridModel->setCell(LinkGridModel::UrlColumn, row, change.to);
    }
    rememberMoved(moved, wasModified, std::move(rows));
    setStatusText(tr("已更新 %1 个已迁移的网址").arg(moved.size()));
}

int TfrmMain::gridRowOf(const QModelIndex& index) const
{
    return index.isValid() ? m_gridModel->gridRowOf(index.row()) : -1;
}

int TfrmMain::currentGridRow() const
{
    const QModelIndex current = AdvStringGrid1->currentIndex();
    return current.isValid() ? gridRowOf(current) : m_gridModel->gridRowOf(0);
}

void TfrmMain::findInGrid()
{
    Edit6->setFocus(Qt::ShortcutFocusReason);
    Edit6->selectAll();
}

void TfrmMain::applyGridFilter()
{
    m_gridModel->setFilter(Edit6->text(), LinkGridModel::VerdictFilter(std::max(0, cbb2->currentIndex())));
    // The current row stays when it is still shown; it is brought into sight.
    const QModelIndex current = AdvStringGrid1->currentIndex();
    if (current.isValid())
        AdvStringGrid1->scrollTo(current);
    showShownRowCount();
}

void TfrmMain::showShownRowCount()
{
    if (!m_gridModel->isFiltered()) {
        RzStatusPane4->clear();
        return;
    }
    RzStatusPane4->setText(
        tr("显示 %1 / %2 行").arg(m_gridModel->shownRowCount()).arg(m_gridModel->gridRowCount() - 1));
}

bool TfrmMain::selectedRange(int* left, int* top, int* right, int* bottom) const
{
    const QModelIndexList cells = AdvStringGrid1->selectionModel()->selectedIndexes();
    if (cells.isEmpty()) {
        const QModelIndex current = AdvStringGrid1->currentIndex();
        if (!current.isValid())
            return false;
        *left = *right = current.column();
        *top = *bottom = gridRowOf(current);
        return true;
    }
    *left = *top = INT_MAX;
    *right = *bottom = -1;
    for (const QModelIndex& cell : cells) {
        *left = qMin(*left, cell.column());
        *right = qMax(*right, cell.column());
        *top = qMin(*top, gridRowOf(cell));
        *bottom = qMax(*bottom, gridRowOf(cell));
    }
    return true;
}

void TfrmMain::copySelection(bool cut)
{
    int left, top, right, bottom;
    if (!selectedRange(&left, &top, &right, &bottom))
        return;
    QGuiApplication::clipboard()->setText(m_gridModel->copyRange(left, top, right, bottom));
    if (cut)
        m_gridModel->cutRange(left, top, right, bottom);
}

void TfrmMain::pasteClipboard()
{
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    int left, top, right, bottom;
    if (!selectedRange(&left, &top, &right, &bottom)) {
        left = 0;
        top = 1;
    }
    m_gridModel->pasteText(left, top, text);
}

void TfrmMain::browseCurrentRow()
{
    const int row = currentGridRow();
    // A row without a URL has no page; the pane stays as it is.
    if (m_gridModel->cell(LinkGridModel::UrlColumn, row).trimmed().isEmpty())
        return;
    WkeWebbrowser1->show();
    Panel1->setText(m_gridModel->cell(LinkGridModel::TitleColumn, row));
    m_loadingFallback = false;
    m_browser->loadUrl(m_gridModel->cell(LinkGridModel::UrlColumn, row));
}

QString TfrmMain::fallbackPagePath() const
{
    // The page speaks the window's language: the translation names its own page.
    return m_locations.fallbackPagePath(
        tr("index.html", "the file name of the page shown when a preview fails"));
}

void TfrmMain::WkeWebbrowser1TitleChange(const QString& sTitle)
{
    Panel1->setText(sTitle);
}

void TfrmMain::WkeWebbrowser1LoadEnd(const QString& sUrl, int loadresult)
{
    Q_UNUSED(sUrl);
    if (loadresult != BrowserPane::WKE_LOADING_FAILED)
        return;
    // A failed load of the fallback page itself must not start another one.
    if (m_loadingFallback)
        return;
    m_loadingFallback = true;
    m_browser->loadUrl(QUrl::fromLocalFile(fallbackPagePath()).toString());
}
