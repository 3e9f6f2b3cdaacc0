/*
 * Keeps a tree of nodes, lays the expanded ones out as rows, and draws, scrolls, selects, expands
 * and edits them, with every event free to add, delete or free nodes or the view. Each TTreeNode
 * owns its children, TTreeNodes owns the roots, and TTreeView keeps the selection, the scroll
 * offsets and a cached row list that TreeChanged marks stale. Nodes and the view hand out alive
 * tokens, and every step that calls an event checks them afterwards before it touches anything
 * again. Deletions go through one queue in TTreeNodes that a single outermost loop drains, so a
 * deletion started from an event only waits its turn. A TLayoutHold puts relayouts and
 * EnsureVisible calls off until the outermost hold ends.
 */
#include "platform/ui/lists/TreeView.h"

#include <algorithm>
#include <utility>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/text/SysUtils.h"
#include "platform/ui/controls/ClassicDraw.h"
#include "platform/user/User.h"

namespace {
// Side of the expand button's square, in pixels; SetIndent keeps the indent at 11 or more so the
// box fits in the button column.
constexpr int kButtonSize = 9;
// Blank space left and right of a label's text, so a label is its text width plus 4 pixels.
constexpr int kNodeTextMargin = 2;
// Rows scrolled for each WHEEL_DELTA of wheel movement.
constexpr int kTreeWheelRows = 3;
}  // namespace

// ---- TTreeNode ------------------------------------------------------------------------

TTreeNode::TTreeNode(TTreeNodes* Owner, TTreeNode* Parent)
    : owner_(Owner), parent_(Parent), level_(Parent ? Parent->level_ + 1 : 0) {}

// The token goes false first, so anyone holding it sees the node as gone even while its branch is
// still being freed. Each node taken from the list hands its children to the list before it is
// freed at the end of its turn, so its own destructor finds no children and goes no deeper. A
// branch 10,000 levels deep is freed at a constant stack depth.
TTreeNode::~TTreeNode() {
  *alive_ = false;
  // The branch goes from a list, not by each node freeing its children: a
  // deep tree would take a stack frame a level.
  std::vector<std::unique_ptr<TTreeNode>> branch = std::move(children_);
  while (!branch.empty()) {
    std::unique_ptr<TTreeNode> node = std::move(branch.back());
    branch.pop_back();
    for (auto& child : node->children_) branch.push_back(std::move(child));
    node->children_.clear();
  }
}

// A node with no owner has no view, and then the setters below only store their value.
TTreeView* TTreeNode::TreeView() const { return owner_ ? owner_->Owner() : nullptr; }

// A cached width of 0 never matches the font generation, which skips 0 when it wraps, so the next
// TextWidth measures the new text again.
void TTreeNode::SetText(const std::string& v) {
  if (v == text_) return;
  text_ = v;
  textWidthFont_ = 0;
  if (TTreeView* tv = TreeView()) tv->TreeChanged();
}

void TTreeNode::SetImageIndex(int v) {
  imageIndex_ = v;
  if (TTreeView* tv = TreeView()) tv->Invalidate();
}

void TTreeNode::SetSelectedIndex(int v) {
  selectedIndex_ = v;
  if (TTreeView* tv = TreeView()) tv->Invalidate();
}

void TTreeNode::SetHasChildren(bool v) {
  hasChildren_ = v;
  if (TTreeView* tv = TreeView()) tv->Invalidate();
}

// With a view, the change goes through DoExpand, so the events may refuse it and a childless node
// stays shut. Without a view, the flag is stored as given.
void TTreeNode::SetExpanded(bool v) {
  if (TTreeView* tv = TreeView()) tv->DoExpand(this, v);
  else expanded_ = v;
}

// Recurse expands this node and every node below it, parents before their children.
void TTreeNode::Expand(bool Recurse) {
  TTreeView* tv = TreeView();
  if (tv && Recurse) tv->ExpandBranches({this});
  else SetExpanded(true);
}

void TTreeNode::Collapse(bool Recurse) {
  TTreeView* tv = TreeView();
  if (tv && Recurse) tv->CollapseBranches({this});
  else SetExpanded(false);
}

// The view holds the only selection, so a node is selected exactly when it is the view's selected
// node.
bool TTreeNode::Selected() const {
  TTreeView* tv = TreeView();
  return tv && tv->Selected() == this;
}

// Unselecting clears the view's selection only when this node holds it; otherwise nothing happens.
void TTreeNode::SetSelected(bool v) {
  TTreeView* tv = TreeView();
  if (!tv) return;
  if (v) tv->SetSelected(this);
  else if (Selected()) tv->SetSelected(nullptr);
}

// Index counts only the direct children; anything outside 0 to Count()-1 throws EListError.
TTreeNode* TTreeNode::Item(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError("Tree view index out of bounds (" + std::to_string(Index) + ")");
  return children_[Index].get();
}

// A linear search of the sibling list, so GetNextSibling and GetPrevSibling each cost a pass over
// the siblings.
int TTreeNode::Index() const {
  const auto& sibs = owner_->SiblingsOf(parent_);
  for (int i = 0; i < int(sibs.size()); ++i)
    if (sibs[i].get() == this) return i;
  return -1;
}

// The position in pre-order over all nodes, shut branches included, found by walking from the
// first node: O(n).
int TTreeNode::AbsoluteIndex() const {
  int i = 0;
  for (TTreeNode* n = owner_->GetFirstNode(); n; n = n->GetNext(), ++i)
    if (n == this) return i;
  return -1;
}

TTreeNode* TTreeNode::GetNextSibling() const {
  const auto& sibs = owner_->SiblingsOf(parent_);
  const int i = Index();
  return i + 1 < int(sibs.size()) ? sibs[i + 1].get() : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const {
  const int i = Index();
  return i > 0 ? owner_->SiblingsOf(parent_)[i - 1].get() : nullptr;
}

// Pre-order successor: the first child if there is one, else the next sibling of this node or of
// its nearest ancestor that has one. Example: for root A with children B and C and root D after
// it, GetNext gives B after A, C after B and D after C.
TTreeNode* TTreeNode::GetNext() const {
  if (!children_.empty()) return children_.front().get();
  for (const TTreeNode* n = this; n; n = n->parent_)
    if (TTreeNode* s = n->GetNextSibling()) return s;
  return nullptr;
}

// True when every ancestor is expanded; it says nothing about whether the row is scrolled into
// view.
bool TTreeNode::IsVisible() const {
  for (TTreeNode* p = parent_; p; p = p->parent_)
    if (!p->expanded_) return false;
  return true;
}

// Empty when the node has no view or sits below a shut parent. The y position counts from the top
// row, so it can be negative or lie past the client area. Without TextOnly the rectangle spans the
// whole client width.
TRect TTreeNode::DisplayRect(bool TextOnly) const {
  TTreeView* tv = TreeView();
  if (!tv) return TRect{};
  const int row = tv->RowOf(this);
  if (row < 0) return TRect{};
  const int h = tv->RowHeight(), y = (row - tv->topRow_) * h;
  if (!TextOnly) return TRect{0, y, tv->ClientWidth(), y + h};
  return tv->LabelRect(this, row);
}

// Otherwise the shut ancestors are opened from the nearest one up. Each opening runs expansion
// events that may delete this node, so the loop and the final scroll stop once its token turns
// false.
void TTreeNode::MakeVisible() {
  TTreeView* view = TreeView();
  // The selection's parents are known open without a walk up a deep tree.
  if (view && view->selectionLine_.ParentsOpen(this)) {
    view->EnsureVisible(this);
    return;
  }
  auto alive = alive_;
  for (TTreeNode* p = parent_; p && *alive; p = p->parent_)
    if (!p->expanded_) p->SetExpanded(true);
  if (*alive)
    if (TTreeView* tv = TreeView()) tv->EnsureVisible(this);
}

// The node goes through the owner's deletion queue, so OnDeletion fires for it and for every node
// below it.
void TTreeNode::Delete() { owner_->Delete(this); }

bool TTreeNode::EditText() {
  TTreeView* tv = TreeView();
  return tv && tv->BeginEdit(this);
}

// Only this node's children are reordered, not its own place. The edit is cancelled first because
// sorting moves rows under the editor.
void TTreeNode::AlphaSort(bool Recurse) {
  if (TTreeView* tv = TreeView()) {
    tv->EndEdit(true);
    tv->SortSiblings(children_, Recurse);
    tv->TreeChanged();
  }
}

void TTreeNode::EndEdit(bool Cancel) {
  TTreeView* tv = TreeView();
  if (tv && tv->NodeEditing() == this) tv->EndEdit(Cancel);
}

// A node already going, or one whose children are already going, is skipped. keepTop makes the
// deletion stop once the children are gone and leave this node in place.
void TTreeNode::DeleteChildren() {
  if (going_ || childrenGoing_) return;
  childrenGoing_ = true;
  TTreeNodes::TDeletion deletion;
  deletion.top = this;
  deletion.keepTop = true;
  owner_->Run(std::move(deletion));
}

// ---- TTreeNodes -----------------------------------------------------------------------

TTreeNodes::TTreeNodes(TTreeView* Owner) : owner_(Owner) {}
TTreeNodes::~TTreeNodes() = default;

// The index is clamped to the sibling range: with 3 siblings, 7 appends and -1 puts the node
// first. The node takes its level from the parent at creation.
TTreeNode* TTreeNodes::InsertAt(TTreeNode* parent, int index, const std::string& s) {
  auto& sibs = SiblingsOf(parent);
  auto node = std::make_unique<TTreeNode>(this, parent);
  node->text_ = s;
  TTreeNode* out = node.get();
  sibs.insert(sibs.begin() + std::clamp(index, 0, int(sibs.size())), std::move(node));
  owner_->TreeChanged();
  return out;
}

// Appends after the last sibling of Sibling; a null Sibling appends a root.
TTreeNode* TTreeNodes::Add(TTreeNode* Sibling, const std::string& S) {
  TTreeNode* parent = Sibling ? Sibling->parent_ : nullptr;
  return InsertAt(parent, int(SiblingsOf(parent).size()), S);
}

TTreeNode* TTreeNodes::AddFirst(TTreeNode* Sibling, const std::string& S) {
  return InsertAt(Sibling ? Sibling->parent_ : nullptr, 0, S);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* Parent, const std::string& S) {
  return InsertAt(Parent, int(SiblingsOf(Parent).size()), S);
}

TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* Parent, const std::string& S) { return InsertAt(Parent, 0, S); }

// Puts the new node where Sibling stands, so Sibling moves one place on; a null Sibling appends a
// root.
TTreeNode* TTreeNodes::Insert(TTreeNode* Sibling, const std::string& S) {
  if (!Sibling) return InsertAt(nullptr, int(roots_.size()), S);
  return InsertAt(Sibling->parent_, Sibling->Index(), S);
}

// Null nodes, nodes of another tree and nodes already going are ignored, so a Delete from the
// node's own OnDeletion does nothing more.
void TTreeNodes::Delete(TTreeNode* Node) {
  if (!Node || Node->owner_ != this || Node->going_) return;
  Node->going_ = true;
  TDeletion deletion;
  deletion.top = Node;
  Run(std::move(deletion));
}

// A deletion with no top node stands for a Clear.
void TTreeNodes::Clear() {
  // A Clear under way takes whatever is there when it ends.
  for (const TDeletion& d : deletions_)
    if (!d.top) return;
  Run(TDeletion{});
}

// Deletions form a stack drained from the back. A call made while draining, such as from
// OnDeletion, only pushes and returns, and the outermost call runs the lot. topAlive tells whether
// the top node is still there, and path holds the nodes from the top down to the one being worked
// on.
void TTreeNodes::Run(TDeletion deletion) {
  if (deletion.top) {
    deletion.topAlive = deletion.top->AliveToken();
    deletion.path.push_back(deletion.top);
  }
  deletions_.push_back(std::move(deletion));
  if (deleting_) return;
  deleting_ = true;
  TTreeView* tv = owner_;
  auto view = tv->AliveToken();
  // An exception from an event drops what waits: the nodes it marked may be
  // deleted again.
  struct TUnwind {
    TTreeNodes* nodes;
    std::shared_ptr<const bool> view;
    // On a normal end deleting_ is already false and nothing is done here; this runs only when an
    // exception leaves the loop early, or when the view is gone.
    ~TUnwind() {
      if (!*view || !nodes->deleting_) return;
      for (const TDeletion& d : nodes->deletions_) {
        if (!d.top || !*d.topAlive) continue;
        d.top->childrenGoing_ = false;
        for (TTreeNode* n : d.path) n->going_ = false;
      }
      // A Clear's update ends without a relayout: nothing calls out here.
      for (const TDeletion& d : nodes->deletions_)
        if (!d.top && d.started && nodes->updateCount_ > 0) --nodes->updateCount_;
      nodes->deletions_.clear();
      nodes->deleting_ = false;
    }
  } unwind{this, view};
  // Holds the selection move of the step that empties the queue; it is told only after the hold's
  // relayout. Moves made while other deletions still wait are told at once in Step.
  TSelectionMove first;
  {
    // All that goes goes with one relayout, not one a node: each relayout
    // goes over every row left.
    TTreeView::TLayoutHold hold(tv);
    while (!deletions_.empty())
      if (!Step(first)) return;
    deleting_ = false;
  }
  // The relayout may have called out: told only while the move stands.
  if (*view) TellMove(first);
}

// Does one unit of work on the newest deletion and returns false only when the view was freed. A
// Clear first cancels the edit and opens an update, then pushes a deletion for the last root each
// time until no roots remain. A node deletion walks down to the last child, then tells, ends the
// edit of and unlinks each leaf in turn.
bool TTreeNodes::Step(TSelectionMove& first) {
  TTreeView* tv = owner_;
  auto view = tv->AliveToken();
  TDeletion& d = deletions_.back();
  if (!d.top) {
    if (!d.started) {
      d.started = true;
      // Cancelling the edit can call out, so the view is checked before the update is opened.
      tv->EndEdit(true);
      if (!*view) return false;
      BeginUpdate();
      return true;
    }
    // Root by root from the last, until none is left; one a deletion under
    // way takes already goes by this one, and that one finds it gone.
    if (roots_.empty()) {
      deletions_.pop_back();
      EndUpdate();
      return true;
    }
    TDeletion next;
    next.top = roots_.back().get();
    // Marked as going before it is queued, so a Delete of it from an event is ignored.
    next.top->going_ = true;
    Run(std::move(next));
    return true;
  }
  // A deletion of a node above took it all.
  if (!*d.topAlive) {
    deletions_.pop_back();
    return true;
  }
  TTreeNode* node = d.path.back();
  // Its children first, the last first; those the events add go too.
  if (!node->children_.empty()) {
    // A selection below moves here at once, not from sibling to sibling as
    // each goes; an event may have put it below again since.
    if (tv->selectionLine_.LiesBelow(tv->selected_, node)) {
      // The selection moves to the node without an event. selectionMoved records it for a keepTop
      // deletion, whose node stays and so never runs Unlink to report the move.
      tv->selected_ = node;
      if (node == d.top) d.selectionMoved = true;
    }
    TTreeNode* child = node->children_.back().get();
    child->going_ = true;
    d.path.push_back(child);
    return true;
  }
  TSelectionMove move;
  // With keepTop, the top node stays once its last child has gone, and only the move onto it is
  // reported.
  if (d.keepTop && node == d.top) {
    node->childrenGoing_ = false;
    move = TSelectionMove{d.selectionMoved, node, std::move(d.topAlive)};
    deletions_.pop_back();
  } else {
    // Its OnDeletion (once) and the end of its edit, until neither calls
    // out any more: an event may add a child, select it or edit the node
    // again, and all that goes with the node.
    const bool edited = tv->editing_.Active() && tv->editNode_ == node;
    // Each step returns after a call out, so the next step looks again for children the event may
    // have added before the node is unlinked.
    if (!node->deletionTold_) {
      node->deletionTold_ = true;
      tv->NodeDeleting(node);
      return *view;
    }
    if (edited) {
      tv->EndEdit(true);
      return *view;
    }
    d.path.pop_back();
    const bool wasTop = d.path.empty();
    move = Unlink(node);
    // The path is empty once the top node itself has gone, which ends this deletion.
    if (wasTop) deletions_.pop_back();
  }
  if (deletions_.empty()) {
    first = std::move(move);
    return true;
  }
  return TellMove(move);
}

// Detaches the node from its siblings and frees it. If it was selected, the selection passes to
// its next sibling, else to the previous one, else to its parent, with no event here. Example:
// deleting the selected middle child of three selects the third.
TTreeNodes::TSelectionMove TTreeNodes::Unlink(TTreeNode* node) {
  TTreeView* tv = owner_;
  if (node == tv->clickNode_) {
    tv->clickNode_ = nullptr;
    tv->editing_.DisarmClick();
  }
  TSelectionMove move;
  move.moved = tv->selected_ == node;
  if (move.moved) {
    move.to = node->GetNextSibling();
    if (!move.to) move.to = node->GetPrevSibling();
    if (!move.to) move.to = node->parent_;
    if (move.to) move.toAlive = move.to->AliveToken();
  }
  // Deletions mostly take the last sibling: look from the end.
  auto& sibs = SiblingsOf(node->parent_);
  // The search runs from the end, and the reverse iterator's base is stepped back one to erase the
  // element the search found.
  auto at = std::find_if(sibs.rbegin(), sibs.rend(), [node](const auto& n) { return n.get() == node; });
  std::unique_ptr<TTreeNode> gone = std::move(*at);
  sibs.erase(std::next(at).base());
  // The selection moves before the node is freed, so selected_ never points at a freed node.
  if (move.moved) tv->selected_ = move.to;
  gone.reset();
  tv->TreeChanged();
  return move;
}

// Fires OnChange only when the selection really moved, the view is not being torn down, and the
// selection still rests on the target, which is still alive. An event may have changed any of
// these since. The return value says whether the view survived.
bool TTreeNodes::TellMove(const TSelectionMove& move) {
  TTreeView* tv = owner_;
  if (!move.moved || tv->destroying_ || !tv->OnChange || tv->selected_ != move.to || (move.to && !*move.toAlive))
    return true;
  auto view = tv->AliveToken();
  tv->OnChange(tv, move.to);
  return *view;
}

// Counts every node, shut branches included, by a pre-order walk: O(n) for each call.
int TTreeNodes::Count() const {
  int n = 0;
  for (TTreeNode* node = GetFirstNode(); node; node = node->GetNext()) ++n;
  return n;
}

TTreeNode* TTreeNodes::Item(int Index) const {
  int i = 0;
  for (TTreeNode* node = GetFirstNode(); node; node = node->GetNext(), ++i)
    if (i == Index) return node;
  throw EListError("Tree view index out of bounds (" + std::to_string(Index) + ")");
}

// Only the outermost EndUpdate relayouts; an EndUpdate with no matching BeginUpdate is ignored.
void TTreeNodes::EndUpdate() {
  if (updateCount_ > 0 && --updateCount_ == 0) owner_->TreeChanged();
}

// ---- TTreeView: properties --------------------------------------------------------------

TTreeView::TTreeView(TComponent* AOwner) : TCustomControl(AOwner), items_(std::make_unique<TTreeNodes>(this)) {
  // Default control style, colour, tab stop and size of 121 by 97 pixels.
  ControlStyle = csCaptureMouse | csOpaque | csDoubleClicks | csClickEvents | csDisplayDragImage;
  SetColor(clWindow);
  SetTabStop(true);
  SetBounds(0, 0, 121, 97);
}

// destroying_ makes TreeChanged, BeginEdit, EndEdit and TellMove do nothing. The events and the
// selection are cleared before the roots go, so the freeing of the nodes calls out to no one.
TTreeView::~TTreeView() {
  destroying_ = true;
  // The editor goes without ending events; the view is half gone for them.
  editing_.Destroy();
  editNode_ = nullptr;
  clickNode_ = nullptr;
  OnDeletion = nullptr;
  OnChange = nullptr;
  selected_ = nullptr;
  items_->roots_.clear();
}

void TTreeView::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  Params.ExStyle |= WS_EX_CLIENTEDGE;
}

// Scroll bars need a window handle, which UpdateScrollBars finds missing before this point.
void TTreeView::CreateWnd() {
  TCustomControl::CreateWnd();
  UpdateScrollBars();
}

void TTreeView::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  // The row height and label positions depend on the image list, so losing it calls for a
  // relayout.
  if (Operation == opRemove && AComponent == images_) {
    images_ = nullptr;
    TreeChanged();
  }
}

void TTreeView::SetImages(TImageList* v) {
  if (v == images_) return;
  if (images_) images_->RemoveFreeNotification(this);
  images_ = v;
  if (v) v->FreeNotification(this);
  TreeChanged();
}

void TTreeView::SetShowLines(bool v) {
  showLines_ = v;
  Invalidate();
}

void TTreeView::SetShowButtons(bool v) {
  showButtons_ = v;
  Invalidate();
}

void TTreeView::SetShowRoot(bool v) {
  showRoot_ = v;
  TreeChanged();
}

void TTreeView::SetIndent(int v) {
  // Never narrower than the button plus a pixel on each side: 11 pixels.
  indent_ = std::max(v, kButtonSize + 2);
  TreeChanged();
}

void TTreeView::FullExpand() {
  std::vector<TTreeNode*> roots;
  roots.reserve(items_->roots_.size());
  for (auto& n : items_->roots_) roots.push_back(n.get());
  ExpandBranches(roots);
}

// Each node is expanded before its children are pushed, so children its OnExpanding adds are
// walked too. A node left shut still has its children expanded.
void TTreeView::ExpandBranches(const std::vector<TTreeNode*>& tops) {
  auto alive = AliveToken();
  TLayoutHold hold(this);
  // Depth first, parents before children; the events may add, delete or
  // refuse nodes on the way, so every node is checked alive before use.
  std::vector<std::pair<TTreeNode*, std::shared_ptr<const bool>>> stack;
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) stack.emplace_back(*it, (*it)->AliveToken());
  while (!stack.empty() && *alive) {
    auto [node, nodeAlive] = std::move(stack.back());
    stack.pop_back();
    if (!*nodeAlive) continue;
    DoExpand(node, true);
    if (!*alive || !*nodeAlive) continue;
    // Children OnExpanding added are there by now.
    for (auto it = node->children_.rbegin(); it != node->children_.rend(); ++it)
      stack.emplace_back(it->get(), (*it)->AliveToken());
  }
}

void TTreeView::AlphaSort() {
  EndEdit(true);
  SortSiblings(items_->roots_, true);
  TreeChanged();
}

// Each sibling list is ordered with stable_sort by AnsiCompareText, so nodes with equal text keep
// their order. With recurse, the child lists are queued and sorted in turn.
void TTreeView::SortSiblings(std::vector<std::unique_ptr<TTreeNode>>& nodes, bool recurse) {
  using TNodePtr = std::unique_ptr<TTreeNode>;
  // Level by level from a list: a deep tree must not take a stack frame a level.
  std::vector<std::vector<TNodePtr>*> pending{&nodes};
  while (!pending.empty()) {
    std::vector<TNodePtr>& siblings = *pending.back();
    pending.pop_back();
    std::stable_sort(siblings.begin(), siblings.end(),
                     [](const TNodePtr& a, const TNodePtr& b) { return AnsiCompareText(a->text_, b->text_) < 0; });
    if (recurse)
      for (auto& n : siblings)
        if (!n->children_.empty()) pending.push_back(&n->children_);
  }
}

void TTreeView::FullCollapse() {
  std::vector<TTreeNode*> roots;
  roots.reserve(items_->roots_.size());
  for (auto& n : items_->roots_) roots.push_back(n.get());
  CollapseBranches(roots);
}

// A post-order walk: the node is pushed back once with childrenDone set, and its children are
// pushed above it. Example: for A with child B, B is shut before A.
void TTreeView::CollapseBranches(const std::vector<TTreeNode*>& tops) {
  auto alive = AliveToken();
  TLayoutHold hold(this);
  // Children before their parent. The events may delete any node, the view
  // too, so the children are taken when a node is reached and each is
  // checked alive before use; one deleted on the way is skipped with all
  // below it, and its siblings are still shut.
  struct TStep {
    TTreeNode* node;
    std::shared_ptr<const bool> nodeAlive;
    bool childrenDone;
  };
  std::vector<TStep> stack;
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) stack.push_back({*it, (*it)->AliveToken(), false});
  while (!stack.empty() && *alive) {
    TStep step = std::move(stack.back());
    stack.pop_back();
    if (!*step.nodeAlive) continue;
    if (step.childrenDone) {
      DoExpand(step.node, false);
      continue;
    }
    TTreeNode* node = step.node;
    stack.push_back({node, std::move(step.nodeAlive), true});
    for (auto it = node->children_.rbegin(); it != node->children_.rend(); ++it)
      stack.push_back({it->get(), (*it)->AliveToken(), false});
  }
}

// ---- Layout -------------------------------------------------------------------------------

const std::vector<TTreeNode*>& TTreeView::Rows() const {
  // The cache holds the rows in pre-order; TreeChanged marks it stale. Roots and children are
  // pushed in reverse so the first of each is popped first.
  if (!rowsValid_) {
    rows_.clear();
    // Depth-first over expanded nodes only.
    std::vector<TTreeNode*> stack;
    for (auto it = items_->roots_.rbegin(); it != items_->roots_.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
      TTreeNode* n = stack.back();
      stack.pop_back();
      rows_.push_back(n);
      if (n->expanded_)
        for (auto it = n->children_.rbegin(); it != n->children_.rend(); ++it) stack.push_back(it->get());
    }
    rowsValid_ = true;
  }
  return rows_;
}

// A linear search of the rows; -1 for a node below a shut parent.
int TTreeView::RowOf(const TTreeNode* node) const {
  const auto& rows = Rows();
  auto it = std::find(rows.begin(), rows.end(), node);
  return it == rows.end() ? -1 : int(it - rows.begin());
}

// The taller of the font's text cell plus 2 and the image height plus 1. textMeasures_ counts
// measurements.
int TTreeView::RowHeight() const {
  ++textMeasures_;
  return std::max(TextCellHeight(Font()) + 2, images_ ? images_->Height() + 1 : 0);
}

// Level times indent, one indent less when roots are hidden, minus the horizontal scroll. Example:
// indent 19, level 2, roots hidden, scroll 10 gives (2-1)*19-10 = 9.
int TTreeView::NodeLeft(const TTreeNode* node) const {
  return (node->Level() + (showRoot_ ? 0 : -1)) * indent_ - hScroll_;
}

TRect TTreeView::LabelRect(const TTreeNode* node, int row) const {
  const int h = RowHeight(), y = (row - topRow_) * h;
  const int x = LabelLeft(node);
  return TRect{x, y, x + TextWidth(node) + 2 * kNodeTextMargin, y + h};
}

// The label starts after the button column and, with images, after the image and one margin.
int TTreeView::LabelLeft(const TTreeNode* node) const {
  return NodeLeft(node) + indent_ + (images_ ? images_->Width() + kNodeTextMargin : 0);
}

// Cached per node. The cache is valid while its stamp equals the font generation, which goes up on
// each font change.
int TTreeView::TextWidth(const TTreeNode* node) const {
  if (node->textWidthFont_ != fontGeneration_) {
    ++textMeasures_;
    node->textWidth_ = MeasureClassicText(Font(), node->text_, TRect{}, DT_SINGLELINE | DT_NOPREFIX).Width();
    node->textWidthFont_ = fontGeneration_;
  }
  return node->textWidth_;
}

int TTreeView::VisibleRowCount() const { return std::max(0, ClientHeight() / RowHeight()); }

// hScroll_ is added back because LabelLeft takes it off, so the width does not depend on the
// scroll position.
int TTreeView::ContentWidth() const {
  // Across the rows only: nothing here may cost more than a few additions a row.
  int w = 0;
  for (const TTreeNode* node : Rows())
    w = std::max(w, LabelLeft(node) + TextWidth(node) + 2 * kNodeTextMargin + hScroll_);
  return w;
}

TTreeNode* TTreeView::TopItem() const {
  const auto& rows = Rows();
  return topRow_ < int(rows.size()) ? rows[topRow_] : nullptr;
}

void TTreeView::SetTopItem(TTreeNode* v) {
  const int row = RowOf(v);
  if (row >= 0) SetTopRow(row);
}

// Only the row is looked up from Y; any X inside the client area hits the whole row.
TTreeNode* TTreeView::GetNodeAt(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= ClientWidth() || Y >= ClientHeight()) return nullptr;
  const int row = topRow_ + Y / RowHeight();
  const auto& rows = Rows();
  return row < int(rows.size()) ? rows[row] : nullptr;
}

// Holds nest by count; only the outermost one, when it goes, runs the relayout and the
// EnsureVisible put off until then.
TTreeView::TLayoutHold::TLayoutHold(TTreeView* view) : view_(view), alive_(view->AliveToken()) {
  ++view->layoutHolds_;
}

TTreeView::TLayoutHold::~TLayoutHold() {
  // A freed view is left alone. The relayout calls out, so the view is checked again before
  // scrolling.
  if (!*alive_ || --view_->layoutHolds_ > 0) return;
  if (view_->layoutOwed_) {
    view_->layoutOwed_ = false;
    view_->TreeChanged();
    if (!*alive_) return;
  }
  if (const TTreeNode* node = view_->ensureNode_) {
    auto nodeAlive = std::move(view_->ensureAlive_);
    view_->ensureNode_ = nullptr;
    if (*nodeAlive) view_->EnsureVisible(node);
  }
}

// The row cache is always marked stale. The rest waits while an update is open, during teardown,
// or inside a hold, where it is recorded as owed.
void TTreeView::TreeChanged() {
  rowsValid_ = false;
  if (items_->updateCount_ > 0 || destroying_) return;
  if (layoutHolds_ > 0) {
    layoutOwed_ = true;
    return;
  }
  UpdateScrollBars();
  Invalidate();
  PlaceEditor();
}

void TTreeView::UpdateScrollBars() {
  // The guard stops re-entry, such as from a WM_SIZE that showing or hiding a bar may send.
  if (updatingBars_ || !HandleAllocated()) return;
  ++layouts_;
  updatingBars_ = true;
  HWND h = Handle();
  // The widest label does not depend on the client size: measured once.
  const int width = ContentWidth();
  for (int pass = 0; pass < 3; ++pass) {
    const TRect before = ClientRect();
    const int count = int(Rows().size()), page = VisibleRowCount();
    // Example: 50 rows with 20 in view give a range of 0 to 49, a page of 20, and a top row of at
    // most 30.
    topRow_ = std::clamp(topRow_, 0, std::max(0, count - page));
    SCROLLINFO v;
    v.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    if (count > page) {
      v.nMax = count - 1;
      v.nPage = UINT(std::max(page, 1));
      v.nPos = topRow_;
    }
    SetScrollInfo(h, SB_VERT, &v, TRUE);
    const int room = ClientWidth();
    hScroll_ = std::clamp(hScroll_, 0, std::max(0, width - room));
    SCROLLINFO hz;
    hz.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    if (width > room) {
      hz.nMax = width - 1;
      hz.nPage = UINT(room);
      hz.nPos = hScroll_;
    }
    SetScrollInfo(h, SB_HORZ, &hz, TRUE);
    if (ClientRect() == before) break;
  }
  updatingBars_ = false;
}

// Any real scroll cancels an edit, since the editor would no longer sit on its node.
void TTreeView::SetTopRow(int v) {
  v = std::clamp(v, 0, std::max(0, int(Rows().size()) - VisibleRowCount()));
  if (v == topRow_) return;
  EndEdit(true);
  topRow_ = v;
  if (HandleAllocated()) ::SetScrollPos(Handle(), SB_VERT, v, TRUE);
  Invalidate();
}

void TTreeView::SetHScroll(int v) {
  v = std::clamp(v, 0, std::max(0, ContentWidth() - ClientWidth()));
  if (v == hScroll_) return;
  EndEdit(true);
  hScroll_ = v;
  if (HandleAllocated()) ::SetScrollPos(Handle(), SB_HORZ, v, TRUE);
  Invalidate();
}

// Inside a hold, only the last node asked for is remembered, unless now is set. A call with now
// clears a pending request for the same node.
void TTreeView::EnsureVisible(const TTreeNode* node, bool now) {
  // Within a hold the rows are laid out when it goes: the node shows then.
  if (layoutHolds_ > 0 && !now) {
    ensureNode_ = node;
    ensureAlive_ = node->AliveToken();
    return;
  }
  if (ensureNode_ == node) {
    ensureNode_ = nullptr;
    ensureAlive_.reset();
  }
  const int row = RowOf(node), page = std::max(1, VisibleRowCount());
  if (row < 0) return;
  // Scrolls as little as it can: a row above comes to the top, a row below to the last line in
  // view. Example: page 10, top row 5, row 20 gives a top row of 11.
  if (row < topRow_) SetTopRow(row);
  else if (row >= topRow_ + page) SetTopRow(row - page + 1);
}

// ---- Selection, expansion, deletion ----------------------------------------------------

void TTreeView::SetSelected(TTreeNode* v) {
  // OnChanging may refuse the change or delete the node. MakeVisible may open parents and run
  // their events. Each is checked before the selection moves, and OnChange fires last.
  if (v == selected_) return;
  auto alive = AliveToken();
  std::shared_ptr<const bool> nodeAlive = v ? v->AliveToken() : nullptr;
  bool allow = true;
  if (OnChanging) OnChanging(this, v, allow);
  if (!*alive || !allow || (nodeAlive && !*nodeAlive)) return;
  if (v) {
    v->MakeVisible();
    if (!*alive || !*nodeAlive) return;
  }
  selected_ = v;
  Invalidate();
  if (OnChange) OnChange(this, v);
}

// Returns whether the node and the view survive, and false when the change is refused or an expand
// finds no children. A node already in the wanted state returns true without any event.
bool TTreeView::DoExpand(TTreeNode* node, bool expand) {
  if (node->expanded_ == expand) return true;
  if (expand && !node->HasChildren()) return false;
  auto alive = AliveToken();
  auto nodeAlive = node->AliveToken();
  bool allow = true;
  if (expand && OnExpanding) OnExpanding(this, node, allow);
  if (!expand && OnCollapsing) OnCollapsing(this, node, allow);
  if (!*alive || !*nodeAlive || !allow) return false;
  // Children added by OnExpanding count; a node left without any stays shut.
  if (expand && !node->HasChildren()) return false;
  // An edit below a branch being shut is cancelled, since its node leaves the rows.
  if (!expand && editing_.Active() && editLine_.LiesBelow(editNode_, node)) EndEdit(true);
  node->expanded_ = expand;
  selectionLine_.Changed(node);
  TreeChanged();
  // Shutting a branch that holds the selection moves the selection onto the branch's node, with
  // the usual selection events.
  if (!expand && selectionLine_.LiesBelow(selected_, node)) {
    SetSelected(node);
    if (!*alive || !*nodeAlive) return false;
  }
  if (expand && OnExpanded) OnExpanded(this, node);
  if (!expand && OnCollapsed) OnCollapsed(this, node);
  return *alive && *nodeAlive;
}

// The node lies below top when its cached ancestor at top's level is top. Nodes at top's level or
// above never do.
bool TTreeView::TNodeLine::LiesBelow(const TTreeNode* node, const TTreeNode* top) {
  if (!node || !top || top->Level() >= node->Level()) return false;
  Follow(node);
  return parents_[top->Level()].node == top;
}

// parents_ caches the chain of ancestors of one node, indexed by level, and shut_ is the
// shallowest shut one, or kNone. Only the part that differs from the node before is walked, so for
// a sibling of that node the walk ends at once.
void TTreeView::TNodeLine::Follow(const TTreeNode* node) {
  if (node == of_ && ofAlive_ && *ofAlive_) return;
  // The parents shared with the node of before stay, from the deepest
  // still there up (a node keeps its parents, so all above it are there).
  fresh_.clear();
  const TTreeNode* p = node->Parent();
  for (; p; p = p->Parent()) {
    const size_t level = size_t(p->Level());
    if (level < parents_.size() && parents_[level].node == p && *parents_[level].alive) break;
    fresh_.push_back(p);
  }
  parents_.resize(p ? p->Level() + 1 : 0);
  // A shut_ level cut off with the part of the chain dropped no longer applies. The fresh
  // ancestors go in from the shallowest, so the first shut one met sets it.
  if (shut_ != kNone && shut_ >= parents_.size()) shut_ = kNone;
  for (auto it = fresh_.rbegin(); it != fresh_.rend(); ++it) {
    if (shut_ == kNone && !(*it)->Expanded()) shut_ = parents_.size();
    parents_.push_back({*it, (*it)->AliveToken()});
  }
  of_ = node;
  ofAlive_ = node->AliveToken();
}

// For the followed node, its parents are open exactly when nothing on the chain is shut. For an
// ancestor on the chain, only a shut level at or below its own leaves its parents open. Example:
// with shut_ 3, a node at level 2 is open and one at level 4 is not.
bool TTreeView::TNodeLine::ParentsOpen(const TTreeNode* node) const {
  if (node == of_ && ofAlive_ && *ofAlive_) return shut_ == kNone;
  const size_t level = size_t(node->Level());
  return level < parents_.size() && parents_[level].node == node && *parents_[level].alive &&
         (shut_ == kNone || shut_ >= level);
}

// Keeps shut_ in step when a node on the chain opens or shuts. Opening the shut node looks deeper
// for the next shut one. A dead entry found on the way truncates the chain, and the followed node
// is forgotten.
void TTreeView::TNodeLine::Changed(const TTreeNode* node) {
  const size_t level = size_t(node->Level());
  if (level >= parents_.size() || parents_[level].node != node || !*parents_[level].alive) return;
  if (!node->Expanded()) {
    if (shut_ == kNone || level < shut_) shut_ = level;
    return;
  }
  if (level != shut_) return;
  shut_ = kNone;
  for (size_t l = level + 1; l < parents_.size(); ++l) {
    // Those below one that went went with it.
    if (!*parents_[l].alive) {
      parents_.resize(l);
      of_ = nullptr;
      ofAlive_.reset();
      break;
    }
    if (!parents_[l].node->Expanded()) {
      shut_ = l;
      break;
    }
  }
}

// The edit of a node being deleted is cancelled before OnDeletion, and OnDeletion is skipped if
// that freed the node or the view.
void TTreeView::NodeDeleting(TTreeNode* node) {
  if (editing_.Active() && node == editNode_) {
    auto nodeAlive = node->AliveToken();
    auto alive = AliveToken();
    EndEdit(true);
    if (!*alive || !*nodeAlive) return;
  }
  if (OnDeletion) OnDeletion(this, node);
}

// ---- Label editing ------------------------------------------------------------------------

bool TTreeView::BeginEdit(TTreeNode* node) {
  // Another node's edit is committed first. The node is then selected, OnEditing is asked, and the
  // node is brought into view. After each of these, the node, the view and the absence of an edit
  // begun meanwhile by an event are checked again.
  if (ReadOnly || !node || node->TreeView() != this || destroying_) return false;
  if (editing_.Active() && editNode_ == node) return true;
  auto alive = AliveToken();
  auto nodeAlive = node->AliveToken();
  if (editing_.Active()) {
    EndEdit(false);
    if (!*alive || !*nodeAlive) return false;
  }
  clickNode_ = nullptr;
  editing_.DisarmClick();
  // The edited node becomes the selected one (OnChanging may refuse that).
  if (selected_ != node) {
    SetSelected(node);
    if (!*alive || !*nodeAlive || selected_ != node) return false;
  }
  bool allow = true;
  if (OnEditing) OnEditing(this, node, allow);
  if (!*alive || !*nodeAlive || !allow || ReadOnly || editing_.Active() || !CanFocus()) return false;
  node->MakeVisible();
  if (!*alive || !*nodeAlive || editing_.Active() || RowOf(node) < 0) return false;
  // The editor opens over its node in view, within a hold too: a scroll
  // left for the hold's end would cancel the edit.
  EnsureVisible(node, true);
  if (!*alive || !*nodeAlive || editing_.Active()) return false;
  editNode_ = node;
  // The editor opens over the label, and its commit or cancel comes back through EndEdit.
  editing_.Open(node->text_, node->DisplayRect(true), [this](bool cancel) { EndEdit(cancel); });
  return true;
}

// The text is read before the editor closes. The edit node is cleared first, so the edit counts as
// over during the close. A commit lets OnEdited change the text before it is stored.
void TTreeView::EndEdit(bool Cancel) {
  if (!editing_.Active()) return;
  TTreeNode* node = editNode_;
  auto nodeAlive = node->AliveToken();
  std::string text = editing_.Editor()->Text();
  editNode_ = nullptr;
  auto alive = AliveToken();
  editing_.Close();
  if (!*alive || Cancel || !*nodeAlive || destroying_) return;
  if (OnEdited) OnEdited(this, node, text);
  if (*alive && *nodeAlive) node->SetText(text);
}

void TTreeView::PlaceEditor() {
  if (!editing_.Active()) return;
  // An edited node that has left the rows loses its edit; otherwise the editor moves to the node's
  // new label.
  if (RowOf(editNode_) < 0) EndEdit(true);
  else editing_.Place(editNode_->DisplayRect(true));
}

void TTreeView::ClickTimerFired() {
  TTreeNode* node = clickNode_;
  auto nodeAlive = std::move(clickNodeAlive_);
  clickNode_ = nullptr;
  // The delayed second click edits only if the node is still alive and selected and the view still
  // has the focus.
  if (node && nodeAlive && *nodeAlive && node == selected_ && Focused()) BeginEdit(node);
}

// ---- Input --------------------------------------------------------------------------------

void TTreeView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  auto alive = AliveToken();
  // Any press, the second of a double click too, stops a pending edit.
  clickNode_ = nullptr;
  editing_.DisarmClick();
  const bool wasFocused = Focused();
  if (CanFocus() && !Focused()) {
    SetFocus();
    if (!*alive) return;
  }
  if (Button == TMouseButton::mbLeft) {
    if (TTreeNode* node = GetNodeAt(X, Y)) {
      const int left = NodeLeft(node);
      // The button column is the indent-wide strip left of the image and label. A click there on a
      // node with children toggles it; a click anywhere else in the row selects the node.
      const bool onButton = showButtons_ && (node->parent_ || showRoot_) && X >= left && X < left + indent_;
      // A plain second click on the selected node's text.
      if (wasFocused && !ReadOnly && node == selected_ && !(Shift & (ssShift | ssCtrl | ssDouble)) &&
          node->DisplayRect(true).Contains(TPoint{X, Y})) {
        clickNode_ = node;
        clickNodeAlive_ = node->AliveToken();
      }
      if (onButton && node->HasChildren()) DoExpand(node, !node->expanded_);
      else SetSelected(node);
      if (!*alive) return;
    }
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

// The candidate click is kept only if the left button is released over the same label, still
// selected.
void TTreeView::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  auto alive = AliveToken();
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (!*alive || !clickNode_) return;
  // The timer starts at the release, so a long press never edits.
  if (Button == TMouseButton::mbLeft && *clickNodeAlive_ && clickNode_ == selected_ &&
      clickNode_->DisplayRect(true).Contains(TPoint{X, Y}))
    editing_.ArmClick();
  else
    clickNode_ = nullptr;
}

void TTreeView::DblClick() {
  auto alive = AliveToken();
  TCustomControl::DblClick();
  // A double click toggles the selected node's expansion.
  if (*alive && selected_ && selected_->HasChildren()) DoExpand(selected_, !selected_->expanded_);
}

// Keys move the selection by rows in view. With nothing selected, any moving key goes to the first
// row. Left shuts the node or goes to its parent; Right opens it or goes to its first child. The
// multiply key on the keypad expands the whole branch.
void TTreeView::KeyDown(Word& Key, TShiftState Shift) {
  auto alive = AliveToken();
  clickNode_ = nullptr;
  editing_.DisarmClick();
  TCustomControl::KeyDown(Key, Shift);
  if (!*alive || Key == 0) return;
  if (Key == VK_F2) {
    if (selected_) BeginEdit(selected_);
    return;
  }
  const auto& rows = Rows();
  if (rows.empty()) return;
  const int cur = selected_ ? RowOf(selected_) : -1;
  const int page = std::max(1, VisibleRowCount());
  int to = cur;
  switch (Key) {
    case VK_UP: to = cur - 1; break;
    case VK_DOWN: to = cur + 1; break;
    case VK_PRIOR: to = cur - page; break;
    case VK_NEXT: to = cur + page; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = int(rows.size()) - 1; break;
    case VK_LEFT:
      if (!selected_) break;
      if (selected_->expanded_) DoExpand(selected_, false);
      else if (selected_->parent_) SetSelected(selected_->parent_);
      return;
    case VK_RIGHT:
      if (!selected_) break;
      if (!selected_->expanded_) DoExpand(selected_, true);
      else if (TTreeNode* child = selected_->GetFirstChild()) SetSelected(child);
      return;
    case VK_ADD:
      if (selected_) DoExpand(selected_, true);
      return;
    case VK_SUBTRACT:
      if (selected_) DoExpand(selected_, false);
      return;
    case VK_MULTIPLY:
      if (selected_) selected_->Expand(true);
      return;
    default: return;
  }
  // The target is clamped to the rows: Page Down from row 45 of 50 with 10 rows in view selects
  // row 49.
  if (cur < 0) to = 0;
  to = std::clamp(to, 0, int(rows.size()) - 1);
  SetSelected(rows[to]);
}

// Typed '+' and '-' characters expand and shut the selected node.
void TTreeView::KeyPress(std::string& Key) {
  auto alive = AliveToken();
  TCustomControl::KeyPress(Key);
  if (!*alive || !selected_) return;
  if (Key == "+") DoExpand(selected_, true);
  else if (Key == "-") DoExpand(selected_, false);
}

bool TTreeView::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  if (TCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  // Integer division: each 120 units scroll 3 rows, so -240 moves the top row down 6, and smaller
  // deltas do not scroll.
  SetTopRow(topRow_ - WheelDelta / WHEEL_DELTA * kTreeWheelRows);
  return true;
}

void TTreeView::Dispatch(TMessage& Message) {
  bool fired = false;
  // The in-place editor's messages, the click timer's among them, are handled first.
  if (editing_.HandleMessage(Message, fired)) {
    if (fired) ClickTimerFired();
    return;
  }
  switch (Message.Msg) {
    case WM_GETDLGCODE: Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return;
    case WM_ERASEBKGND: Message.Result = 1; return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: Invalidate(); break;
    case WM_HSCROLL:
    case WM_VSCROLL: {
      // Only the window's own bars are handled here. Vertical steps are rows; horizontal steps are
      // 8 pixels and a page is the client width. SB_BOTTOM asks for 1<<20, which the setters clamp
      // to the end.
      if (Message.LParam != 0) break;
      const bool horizontal = Message.Msg == WM_HSCROLL;
      const int pos = horizontal ? hScroll_ : topRow_;
      const int line = horizontal ? 8 : 1;
      const int page = horizontal ? ClientWidth() : std::max(1, VisibleRowCount());
      int to = pos;
      switch (LOWORD(Message.WParam)) {
        case SB_LINEUP: to = pos - line; break;
        case SB_LINEDOWN: to = pos + line; break;
        case SB_PAGEUP: to = pos - page; break;
        case SB_PAGEDOWN: to = pos + page; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: to = HIWORD(Message.WParam); break;
        case SB_TOP: to = 0; break;
        case SB_BOTTOM: to = 1 << 20; break;
        default: return;
      }
      if (horizontal) SetHScroll(to);
      else SetTopRow(to);
      return;
    }
    default: break;
  }
  TCustomControl::Dispatch(Message);
  // A font change bumps the generation, skipping 0, which marks every cached text width stale.
  if (Message.Msg == CM_FONTCHANGED && ++fontGeneration_ == 0) fontGeneration_ = 1;
  if (Message.Msg == WM_SIZE || Message.Msg == CM_FONTCHANGED) TreeChanged();
}

// ---- Painting -----------------------------------------------------------------------------

void TTreeView::DrawNode(HDC dc, TTreeNode* node, int row) {
  TCanvas* canvas = Canvas();
  const int h = RowHeight(), y = (row - topRow_) * h, mid = y + h / 2;
  const int left = NodeLeft(node), cx = left + indent_ / 2;
  const bool hasColumn = node->parent_ || showRoot_;
  if (showLines_) {
    // Dotted, every other pixel, as the classic tree draws them.
    const TColor back = Color();
    // Not by the sibling's index: that looks along all the siblings.
    auto hasNextSibling = [this](const TTreeNode* n) { return items_->SiblingsOf(n->parent_).back().get() != n; };
    if (hasColumn) {
      // A horizontal stub runs from the middle of the button column to the label side. The
      // vertical line starts at the middle of the row for the very first node and runs on to the
      // row's bottom only when a sibling follows.
      FillDotted(dc, TRect{cx, mid, left + indent_, mid + 1}, clBtnShadow, back);
      // Up to the node before it, down to its next sibling.
      const bool first = node == items_->GetFirstNode();
      FillDotted(dc, TRect{cx, first ? mid : y, cx + 1, hasNextSibling(node) ? y + h : mid + 1}, clBtnShadow, back);
    }
    // The lines of the ancestors that have siblings still to come; those
    // above lie further left, none in view once one is left of the view.
    for (TTreeNode* a = node->parent_; a; a = a->parent_) {
      const int ax = NodeLeft(a) + indent_ / 2;
      // Further ancestors lie further left, so the first one left of the view ends the loop.
      if (ax < 0) break;
      if (!hasNextSibling(a) || (!a->parent_ && !showRoot_)) continue;
      FillDotted(dc, TRect{ax, y, ax + 1, y + h}, clBtnShadow, back);
    }
  }
  // A square with a minus sign, and a vertical bar making it a plus while the node is shut.
  if (showButtons_ && hasColumn && node->HasChildren()) {
    TRect box{cx - kButtonSize / 2, mid - kButtonSize / 2, cx - kButtonSize / 2 + kButtonSize,
              mid - kButtonSize / 2 + kButtonSize};
    FillSolid(dc, box, Color());
    canvas->Brush()->SetColor(clBtnShadow);
    canvas->FrameRect(box);
    FillSolid(dc, TRect{box.Left + 2, mid, box.Right - 2, mid + 1}, clWindowText);
    if (!node->expanded_) FillSolid(dc, TRect{cx, box.Top + 2, cx + 1, box.Bottom - 2}, clWindowText);
  }
  int x = left + indent_;
  if (images_) {
    // The selected node shows its selected image when it has one (index of 0 or more); an index
    // outside the list draws nothing but keeps the space.
    const int index = node == selected_ && node->selectedIndex_ >= 0 ? node->selectedIndex_ : node->imageIndex_;
    if (index >= 0 && index < images_->Count())
      images_->Draw(canvas, x, y + (h - images_->Height()) / 2, index, Enabled());
    x += images_->Width() + kNodeTextMargin;
  }
  const TRect label = LabelRect(node, row);
  // Without the focus the highlight shows only when HideSelection is off, in the face colours.
  const bool highlighted = node == selected_ && (Focused() || !HideSelection);
  // Without the focus a selection kept visible is drawn in the face colour.
  if (highlighted) FillSolid(dc, label, Focused() ? clHighlight : clBtnFace);
  TRect t{label.Left + kNodeTextMargin, label.Top, label.Right, label.Bottom};
  const TColor selText = Focused() ? clHighlightText : clBtnText;
  DrawClassicText(dc, Font(), highlighted ? selText : Font()->Color(), node->text_, t,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, Enabled());
  if (node == selected_ && Focused()) DrawFocusRect(dc, &label);
}

void TTreeView::Paint() {
  TCanvas* canvas = Canvas();
  canvas->Font()->Assign(Font());
  HDC dc = canvas->Handle();
  FillSolid(dc, ClientRect(), Color());
  const TRect clip = canvas->ClipRect();
  const auto rows = Rows();  // a copy: drawing calls out to the image list only, but stay safe
  const int h = RowHeight();
  // Rows above the clip are skipped and drawing stops below it or past the client area.
  for (int row = topRow_; row < int(rows.size()); ++row) {
    const int y = (row - topRow_) * h;
    if (y >= ClientHeight() || y >= clip.Bottom) break;
    if (y + h <= clip.Top) continue;
    DrawNode(dc, rows[row], row);
  }
}

void TTreeView::DoStartDrag(TDragObject*& DragObject) {
  auto alive = AliveToken();
  TCustomControl::DoStartDrag(DragObject);
  if (!*alive) return;
  dragImage_.Clear();
  POINT p{};
  GetCursorPos(&p);
  const TPoint at = ScreenToClient(p);
  // The drag image is the image of the node under the cursor, offset by 2 pixels in each
  // direction; with none there, no drag image is shown.
  if (const TTreeNode* node = GetNodeAt(at.X, at.Y)) CopyDragImage(dragImage_, images_, node->imageIndex_, TPoint{2, 2});
}

TDragImageList* TTreeView::GetDragImages() { return dragImage_.Count() ? &dragImage_ : nullptr; }
