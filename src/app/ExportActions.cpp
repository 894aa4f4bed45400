// Save as and dead-link removal: the folder tree, or the removed links inside their folders,
// written as bookmark files.

#include "TfrmMain.h"

#include "ErrorBox.h"
#include "EventPump.h"
#include "TfrmMainScopes.h"
#include "export/BookmarkWriter.h"
#include "platform/CheckTreeModel.h"
#include "platform/LinkGridModel.h"
#include "platform/TreeOps.h"
#include "store/SqliteQuery.h"

#include <QDir>
#include <QFileDialog>
#include <QProgressBar>
#include <QTreeView>

namespace {
// The flag is separate from the path because an empty path is an answer too: btn4Click() then ends
// as if the dialog had been cancelled.
QString g_nextSaveFileName;
bool g_hasNextSaveFileName = false;
} // namespace

void TfrmMain::setNextSaveFileName(const QString& path)
{
    g_nextSaveFileName = path;
    g_hasNextSaveFileName = true;
}

QString TfrmMain::deadLinkFilePath() const
{
    return m_locations.deadLinkFilePath(m_bookmarkFile);
}

BookmarkWriter TfrmMain::writer()
{
    // The hooks let the writer run the event loop and move the progress bar. They capture this
    // window, and every writer made here fills the same OutLines, so a caller saves the lines
    // before the next document is written.
    BookmarkWriter::Hooks hooks;
    hooks.processEvents = [] { EventPump::pump(); };
    hooks.setProgressPos = [this](int pos) { progress(pos); };
    return BookmarkWriter(*OutLines, db(), hooks);
}

// The document is built in OutLines before the path is asked for; a cancelled dialog therefore
// writes no file but leaves the new lines behind.
void TfrmMain::btn4Click()
{
    // Saving reads the tree and the store only, so it may run beside a check run.
    if (isBusy())
        return;
    BusyScope busy(*this);

    {
        // The inner block ends this scope before the dialog opens.
        SqliteQuery::BusyScope busyPointer;
        writer().WriteBookmarkDocument(*m_folderModel);
    }

    QString path;
    if (g_hasNextSaveFileName) {
        // Cleared on use, so one prepared name answers one save and the following one shows the
        // dialog again.
        g_hasNextSaveFileName = false;
        path = g_nextSaveFileName;
    } else {
        QFileDialog dlgSave1(this);
        dlgSave1.setAcceptMode(QFileDialog::AcceptSave);
        dlgSave1.setFileMode(QFileDialog::AnyFile);
        dlgSave1.setDefaultSuffix(QStringLiteral("html"));
        dlgSave1.setNameFilters({QStringLiteral(".html (*.html)"), QStringLiteral(".htm (*.htm)")});
        dlgSave1.setOption(QFileDialog::DontUseNativeDialog, true);
        dlgSave1.setOption(QFileDialog::DontConfirmOverwrite, false);
        dlgSave1.setOption(QFileDialog::ReadOnly, false);
        dlgSave1.setSizeGripEnabled(true);
        if (dlgSave1.exec() != QDialog::Accepted || dlgSave1.selectedFiles().isEmpty())
            return;
        path = QDir::toNativeSeparators(dlgSave1.selectedFiles().constFirst());
    }
    if (path.isEmpty())
        return;

    BookmarkWriter::SaveLines(*OutLines, path);
    // gridRowCount() counts the heading row 0 as well: 101 grid rows are reported as 100
    // bookmarks.
    InfoBox::show(QString::number(m_gridModel->gridRowCount() - 1) + QStringLiteral(" 个有效书签已保存在 ") +
                  path + QStringLiteral(" 文件中."));
}

// Splits the ticked links off into a file of their own. The scratch tree starts as a full copy of
// the folder tree; each ticked row is marked in the copy, taken out of the folder tree and removed
// from the grid. The copy is then pruned and written to the dead-link path.
void TfrmMain::btn3Click()
{
    if (actionsBlocked())
        return;
    BusyScope busy(*this);

    // Has to come before the loop, which deletes from the folder tree: the copy is where the
    // removed links and their folders survive for the file.
    m_scratchModel->copyFrom(*m_folderModel);
    {
        // All three models hold back their updates during the loop. The grid is released early,
        // the two trees at the closing brace.
        UpdateScope<CheckTreeModel> folderSuspended(*m_folderModel);
        UpdateScope<CheckTreeModel> scratchSuspended(*m_scratchModel);
        UpdateScope<LinkGridModel> gridSuspended(*m_gridModel);

        pb1->show();
        progressMax(m_gridModel->gridRowCount() - 1);
        int counter = 0;
        // Runs from the bottom up because removing a row moves those below it up by one. With rows
        // 2 and 3 ticked, row 3 goes first and row 2 keeps its number; counting upwards, the old
        // row 3 would become row 2 and be passed over.
        for (int r = m_gridModel->gridRowCount() - 1; r >= 1; --r) {
            progress(counter++);
            if (m_gridModel->isChecked(r)) {
                // The ticked row's own link is marked and deleted, found by the id the import gave
                // both; a row without an id falls back to the last node with its title.
                const qint64 id = m_gridModel->rowId(r);
                if (id >= 0) {
                    // The last argument tells the two trees apart: true for the copy, which keeps
                    // the link, false for the folder tree, which loses it.
                    FindAndMarkNodeById(*m_scratchModel, id, true);
                    FindAndMarkNodeById(*m_folderModel, id, false);
                } else {
                    const QString title = m_gridModel->cell(3, r);
                    FindAndMarkNode(*m_scratchModel, title, true);
                    FindAndMarkNode(*m_folderModel, title, false);
                }
                // Comes last for the row, since its id and title are read from the grid above.
                m_gridModel->removeGridRow(r);
            }
            EventPump::pump();
        }
        // The grid needs no further change here, so it is released before the tree is expanded.
        gridSuspended.release();
        m_folderModel->expandAll([this](CheckTreeModel::Node* node) { rCheckTreeView1Expanding(node); });
    }
    // Placed after the block so that the tree models' update scopes have ended when the view is
    // expanded.
    expandFolderTreeView();

    // Must finish before the writer below reads the copy, as the writer outputs the tree as it
    // then stands.
    PruneUncheckedNodes(
        *m_scratchModel, [this](int max) { progressMax(max); },
        [this](int pos) {
            progress(pos);
            EventPump::pump();
        });
    {
        SqliteQuery::BusyScope busyPointer;
        writer().WriteBookmarkDocument(*m_scratchModel);
    }
    const QString path = deadLinkFilePath();
    BookmarkWriter::SaveLines(*OutLines, path);
    InfoBox::show(QStringLiteral("失效链接已保存在 ") + path + QStringLiteral(" 中"));
    pb1->hide();
}
