// The disk index window's folder tree: nodes are made lazily, each with at
// most its first sub-folder until it is expanded.

#include "app/browser/frmtree.h"

#include "app/browser/filelist.h"
#include "app/browser/filelistview.h"
#include "app/browser/frmtree_internal.h"
#include "app/browser/treequeries.h"
#include "app/toolkit/qltmodule.h"
#include "platform/core/error.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QSignalBlocker>
#include <QTreeWidget>

using namespace tarnell;
using namespace tarnell::browser;
using namespace tarnell::browser::detail;

namespace {

// What a node carries in column 0: its key in keys_, its folder number as text, its stored path
// and its catalogue row id.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kTagRole = Qt::UserRole + 1;
constexpr int kPathRole = Qt::UserRole + 2;
constexpr int kRowRole = Qt::UserRole + 3;

// Folder number 12 gives "ROOT12", the key under which keys_ finds the node.
QString folderKey(qint32 rootId) { return QStringLiteral("ROOT") + QString::number(rootId); }

} // namespace

// This and the three readers below accept null and answer with an empty string or 0, so the result
// of selectedNode() can be passed without a check. An empty tag then fails the number test in the
// callers that make one.
QString frmTree::keyOf(const QTreeWidgetItem* node) { return node ? node->data(0, kKeyRole).toString() : QString(); }
QString frmTree::tagOf(const QTreeWidgetItem* node) { return node ? node->data(0, kTagRole).toString() : QString(); }
QString frmTree::storedPathOf(const QTreeWidgetItem* node)
{
    return node ? node->data(0, kPathRole).toString() : QString();
}
qint64 frmTree::rowOf(const QTreeWidgetItem* node) { return node ? node->data(0, kRowRole).toLongLong() : 0; }

// Climbs from the node to the root, putting each text in front: for B in A on the disk "Disk1" the
// path grows from "\B" to "\A\B" to "Disk1\A\B". It is built from displayed texts, so it is not
// the stored path.
QString frmTree::fullPath(const QTreeWidgetItem* node)
{
    QString path;
    for (; node; node = node->parent())
        path = node->parent() ? QStringLiteral("\\") + node->text(0) + path : node->text(0) + path;
    return path;
}

// Enters the node in both keys_ and nodes_; the duplicate checks rely on the first, expanding and
// collapsing on the second. New nodes go to the end of nodes_, so index 0, taken elsewhere as the
// disk's node, stays put.
QTreeWidgetItem* frmTree::addFolderNode(QTreeWidgetItem* parent, const FolderRow& row)
{
    auto* node = new QTreeWidgetItem(parent, {GetLastFolder(row.path)});
    node->setData(0, kKeyRole, folderKey(row.rootId));
    node->setData(0, kTagRole, QString::number(row.rootId));
    node->setData(0, kPathRole, row.path);
    node->setData(0, kRowRole, row.rowid);
    node->setIcon(0, folderPicture(false));
    setNodeBold(node, row.hasNote);
    keys_.insert(folderKey(row.rootId), node);
    nodes_ << node;
    return node;
}

void frmTree::setNodeBold(QTreeWidgetItem* node, bool bold)
{
    QFont f = node->font(0);
    f.setBold(bold);
    node->setFont(0, f);
}

QTreeWidgetItem* frmTree::selectedNode() const { return TreeView1->currentItem(); }

// Adds a single sub-folder, enough for the parent to show its expand mark. A folder already in
// keys_ is not added again, so repeated calls are harmless.
void frmTree::GetFirstChildNode(const QString& parentKey, qint32 folder)
{
    try {
        const std::optional<FolderRow> first = firstSubFolder(catalog(), serial_, folder);
        QTreeWidgetItem* parent = keys_.value(parentKey);
        if (first && parent && !keys_.contains(folderKey(first->rootId)))
            addFolderNode(parent, *first);
    } catch (const Error&) {
        // A failing look-up adds no node.
    }
}

// Completes a node that has just its first sub-folder and gives the sub-folders their own first
// child where they have one. It takes the first row of subFolders to be the folder that
// GetFirstChildNode added.
void frmTree::GetRestOfChilds(const QString& parentKey, qint32 folder)
{
    QList<FolderRow> rows;
    try {
        rows = subFolders(catalog(), serial_, folder);
    } catch (const Error&) {
        // Nothing was added, so the node still has at most one child and the next expansion tries
        // again.
        return;
    }
    QTreeWidgetItem* parent = keys_.value(parentKey);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const FolderRow& row = rows[i];
        if (i == 0) {
            // The first one is there already; it gets its own expand mark.
            if (row.hasChilds)
                GetFirstChildNode(folderKey(row.rootId), row.rootId);
            continue;
        }
        // A later sub-folder that is already known means the rest was loaded before.
        if (keys_.contains(folderKey(row.rootId)) || !parent)
            break;
        addFolderNode(parent, row);
        if (row.hasChilds)
            GetFirstChildNode(folderKey(row.rootId), row.rootId);
    }
}

void frmTree::TreeView1_Expand(QTreeWidgetItem* node)
{
    // More than one child shows that the sub-folders are loaded. A node with exactly one is asked
    // again at each expansion, which the checks on keys_ keep from making duplicates.
    if (!node || node->childCount() > 1)
        return;
    std::optional<WaitCursor> wait;
    // While everything is being expanded, mnuExpandAll_Click holds one hourglass for the whole
    // run.
    if (!ExpandingAll)
        wait.emplace();
    bool numeric = false;
    const qint32 folder = tagOf(node).toInt(&numeric);
    if (numeric)
        GetRestOfChilds(keyOf(node), folder);
}

void frmTree::TreeView1_NodeClick(QTreeWidgetItem* node)
{
    // ExpandTree sets the flag while it walks down a path and lists the target folder itself, so
    // the folders on the way are not read.
    if (!ExpandingToPath)
        LoadFilesFromSelectedFolder(node, false);
}

void frmTree::showTreePopup(const QPoint& globalPos)
{
    QTreeWidgetItem* node = selectedNode();
    if (!node)
        return;
    const bool belowRoot = node != nodes_.value(0);
    actions.value(QStringLiteral("mnuEditNote"))->setEnabled(belowRoot);
    actions.value(QStringLiteral("mnufNote"))->setEnabled(belowRoot);
    mnuF->popup(globalPos);
}

void frmTree::mnuExpandAll_Click()
{
    // The events handled in the loop may destroy this window; self is then null and no member may
    // be touched.
    const QPointer<frmTree> self(this);
    setEnabled(false);
    QLTModule::LockWindow(TreeView1);
    ExpandingAll = true;
    WaitCursor wait;
    bool changed = true;
    // Expanding a node can append new ones to nodes_. They lie beyond the count taken for this
    // pass and wait for the next; the loop ends after a pass that expanded nothing.
    while (changed && self) {
        changed = false;
        const qsizetype count = nodes_.size();
        // Goes by index because the list may grow inside the loop, which would invalidate
        // iterators.
        for (qsizetype i = 0; i < count && self; ++i) {
            QCoreApplication::processEvents();
            if (!self)
                break;
            QTreeWidgetItem* node = nodes_[i];
            if (node->childCount() >= 1 && !node->isExpanded()) {
                node->setExpanded(true);
                changed = true;
            }
        }
    }
    if (!self)
        return;
    ExpandingAll = false;
    QLTModule::LockWindow(nullptr);
    setEnabled(true);
}

void frmTree::mnuCollapseAll_Click()
{
    QLTModule::LockWindow(TreeView1);
    for (QTreeWidgetItem* node : std::as_const(nodes_))
        node->setExpanded(false);
    QLTModule::LockWindow(nullptr);
}

// Opens the tree along a stored path, lists the last folder and selects the file named by item, if
// one is given. The path must end in "\": from "\A\B" only A would be taken, since text after the
// last separator is dropped.
void frmTree::ExpandTree(const QString& path, const QString& item)
{
    const QPointer<frmTree> self(this);
    ExpandingToPath = true;
    // "\A\B\" -> A, B: every "\" after the first character ends a component.
    QStringList components;
    QString current;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path[i] == QLatin1Char('\\')) {
            if (i > 0)
                components << current;
            current.clear();
        } else {
            current += path[i];
        }
    }
    // Each component is looked for among the sub-folders of the one before, so
    // "\A\A\" finds the folder A inside A, not the top folder again.
    QTreeWidgetItem* parent = nodes_.value(0);
    for (qsizetype k = 0; k < components.size() && parent && self; ++k) {
        QTreeWidgetItem* node = nullptr;
        for (int i = 0; i < parent->childCount() && !node; ++i)
            if (parent->child(i)->text(0) == components[k])
                node = parent->child(i);
        if (!node)
            break; // the tree stays opened as far as the path was found
        // Must come before the search for the next component, because until a node is expanded it
        // may hold just its first sub-folder.
        node->setExpanded(true);
        QCoreApplication::processEvents();
        if (!self)
            return;
        if (k == components.size() - 1) {
            TreeView1->setCurrentItem(node);
            TreeView1->scrollToItem(node);
            // Cleared after the selection and before the events below, so that later clicks list
            // their folders again.
            ExpandingToPath = false;
            LoadFilesFromSelectedFolder(node, false);
            List1->current()->setFocus();
            QCoreApplication::processEvents();
            if (!self)
                return;
        }
        parent = node;
    }
    // The path "\" and an empty path have no components and mean the disk's own node.
    if (components.isEmpty() && !nodes_.isEmpty()) {
        TreeView1->setCurrentItem(nodes_.first());
        ExpandingToPath = false;
        LoadFilesFromSelectedFolder(nodes_.first(), false);
    }
    if (!item.isEmpty()) {
        for (int row = 0; row < listModel->rowCount(); ++row) {
            if (listModel->text(row, 0) == item) {
                List1->selectRow(row);
                List1->scrollToRow(row);
                break;
            }
        }
    }
    // Also reached when a component was not found, so the flag cannot stay set and keep clicks
    // from listing files.
    ExpandingToPath = false;
}
