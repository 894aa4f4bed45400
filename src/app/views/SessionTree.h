#pragma once

#include "session/BookmarkSession.h"
#include "views/CheckTreeModel.h"

#include <QObject>
#include <QPointer>

#include <functional>

// The folder tree as a view of the session: one node per item in the file's shape, children
// added when a node is first expanded, and the nodes of links and folders that leave the session
// taken out with everything below them.
class SessionTree : public QObject
{
    Q_OBJECT
public:
    // Registers itself as the tree's expanding handler; a new file of the session empties the tree.
    SessionTree(BookmarkSession& session, CheckTreeModel& tree, QObject* parent = nullptr);
    ~SessionTree() override;

    // Runs between nodes of a long walk, so that a window keeps repainting; none unless set.
    void setPump(std::function<void()> pump) { m_pump = std::move(pump); }
    // Builds the tree from the session's items, every node expanded.
    void build();
    // The tree's expanding handler: adds the node's children the first time.
    void expandNode(CheckTreeModel::Node* node);

Q_SIGNALS:
    // Nodes left the tree or came back; a view of it expands the tree again.
    void shapeChanged();

private:
    CheckTreeModel::Node* addNode(CheckTreeModel::Node* parent, TBookmark* item);
    void linksRemoved(const QList<LinkId>& ids);
    void foldersRemoved(const QList<const TBookmark*>& folders);

    BookmarkSession& m_session;
    CheckTreeModel& m_tree;
    // Null once the tree is gone: a window deletes its models before this.
    QPointer<CheckTreeModel> m_treeAlive;
    std::function<void()> m_pump;
};
