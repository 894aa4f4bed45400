// Checking part of the list: the links under a folder, or those the last run left open.

#include "TfrmMain.h"

#include "MessageBox.h"
#include "views/CheckTreeModel.h"
#include "views/LinkGridModel.h"

#include <QMenu>
#include <QTreeView>

#include <unordered_set>

// Gives true only when a run has started. An empty selection or a problem reported by the run ends
// in a message box and false, and the attempt columns are then left alone.
bool TfrmMain::startCheck(const std::function<bool(LinkId)>& wanted, CheckRun::Forget forget)
{
    std::vector<WorkItem> work;
    // Data rows start at 1, so a gridRowCount() of 4 means rows 1 to 3. The work keeps the grid's
    // order.
    for (int row = 1; row < m_gridModel->gridRowCount(); ++row) {
        const qint64 id = m_gridModel->rowId(row);
        // An id the session does not hold is dropped before wanted() sees it. The URL comes from
        // the grid cell, so the text displayed there is what gets checked.
        if (m_session->item(id) && wanted(id))
            work.push_back({id, m_gridModel->cell(LinkGridModel::UrlColumn, row)});
    }
    if (work.empty()) {
        MessageBox::showInformation(tr("没有可检测的链接"));
        return false;
    }
    m_checkRun->setProxyFields(proxyFields());
    // The work list is moved into the run and must not be read after this line.
    const QString problem = m_checkRun->start(std::move(work), forget);
    if (!problem.isEmpty()) {
        MessageBox::showError(problem);
        return false;
    }
    // What was typed into the attempt columns goes as a run's own marks do.
    if (forget == CheckRun::Forget::AllNotes)
        m_gridModel->clearAttemptColumns();
    return true;
}

void TfrmMain::checkFolder(CheckTreeModel::Node* folder)
{
    if (!folder || actionsBlocked())
        return;
    // Walks the subtree with a stack of its own instead of recursion. The order of the visit does
    // not matter, because startCheck() goes through the grid and only asks whether an id is in the
    // set.
    std::unordered_set<LinkId> under;
    std::vector<CheckTreeModel::Node*> stack{folder};
    while (!stack.empty()) {
        CheckTreeModel::Node* node = stack.back();
        stack.pop_back();
        const qint64 id = m_folderModel->id(node);
        // A node with a negative id adds nothing itself, but its children are still visited.
        if (id >= 0)
            under.insert(id);
        for (CheckTreeModel::Node* child = m_folderModel->firstChild(node); child;
             child = m_folderModel->nextSibling(child))
            stack.push_back(child);
    }
    // Capturing the local set by reference works because startCheck() calls the predicate only
    // while it gathers the work, before it returns.
    startCheck([&](LinkId id) { return under.count(id) > 0; }, CheckRun::Forget::NotesOfWork);
}

void TfrmMain::recheckUndecided()
{
    if (actionsBlocked())
        return;
    startCheck(
        [this](LinkId id) {
            // A link without notes is left out, as is one with any verdict other than these two.
            const CheckNotes* notes = m_session->checkNotes(id);
            return notes && (notes->verdict == Verdict::Undecided || notes->verdict == Verdict::Suspect);
        },
        CheckRun::Forget::NotesOfWork);
}

void TfrmMain::buildFolderTreeMenu()
{
    auto* menu = new QMenu(rCheckTreeView1);
    menu->setObjectName(QStringLiteral("folderTreeMenu"));
    QAction* checkThis = menu->addAction(tr("检测此文件夹"));
    checkThis->setObjectName(QStringLiteral("checkFolder"));
    rCheckTreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(rCheckTreeView1, &QWidget::customContextMenuRequested, this,
            [this, menu, checkThis](const QPoint& at) {
                CheckTreeModel::Node* node = m_folderModel->nodeFromIndex(rCheckTreeView1->indexAt(at));
                // Only a folder with something in it: a link is checked with the whole list.
                if (!node || !m_folderModel->hasChildren(node))
                    return;
                // exec() below runs an event loop of its own while the menu is open, so
                // checkFolder() asks actionsBlocked() again after the choice.
                checkThis->setEnabled(!actionsBlocked());
                if (menu->exec(rCheckTreeView1->viewport()->mapToGlobal(at)) == checkThis)
                    checkFolder(node);
            });
}
