#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QString>

#include <functional>
#include <unordered_map>
#include <vector>

// A tree with a check box on every node (the FolderTree and the ScratchTree). A node carries a text,
// a reference to a bookmark item that it does not own, a tick, a has-children flag for children that
// are added only when the node is first expanded, and an id. Nodes are owned by the model.
//
// Built for hundreds of thousands of nodes and any depth: no walk recurses, count() is O(1),
// nodeAt() reads a pre-order table that is rebuilt only after nodes were added, and deleting nodes
// while scanning that table backwards (as the find and prune operations do) stays linear overall.
class CheckTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    struct Node; // opaque; a pointer stays valid as long as its node lives
    using ExpandingHandler = std::function<void(Node*)>;

    explicit CheckTreeModel(QObject* parent = nullptr);
    ~CheckTreeModel() override;

    Node* addRoot(const QString& text, void* data = nullptr);                // appended at the top level
    Node* addChild(Node* parent, const QString& text, void* data = nullptr); // appended to the children

    int count() const;                // every node, O(1)
    Node* nodeAt(int absIndex) const; // pre-order, 0 = first top-level node; null when out of range
    Node* firstNode() const;
    Node* firstChild(Node* node) const;
    Node* nextSibling(Node* node) const;
    Node* parentNode(Node* node) const; // null for a top-level node
    int level(Node* node) const;        // 0 = top level

    // Real children, or the has-children flag that the import sets before the children exist.
    bool hasChildren(Node* node) const;
    void setHasChildren(Node* node, bool flag);
    int childCount(Node* node) const; // real children

    QString text(Node* node) const;
    void* data(Node* node) const;
    qint64 id(Node* node) const; // -1 = none
    void setId(Node* node, qint64 id);
    Node* nodeById(qint64 id) const; // ids are unique per tree: the last setId() wins

    // The last node in pre-order whose text equals title when the ASCII letters a-z and A-Z are
    // compared without regard to case (no other character is folded); null when none matches.
    // O(1) on average: an index by folded title is built on first use after nodes were added.
    Node* lastNodeWithTitle(const QString& title) const;
    static bool titlesMatch(const QString& a, const QString& b);

    bool isTicked(Node* node) const;
    void setTicked(Node* node, bool ticked); // this node only
    void setAncestorsTicked(Node* node, bool ticked);
    // From the parent up to the top level: each ancestor is ticked iff at least one of its direct
    // children is ticked.
    void tickAncestors(Node* node);
    // A click on the node's box: selects the node, toggles it, gives every descendant the new state,
    // then tickAncestors().
    void userToggle(Node* node);

    // Deletes the node with its subtree. A parent that loses its last child no longer has children:
    // its has-children flag is cleared too, so that expanding it adds nothing back.
    void deleteNode(Node* node);
    void clear();

    // Pre-order walk over every node. For each node whose hasChildren() is true, expanding(node) runs
    // before the walk goes below it, so the handler can add the node's children the first time. The
    // handler may add nodes but must not delete any. An empty handler means the one set with
    // setExpandingHandler().
    void expandAll(const ExpandingHandler& expanding = {});
    // Used by canFetchMore()/fetchMore() when a view expands a node whose children do not exist yet.
    void setExpandingHandler(ExpandingHandler handler);

    void setSelectedNode(Node* node);
    Node* selectedNode() const;

    QModelIndex indexOf(Node* node) const; // invalid while updates are suspended
    Node* nodeFromIndex(const QModelIndex& index) const;

    // Suspends redrawing; nestable. An attached view sees an empty model from the outermost
    // beginUpdate() to the outermost endUpdate(), which reports the real content with a reset and
    // announces the selected node again, so the view never holds an index of a node deleted meanwhile.
    void beginUpdate();
    void endUpdate();
    bool isUpdating() const { return m_updateDepth > 0; }

    // --- QAbstractItemModel ---
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

Q_SIGNALS:
    void selectedNodeChanged(const QModelIndex& index);

private:
    Node* appendNode(Node* parent, const QString& text, void* data);
    void compactChildren(Node* parent) const;
    void ensureOrder() const;
    void compactOrder() const;
    void ensureTitleIndex() const;
    void forgetTitle(Node* node) const;
    void setTickRaw(Node* node, bool ticked);
    void tickChanged(Node* node);
    void destroyAll();
    void runExpandingHandler(const ExpandingHandler& handler, Node* node);
    bool quiet() const { return m_updateDepth > 0; }

    Node* m_root; // invisible; its children are the top-level nodes
    int m_count = 0;
    Node* m_selected = nullptr;
    QHash<qint64, Node*> m_byId;
    ExpandingHandler m_expanding;
    // Set while an expanding handler runs: a view that asks to fetch meanwhile (the handler may let
    // events through) must not start the handler again inside itself.
    bool m_inExpandingHandler = false;
    int m_updateDepth = 0;

    // Pre-order table. Deleted nodes leave null holes, so the positions of the nodes before the
    // first hole (where a backward scan is still to look) keep their meaning; the holes are
    // squeezed out on the first lookup at or past the first hole.
    mutable std::vector<Node*> m_order;
    mutable size_t m_firstHole = 0;
    mutable bool m_orderValid = false;

    // Folded-title hash -> nodes with that hash in pre-order; valid only together with m_order.
    mutable std::unordered_map<quint64, std::vector<Node*>> m_titleIndex;
    mutable bool m_titleIndexValid = false;
};
