// Taking back the last removal, duplicate deletion or update of moved links, until the next save.

#include "TfrmMain.h"

#include "MessageBox.h"
#include "export/EmptiedFolders.h"
#include "store/SqliteQuery.h"
#include "store/TDataModule1.h"

#include <QDir>

struct TfrmMain::UndoStep
{
    enum class Kind
    {
        Removal,    // dead-link removal: the links went into the dead-link file
        Duplicates, // the duplicate review: the links' store rows were deleted
        Moved,      // links that moved were given their new URLs
    };
    Kind kind = Kind::Removal;
    QList<LinkId> links;
    QList<MovedLinks::Change> moved;
    bool wasModified = false;
    DeadLinkRemoval::Written written;
    // The grid's rows before the removal, in their order.
    std::shared_ptr<const LinkGridModel::SavedRows> rows;
    // The folders the removal left empty and took out with it, if asked to.
    EmptiedFolders folders;
};

void TfrmMain::buildUndo()
{
    // Ctrl+Z is the 检测 menu's 撤销删除; a text field keeps it for its own text while it has the
    // focus.
    connect(m_session, &BookmarkSession::linksRemoved, this, [this](const QList<LinkId>& ids) {
        if (m_inReview)
            m_reviewRemoved += ids;
    });
}

void TfrmMain::forgetUndo()
{
    m_undo.reset();
}

void TfrmMain::rememberRemoval(const QList<LinkId>& links, bool wasModified,
                               const DeadLinkRemoval::Written& written,
                               std::shared_ptr<const LinkGridModel::SavedRows> rows,
                               const EmptiedFolders& folders)
{
    auto step = std::make_shared<UndoStep>();
    step->kind = UndoStep::Kind::Removal;
    step->links = links;
    step->wasModified = wasModified;
    step->written = written;
    step->rows = std::move(rows);
    step->folders = folders;
    m_undo = std::move(step);
}

void TfrmMain::rememberReview()
{
    if (m_reviewRemoved.isEmpty())
        return;
    auto step = std::make_shared<UndoStep>();
    step->kind = UndoStep::Kind::Duplicates;
    step->links = m_reviewRemoved;
    m_reviewRemoved.clear();
    m_undo = std::move(step);
}

void TfrmMain::rememberMoved(const QList<MovedLinks::Change>& moved, bool wasModified,
                             std::shared_ptr<const LinkGridModel::SavedRows> rows)
{
    auto step = std::make_shared<UndoStep>();
    step->kind = UndoStep::Kind::Moved;
    step->moved = moved;
    step->wasModified = wasModified;
    step->rows = std::move(rows);
    m_undo = std::move(step);
}

void TfrmMain::undo()
{
    if (!m_undo || actionsBlocked())
        return;
    BusyScope busy(*this);
    const std::shared_ptr<UndoStep> step = m_undo;
    if (step->kind == UndoStep::Kind::Moved) {
        MovedLinks::apply(*m_session, &requireStore(m_store), step->moved, true);
        if (step->rows)
            m_gridModel->restoreRows(*step->rows);
        m_session->setModified(step->wasModified);
        m_undo.reset();
        setStatusText(tr("已撤销：%1 个网址已改回").arg(step->moved.size()));
        return;
    }
    if (step->kind == UndoStep::Kind::Duplicates) {
        // The store first, whole or not at all; the session and its views follow.
        DeadLinkRemoval::restoreStoreRows(requireStore(m_store), *m_session, step->links);
        m_session->restore(step->links);
    } else {
        step->folders.restore(*m_session, m_store);
        const bool fileBack = m_removal->undo(step->written, step->links);
        if (step->rows)
            m_gridModel->restoreRows(*step->rows);
        if (!fileBack)
            MessageBox::showWarning(tr("失效链接文件在删除之后又被改动过，撤销没有从中取出这些链接：%1")
                                        .arg(QDir::toNativeSeparators(step->written.path)));
    }
    m_session->setModified(step->wasModified);
    m_undo.reset();
    setStatusText(tr("已撤销：%1 个链接已恢复").arg(step->links.size()));
}
