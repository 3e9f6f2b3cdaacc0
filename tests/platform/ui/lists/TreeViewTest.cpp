#include "platform/ui/lists/TreeView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/ui/UiTestSupport.h"
#include "platform/ui/controls/ClassicDraw.h"

namespace {

class TreeViewTest : public UiTest {
 protected:
  TTreeView* tv = nullptr;
  TTreeNode* a = nullptr;  // "a" with children a0..a2, a1 with a1x
  TTreeNode* b = nullptr;

  void SetUp() override {
    UiTest::SetUp();
    ShowHost();
    tv = new TTreeView(host);
    tv->SetParent(host);
    tv->SetBounds(0, 0, 200, 120);
    a = tv->Items()->Add(nullptr, "a");
    for (int i = 0; i < 3; ++i) tv->Items()->AddChild(a, "a" + std::to_string(i));
    tv->Items()->AddChild(a->Item(1), "a1x");
    b = tv->Items()->Add(nullptr, "b");
    s.display.RunUntilIdle();
  }
  std::string SelectedText() { return tv->Selected() ? tv->Selected()->Text() : "-"; }
  bool BarShown() { return (GetWindowLong(tv->Handle(), GWL_STYLE) & WS_VSCROLL) != 0; }
  void ClickNode(TTreeNode* n, bool onButton = false) {
    TRect r = n->DisplayRect(true);
    Click(tv, onButton ? r.Left - tv->Indent() / 2 : r.Left + 3, r.Top + r.Height() / 2);
  }
};

TEST_F(TreeViewTest, NodesKeepTheirStructure) {
  EXPECT_EQ(tv->Items()->Count(), 6);
  EXPECT_EQ(a->Count(), 3);
  EXPECT_EQ(a->GetFirstChild()->Text(), "a0");
  EXPECT_EQ(a->GetFirstChild()->GetNextSibling()->Text(), "a1");
  EXPECT_EQ(a->Item(1)->Item(0)->Parent(), a->Item(1));
  EXPECT_EQ(a->Item(1)->Item(0)->Level(), 2);
  EXPECT_EQ(tv->Items()->Item(3)->Text(), "a1x");
  EXPECT_EQ(b->AbsoluteIndex(), 5);
  TTreeNode* first = tv->Items()->AddChildFirst(a, "first");
  TTreeNode* before = tv->Items()->Insert(b, "before b");
  EXPECT_EQ(first->Index(), 0);
  EXPECT_EQ(before->GetNextSibling(), b);
  EXPECT_TRUE(a->HasChildren());
  EXPECT_FALSE(b->HasChildren());
  b->SetHasChildren(true);
  EXPECT_TRUE(b->HasChildren());
  EXPECT_FALSE(a->Item(2)->IsVisible());  // a is collapsed
}

TEST_F(TreeViewTest, MouseSelectsAndButtonsExpandWithRefusal) {
  EXPECT_EQ(a->DisplayRect(false), (TRect{0, 0, tv->ClientWidth(), tv->RowHeight()}));
  EXPECT_TRUE(a->Item(0)->DisplayRect(false).IsEmpty());  // hidden under a collapsed parent
  std::vector<std::string> log;
  tv->OnExpanding = [&](TObject*, TTreeNode* n, bool& allow) {
    log.push_back("expanding " + n->Text());
    allow = n->Text() != "a1";
  };
  tv->OnCollapsing = [&](TObject*, TTreeNode* n, bool&) { log.push_back("collapsing " + n->Text()); };
  tv->OnChange = [&](TObject*, TTreeNode* n) { log.push_back("change " + (n ? n->Text() : "-")); };
  ClickNode(a, true);
  EXPECT_TRUE(a->Expanded());
  EXPECT_EQ(SelectedText(), "-");  // the button does not select
  ClickNode(a->Item(1), true);
  EXPECT_FALSE(a->Item(1)->Expanded());  // refused
  ClickNode(a->Item(2));
  EXPECT_EQ(SelectedText(), "a2");
  EXPECT_EQ(tv->GetNodeAt(5, 3 * tv->RowHeight() + 2), a->Item(2));
  ClickNode(a, true);  // collapsing a parent of the selection selects the parent
  EXPECT_FALSE(a->Expanded());
  EXPECT_EQ(SelectedText(), "a");
  EXPECT_EQ(log, (std::vector<std::string>{"expanding a", "expanding a1", "change a2", "collapsing a", "change a"}));
}

TEST_F(TreeViewTest, KeysWalkExpandAndCollapse) {
  tv->SetFocus();
  struct Step {
    int vk;
    const char* selected;
    bool aExpanded;
  } steps[] = {
      {VK_DOWN, "a", false}, {VK_RIGHT, "a", true},  {VK_RIGHT, "a0", true}, {VK_DOWN, "a1", true},
      {VK_ADD, "a1", true},  {VK_DOWN, "a1x", true}, {VK_LEFT, "a1", true},  {VK_SUBTRACT, "a1", true},
      {VK_END, "b", true},   {VK_HOME, "a", true},   {VK_LEFT, "a", false},  {VK_DOWN, "b", false},
  };
  for (const Step& st : steps) {
    Key(st.vk);
    EXPECT_EQ(SelectedText(), st.selected) << "vk " << st.vk;
    EXPECT_EQ(a->Expanded(), st.aExpanded) << "vk " << st.vk;
  }
  EXPECT_FALSE(a->Item(1)->Expanded());
  // OnChanging refuses a move.
  tv->OnChanging = [](TObject*, TTreeNode* n, bool& allow) { allow = n->Text() != "a"; };
  Key(VK_UP);
  EXPECT_EQ(SelectedText(), "b");
}

TEST_F(TreeViewTest, ScrollInfoFollowsExpansionAddingAndSize) {
  const int rowH = tv->RowHeight();
  EXPECT_FALSE(BarShown());
  for (int i = 0; i < 20; ++i) tv->Items()->AddChild(b, "b" + std::to_string(i));
  EXPECT_FALSE(BarShown());  // b is collapsed
  b->Expand(false);
  ASSERT_TRUE(BarShown());
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  GetScrollInfo(tv->Handle(), SB_VERT, &si);
  EXPECT_EQ(si.nMax, 21);  // a, b and its 20 children
  EXPECT_EQ(int(si.nPage), tv->ClientHeight() / rowH);
  EXPECT_EQ(tv->VisibleRowCount(), tv->ClientHeight() / rowH);
  b->Item(19)->MakeVisible();
  EXPECT_EQ(tv->TopItem()->AbsoluteIndex() - 4, 22 - tv->VisibleRowCount());  // a's 4 hidden nodes skipped
  tv->SetHeight(tv->Height() + 5 * rowH);
  si.fMask = SIF_ALL;
  GetScrollInfo(tv->Handle(), SB_VERT, &si);
  EXPECT_EQ(int(si.nPage), tv->ClientHeight() / rowH);
  EXPECT_EQ(si.nPos, 22 - int(si.nPage));
  tv->SetFocus();  // the wheel goes to the focused window
  TPoint p = At(tv, 20, 20);
  s.display.Wheel(p.X, p.Y, WHEEL_DELTA);
  s.display.RunUntilIdle();
  EXPECT_EQ(GetScrollPos(tv->Handle(), SB_VERT), 22 - int(si.nPage) - 3);
  b->Collapse(false);
  EXPECT_FALSE(BarShown());
  EXPECT_EQ(tv->TopItem(), a);
}

// Selecting a node opens its shut parents, a parent of the selection too:
// here a collapse whose selection move OnChanging refused left the
// selection hidden under a.
TEST_F(TreeViewTest, SelectingANodeOpensItsShutParents) {
  tv->Items()->AddChild(b, "b0");
  b->Expand(false);
  a->Expand(true);
  TTreeNode* a1 = a->Item(1);
  tv->SetSelected(a1->Item(0));
  b->Collapse(false);  // elsewhere: the selection stays
  tv->OnChanging = [](TObject*, TTreeNode*, bool& allow) { allow = false; };
  a->Collapse(false);
  ASSERT_EQ(SelectedText(), "a1x");
  EXPECT_FALSE(a1->IsVisible());
  tv->OnChanging = nullptr;
  tv->SetSelected(a1);
  EXPECT_EQ(SelectedText(), "a1");
  EXPECT_TRUE(a->Expanded());
  EXPECT_FALSE(a1->DisplayRect(false).IsEmpty());
}

// An edit an event starts in a batch (here FullExpand's OnExpanded) opens
// over its node scrolled into view, and stays when the batch ends.
TEST_F(TreeViewTest, AnEditStartedInABatchOpensInViewAndStays) {
  TTreeNode* far = nullptr;
  for (int i = 0; i < 30; ++i) far = tv->Items()->AddChild(b, "b" + std::to_string(i));
  tv->SetFocus();
  tv->OnExpanded = [&](TObject*, TTreeNode* n) {
    if (n == b) far->EditText();
  };
  tv->FullExpand();
  tv->OnExpanded = nullptr;
  ASSERT_EQ(tv->NodeEditing(), far);
  const TRect r = far->DisplayRect(false);
  EXPECT_GE(r.Top, 0);
  EXPECT_LE(r.Bottom, tv->ClientHeight());
  const TRect box = tv->Editor()->BoundsRect();
  EXPECT_TRUE(box.Top < r.Bottom && box.Bottom > r.Top);
  tv->EndEdit(true);
}

// Opening or closing many nodes at once lays the view out once, when all
// are done: while the events of the single nodes run, the scroll bar still
// counts the rows of before; afterwards it counts those of after and the
// view is due to be painted again.
TEST_F(TreeViewTest, OpeningOrClosingManyNodesLaysOutOnceAtTheEnd) {
  TTreeNode* top = tv->Items()->Add(nullptr, "top");
  tv->Items()->BeginUpdate();
  for (int p = 0; p < 4; ++p) {
    TTreeNode* parent = tv->Items()->AddChild(top, "p" + std::to_string(p));
    for (int c = 0; c < 5; ++c) tv->Items()->AddChild(parent, "c" + std::to_string(c));
  }
  tv->Items()->EndUpdate();
  tv->SetHeight(2 * tv->RowHeight() + 4);  // fewer rows than any state has
  // Rows the vertical bar spans; 0 without a bar.
  auto barRows = [&] {
    if (!BarShown()) return 0;
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    GetScrollInfo(tv->Handle(), SB_VERT, &si);
    return si.nMax + 1;
  };
  auto setAll = [&](bool open) {
    tv->Items()->BeginUpdate();
    if (open) tv->FullExpand();
    else tv->FullCollapse();
    tv->Items()->EndUpdate();
  };
  struct TCase {
    const char* name;
    bool startOpen;
    std::function<void()> act;
    int rowsAfter;
  };
  const int all = tv->Items()->Count();
  const TCase cases[] = {
      {"FullExpand", false, [&] { tv->FullExpand(); }, all},
      {"Expand with children", false, [&] { top->Expand(true); }, 3 + 4 + 4 * 5},  // a, b, top and below
      {"FullCollapse", true, [&] { tv->FullCollapse(); }, 3},
      {"Collapse with children", true, [&] { top->Collapse(true); }, 5 + 2},  // a and its 4 stay open
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    setAll(c.startOpen);
    s.display.RunUntilIdle();
    const int before = barRows();
    std::vector<int> seen;
    tv->OnExpanded = tv->OnCollapsed = [&](TObject*, TTreeNode*) { seen.push_back(barRows()); };
    c.act();
    EXPECT_GE(seen.size(), 5u);
    EXPECT_EQ(seen, std::vector<int>(seen.size(), before));
    EXPECT_EQ(barRows(), c.rowsAfter);
    EXPECT_TRUE(GetUpdateRect(tv->Handle(), nullptr, FALSE));
    tv->OnExpanded = tv->OnCollapsed = nullptr;
  }
}

// The events of FullExpand may change the tree under it: children added by
// OnExpanding open in turn, a node deleted by OnExpanded or a refusal stops
// nothing else, and a view freed by an event ends it.
TEST_F(TreeViewTest, FullExpandCopesWithEventsThatChangeTheTree) {
  TTreeNode* lazy = tv->Items()->Add(nullptr, "lazy");
  lazy->SetHasChildren(true);
  TTreeNode* doomed = tv->Items()->Add(nullptr, "doomed");
  tv->Items()->AddChild(tv->Items()->AddChild(doomed, "d0"), "d00");
  TTreeNode* refused = tv->Items()->AddChild(b, "refused");
  tv->Items()->AddChild(tv->Items()->AddChild(refused, "r0"), "r00");
  tv->OnExpanding = [&](TObject*, TTreeNode* n, bool& allow) {
    allow = n != refused;
    // Two levels of children made on demand, each marked as having some.
    if (n->Count() == 0 && n->Level() < 2) tv->Items()->AddChild(n, n->Text() + "+")->SetHasChildren(n->Level() < 1);
  };
  tv->OnExpanded = [&](TObject*, TTreeNode* n) {
    if (n == doomed) n->Delete();
  };
  tv->FullExpand();
  ASSERT_EQ(lazy->Count(), 1);
  EXPECT_TRUE(lazy->Expanded());
  EXPECT_TRUE(lazy->Item(0)->Expanded());
  EXPECT_EQ(lazy->Item(0)->Item(0)->Text(), "lazy++");
  EXPECT_EQ(tv->Items()->Count(), 12);  // a with its 4, b with refused's 3, lazy with its 2
  EXPECT_FALSE(refused->Expanded());
  EXPECT_TRUE(refused->Item(0)->Expanded());  // opened beneath its shut parent, as Expand does
  EXPECT_TRUE(a->Item(1)->Expanded());
  std::vector<std::string> rows;
  for (int y = 1; y < tv->ClientHeight(); y += tv->RowHeight())
    if (TTreeNode* n = tv->GetNodeAt(5, y)) rows.push_back(n->Text());
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 3), (std::vector<std::string>{"a", "a0", "a1"}));
  tv->FullCollapse();
  tv->OnExpanded = nullptr;
  tv->OnExpanding = [&](TObject*, TTreeNode*, bool&) { delete tv; };
  tv->FullExpand();
  EXPECT_EQ(host->ControlCount(), 0);
}

// The events of the recursive walks (Expand and Collapse with children,
// FullExpand, FullCollapse) may delete the node they are about, its parent
// or a sibling, clear the tree or free the view. The walk goes on over what
// is left: every node of its reach still there ends open (or shut), and the
// tree, the selection and the rows agree.
TEST_F(TreeViewTest, RecursiveWalksSurviveEventsThatDeleteNodes) {
  struct THandler {
    const char* name;
    std::function<void(TTreeView*&, TTreeNode*)> act;
  };
  const THandler handlers[] = {
      {"the node", [](TTreeView*&, TTreeNode* n) { n->Delete(); }},
      {"its parent", [](TTreeView*&, TTreeNode* n) { n->Parent()->Delete(); }},
      {"its previous sibling", [](TTreeView*&, TTreeNode* n) { n->GetPrevSibling()->Delete(); }},
      {"its next sibling",
       [](TTreeView*&, TTreeNode* n) {
         if (TTreeNode* next = n->GetNextSibling()) next->Delete();
       }},
      {"every node", [](TTreeView*& view, TTreeNode*) { view->Items()->Clear(); }},
      {"the view",
       [](TTreeView*& view, TTreeNode*) {
         delete view;
         view = nullptr;
       }},
  };
  struct TWalk {
    const char* name;
    bool open;
    bool wholeTree;  // else the walk starts at r1
  };
  const TWalk walks[] = {
      {"Collapse(true)", false, false},
      {"FullCollapse", false, true},
      {"Expand(true)", true, false},
      {"FullExpand", true, true},
  };
  for (const THandler& h : handlers)
    for (const TWalk& w : walks)
      for (const bool before : {true, false}) {
        SCOPED_TRACE(testing::Message() << w.name << " deleting " << h.name << (before ? " before" : " after"));
        // r0..r2, each with m0..m3, each with three leaves.
        TTreeView* view = new TTreeView(host);
        view->SetParent(host);
        view->SetBounds(0, 0, 160, 5 * view->RowHeight() + 4);
        TTreeNodes* items = view->Items();
        items->BeginUpdate();
        for (int r = 0; r < 3; ++r) {
          TTreeNode* root = items->Add(nullptr, "r" + std::to_string(r));
          for (int m = 0; m < 4; ++m) {
            TTreeNode* mid = items->AddChild(root, "m" + std::to_string(m));
            for (int l = 0; l < 3; ++l) items->AddChild(mid, "l" + std::to_string(l));
          }
        }
        TTreeNode* r1 = items->GetFirstNode()->GetNextSibling();
        if (!w.open) view->FullExpand();
        items->EndUpdate();
        view->SetSelected(r1->Item(2)->Item(1));
        auto viewAlive = view->AliveToken();
        // Fires at r1's third child, whichever node that is by then.
        auto event = [&](TTreeNode* n) {
          if (view && n->Level() == 1 && n->Index() == 2 && n->Parent()->Text() == "r1") h.act(view, n);
        };
        if (before) {
          view->OnExpanding = [&](TObject*, TTreeNode* n, bool&) { event(n); };
          view->OnCollapsing = [&](TObject*, TTreeNode* n, bool&) { event(n); };
        } else {
          view->OnExpanded = view->OnCollapsed = [&](TObject*, TTreeNode* n) { event(n); };
        }
        if (w.wholeTree) {
          if (w.open) view->FullExpand();
          else view->FullCollapse();
        } else if (w.open) {
          r1->Expand(true);
        } else {
          r1->Collapse(true);
        }
        if (!*viewAlive) {
          EXPECT_EQ(view, nullptr);
          continue;
        }
        view->OnExpanding = view->OnCollapsing = nullptr;
        view->OnExpanded = view->OnCollapsed = nullptr;
        // Every node once, each where its parent says it is.
        int count = 0, visible = 0;
        std::optional<int> lastTop;
        bool selectionFound = false;
        for (TTreeNode* n = items->GetFirstNode(); n; n = n->GetNext()) {
          ++count;
          selectionFound |= n == view->Selected();
          EXPECT_EQ(n->TreeView(), view);
          ASSERT_GE(n->Index(), 0) << n->Text();
          if (TTreeNode* p = n->Parent()) EXPECT_EQ(p->Item(n->Index()), n) << n->Text();
          TTreeNode* top = n;
          while (top->Parent()) top = top->Parent();
          if (w.wholeTree || top->Text() == "r1") {
            if (w.open) EXPECT_EQ(n->Expanded(), n->HasChildren()) << n->Text() << " under " << top->Text();
            else EXPECT_FALSE(n->Expanded()) << n->Text() << " under " << top->Text();
          }
          // The rows are the visible nodes, in order.
          const TRect r = n->DisplayRect(false);
          EXPECT_EQ(r.IsEmpty(), !n->IsVisible()) << n->Text();
          if (!r.IsEmpty()) {
            ++visible;
            if (lastTop) EXPECT_EQ(r.Top, *lastTop + view->RowHeight()) << n->Text();
            lastTop = r.Top;
          }
        }
        EXPECT_EQ(count, items->Count());
        EXPECT_TRUE(selectionFound || !view->Selected());
        SCROLLINFO si;
        si.fMask = SIF_RANGE;
        const bool bar = (GetWindowLong(view->Handle(), GWL_STYLE) & WS_VSCROLL) != 0;
        if (bar && GetScrollInfo(view->Handle(), SB_VERT, &si)) EXPECT_EQ(si.nMax + 1, visible);
        else EXPECT_LE(visible, view->VisibleRowCount());
        delete view;
      }
}

// Deleting an open parent lays the view out once, however many children go
// with it and however large the tree is, as it does inside an update, and
// that relayout measures no text of the rows left; the scroll bar then
// counts the rows left. A selection among what goes moves once, to where it
// would go from the parent, with one OnChange after the relayout.
TEST_F(TreeViewTest, DeletingAnOpenParentLaysOutOnce) {
  struct TCase {
    const char* name;
    int parents;
    std::function<void(TTreeNode*)> remove;
    bool parentGoes;
    bool selectChild;
  };
  const TCase cases[] = {
      {"TTreeNode::Delete", 2, [](TTreeNode* n) { n->Delete(); }, true, false},
      {"TTreeNode::Delete, larger tree", 6, [](TTreeNode* n) { n->Delete(); }, true, false},
      {"TTreeNodes::Delete, a child selected", 6, [](TTreeNode* n) { n->Owner()->Delete(n); }, true, true},
      {"DeleteChildren", 2, [](TTreeNode* n) { n->DeleteChildren(); }, false, false},
      {"DeleteChildren, larger tree, a child selected", 6, [](TTreeNode* n) { n->DeleteChildren(); }, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTreeNodes* items = tv->Items();
    items->Clear();
    items->BeginUpdate();
    for (int p = 0; p < c.parents; ++p) {
      TTreeNode* parent = items->Add(nullptr, "p" + std::to_string(p));
      for (int l = 0; l < 99; ++l) items->AddChild(parent, "leaf " + std::to_string(l));
    }
    tv->FullExpand();
    items->EndUpdate();
    TTreeNode* victim = items->GetFirstNode()->GetNextSibling();
    TTreeNode* selectionAfter = c.parentGoes ? victim->GetNextSibling() : victim;
    if (c.selectChild) tv->SetSelected(victim->Item(50));
    const int rowsLeft = items->Count() - victim->Count() - (c.parentGoes ? 1 : 0);
    std::vector<std::pair<TTreeNode*, int>> changes;  // the node and the relayouts by then
    tv->OnChange = [&](TObject*, TTreeNode* n) { changes.emplace_back(n, tv->LayoutCount()); };
    const int before = tv->LayoutCount(), measuredBefore = tv->TextMeasureCount();
    c.remove(victim);
    EXPECT_EQ(tv->LayoutCount() - before, 1);
    // A few font heights for the page and the bars, no row's text.
    EXPECT_LT(tv->TextMeasureCount() - measuredBefore, 20);
    tv->OnChange = nullptr;
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    ASSERT_TRUE(BarShown());
    GetScrollInfo(tv->Handle(), SB_VERT, &si);
    EXPECT_EQ(si.nMax + 1, rowsLeft);
    EXPECT_EQ(items->Count(), rowsLeft);
    if (c.selectChild) {
      ASSERT_EQ(changes.size(), 1u);
      EXPECT_EQ(changes[0].first, selectionAfter);
      EXPECT_EQ(changes[0].second, tv->LayoutCount());
      EXPECT_EQ(tv->Selected(), selectionAfter);
    } else {
      EXPECT_TRUE(changes.empty());
    }
  }
}

// Handlers that change the tree while nodes are deleted, opened or shut: a
// child added to the node an event is about (a lazily loaded tree's
// placeholder), such a child added and selected, a sibling or the parent
// deleted, the tree cleared, the node's text edited. Whatever they do, every node that goes gets
// its OnDeletion exactly once and none that stays does, the selection and
// the edited node are live nodes or none at every event and after, and the
// tree holds together.
TEST_F(TreeViewTest, HandlersChangingTheTreeDuringDeletionsAndWalks) {
  enum TEvent { evDeletion, evChange, evChanging, evExpanding, evCollapsing, evExpanded, evCollapsed, evCount };
  const char* const eventNames[evCount] = {"OnDeletion",   "OnChange",   "OnChanging", "OnExpanding",
                                           "OnCollapsing", "OnExpanded", "OnCollapsed"};
  struct TNodeSeen {
    std::shared_ptr<const bool> alive;
    TTreeNode* node;
    int deletions = 0;
  };
  struct TAction {
    const char* name;
    // The node the event is about, and a way to add a node the test follows.
    std::function<void(TTreeView*, TTreeNode*, const std::function<TTreeNode*(TTreeNode*)>&)> act;
  };
  const TAction actions[] = {
      {"adds a child", [](TTreeView*, TTreeNode* n, const auto& add) { add(n); }},
      {"adds and selects a child", [](TTreeView* v, TTreeNode* n, const auto& add) { v->SetSelected(add(n)); }},
      {"deletes a sibling",
       [](TTreeView*, TTreeNode* n, const auto&) {
         if (TTreeNode* s = n->GetNextSibling() ? n->GetNextSibling() : n->GetPrevSibling()) s->Delete();
       }},
      {"deletes the parent",
       [](TTreeView*, TTreeNode* n, const auto&) { (n->Parent() ? n->Parent() : n)->Delete(); }},
      {"clears the tree", [](TTreeView* v, TTreeNode*, const auto&) { v->Items()->Clear(); }},
      {"edits the node", [](TTreeView*, TTreeNode* n, const auto&) { n->EditText(); }},
  };
  struct TOperation {
    const char* name;
    bool startOpen;
    std::function<void(TTreeView*, TTreeNode* r1)> run;
  };
  const TOperation operations[] = {
      {"Delete", true, [](TTreeView*, TTreeNode* r1) { r1->Delete(); }},
      {"Clear", true, [](TTreeView* v, TTreeNode*) { v->Items()->Clear(); }},
      {"DeleteChildren", true, [](TTreeView*, TTreeNode* r1) { r1->DeleteChildren(); }},
      {"FullExpand", false, [](TTreeView* v, TTreeNode*) { v->FullExpand(); }},
      {"FullCollapse", true, [](TTreeView* v, TTreeNode*) { v->FullCollapse(); }},
  };
  bool actedOn[evCount][std::size(actions)] = {};
  for (int e = 0; e < evCount; ++e)
    for (size_t ai = 0; ai < std::size(actions); ++ai)
      for (const TOperation& op : operations) {
        const TAction& action = actions[ai];
        SCOPED_TRACE(testing::Message() << op.name << ", " << eventNames[e] << " " << action.name);
        std::map<std::string, TNodeSeen> seen;  // by text, each node's own
        int made = 0;
        TTreeView* view = new TTreeView(host);
        view->SetParent(host);
        view->SetBounds(0, 0, 160, 5 * view->RowHeight() + 4);
        TTreeNodes* items = view->Items();
        auto add = [&](TTreeNode* parent) {
          TTreeNode* n = items->AddChild(parent, "n" + std::to_string(made++));
          seen[n->Text()] = TNodeSeen{n->AliveToken(), n};
          return n;
        };
        // r0..r2, each with m0..m2, each with two leaves.
        items->BeginUpdate();
        for (int r = 0; r < 3; ++r) {
          TTreeNode* root = add(nullptr);
          for (int m = 0; m < 3; ++m) {
            TTreeNode* mid = add(root);
            for (int l = 0; l < 2; ++l) add(mid);
          }
        }
        TTreeNode* r1 = items->GetFirstNode()->GetNextSibling();
        if (op.startOpen) view->FullExpand();
        items->EndUpdate();
        view->SetSelected(r1->Item(1)->Item(0));
        // The selection and the edited node are none or nodes still there:
        // looked up among the live nodes only, so a freed one is never read.
        auto live = [&](TTreeNode* node) {
          if (!node) return true;
          for (const auto& [text, n] : seen)
            if (*n.alive && n.node == node) return node->TreeView() == view && node->Index() >= 0;
          return false;
        };
        auto heldNodesLive = [&] { return live(view->Selected()) && live(view->NodeEditing()); };
        int budget = 2;  // acts twice at most, so handlers that add stop
        auto event = [&](TEvent which, TTreeNode* n) {
          EXPECT_TRUE(heldNodesLive()) << "at " << eventNames[which];
          if (which != e || !n || budget == 0) return;
          --budget;
          actedOn[e][ai] = true;
          action.act(view, n, add);
        };
        view->OnDeletion = [&](TObject*, TTreeNode* n) {
          ++seen[n->Text()].deletions;
          event(evDeletion, n);
        };
        view->OnChange = [&](TObject*, TTreeNode* n) { event(evChange, n); };
        view->OnChanging = [&](TObject*, TTreeNode* n, bool&) { event(evChanging, n); };
        view->OnExpanding = [&](TObject*, TTreeNode* n, bool&) { event(evExpanding, n); };
        view->OnCollapsing = [&](TObject*, TTreeNode* n, bool&) { event(evCollapsing, n); };
        view->OnExpanded = [&](TObject*, TTreeNode* n) { event(evExpanded, n); };
        view->OnCollapsed = [&](TObject*, TTreeNode* n) { event(evCollapsed, n); };
        view->SetFocus();
        op.run(view, r1);
        EXPECT_TRUE(heldNodesLive());
        view->EndEdit(true);
        // Gone exactly when told of once; there exactly when never told of.
        for (const auto& [text, n] : seen)
          EXPECT_EQ(n.deletions, *n.alive ? 0 : 1) << text << (*n.alive ? " is there" : " is gone");
        int count = 0;
        for (TTreeNode* n = items->GetFirstNode(); n; n = n->GetNext()) {
          ++count;
          ASSERT_GE(n->Index(), 0) << n->Text();
          if (TTreeNode* p = n->Parent()) EXPECT_EQ(p->Item(n->Index()), n) << n->Text();
          EXPECT_EQ(n->DisplayRect(false).IsEmpty(), !n->IsVisible()) << n->Text();
        }
        EXPECT_EQ(count, int(std::count_if(seen.begin(), seen.end(), [](const auto& s) { return *s.second.alive; })));
        view->OnDeletion = nullptr;
        view->OnChange = nullptr;
        view->OnChanging = nullptr;
        view->OnExpanding = view->OnCollapsing = nullptr;
        view->OnExpanded = view->OnCollapsed = nullptr;
        delete view;
      }
  // Each event had its turn at each action in some operation.
  for (int e = 0; e < evCount; ++e)
    for (size_t ai = 0; ai < std::size(actions); ++ai)
      EXPECT_TRUE(actedOn[e][ai]) << eventNames[e] << " never " << actions[ai].name;
}

// A label is as wide as its text in the view's font, after the text or the
// font changed too, and the horizontal bar follows the widest.
TEST_F(TreeViewTest, LabelsFollowTheirTextAndTheFont) {
  auto labelWidth = [&](TTreeNode* n) { return n->DisplayRect(true).Width(); };
  auto measured = [&](const std::string& text) {
    return MeasureClassicText(tv->Font(), text, TRect{}, DT_SINGLELINE | DT_NOPREFIX).Width() + 4;
  };
  auto barRange = [&] {
    if (!(GetWindowLong(tv->Handle(), GWL_STYLE) & WS_HSCROLL)) return 0;
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    GetScrollInfo(tv->Handle(), SB_HORZ, &si);
    return si.nMax + 1;
  };
  ASSERT_EQ(labelWidth(b), measured("b"));
  const std::string wide = "a label far wider than the view is, so a bar shows";
  b->SetText(wide);
  EXPECT_EQ(labelWidth(b), measured(wide));
  const int rangeBefore = barRange();
  EXPECT_EQ(rangeBefore, b->DisplayRect(true).Right);
  tv->Font()->SetSize(tv->Font()->Size() * 2);
  s.display.RunUntilIdle();
  EXPECT_EQ(labelWidth(b), measured(wide));
  EXPECT_GT(labelWidth(b), measured("b") * 2);
  EXPECT_GT(barRange(), rangeBefore);
  b->SetText("b");
  EXPECT_EQ(labelWidth(b), measured("b"));
  EXPECT_EQ(barRange(), 0);
}

// An exception from OnDeletion ends the deletion where it was, with a
// deletion an event asked for before it: what is left stays usable, and
// deleting or clearing it again tells each node not yet told of, once, and
// lays the view out again.
TEST_F(TreeViewTest, DeletionsAnEventThrowsFromCanBeDoneAgain) {
  for (const bool clear : {false, true}) {
    SCOPED_TRACE(clear ? "Clear" : "Delete");
    tv->Items()->Clear();
    a = tv->Items()->Add(nullptr, "a");
    for (int i = 0; i < 3; ++i) tv->Items()->AddChild(a, "a" + std::to_string(i));
    tv->Items()->AddChild(a->Item(1), "a1x");
    b = tv->Items()->Add(nullptr, "b");
    auto bAlive = b->AliveToken();
    a->Expand(true);
    std::map<std::string, int> told;
    tv->OnDeletion = [&](TObject*, TTreeNode* n) {
      ++told[n->Text()];
      if (n->Text() != "a1" || told["a1"] > 1) return;
      if (!clear) b->Delete();
      throw EListError("refused");
    };
    if (clear) EXPECT_THROW(tv->Items()->Clear(), EListError);
    else EXPECT_THROW(a->Delete(), EListError);
    // A Clear takes b first; a deletion b's waited for.
    std::map<std::string, int> toldFirst{{"a1", 1}, {"a1x", 1}, {"a2", 1}};
    if (clear) toldFirst["b"] = 1;
    EXPECT_EQ(told, toldFirst);
    EXPECT_EQ(tv->Items()->Count(), clear ? 3 : 4);  // a, a0, a1 and b
    if (clear) {
      tv->Items()->Clear();
    } else {
      a->Delete();
      if (*bAlive) b->Delete();
    }
    EXPECT_EQ(tv->Items()->Count(), 0);
    EXPECT_EQ(told, (std::map<std::string, int>{{"a", 1}, {"a0", 1}, {"a1", 1}, {"a1x", 1}, {"a2", 1}, {"b", 1}}));
    tv->OnDeletion = nullptr;
    const int layouts = tv->LayoutCount();
    tv->Items()->Add(nullptr, "after");
    EXPECT_GT(tv->LayoutCount(), layouts);
  }
}

TEST_F(TreeViewTest, NodeDeletedInsideOnChangeMovesTheSelection) {
  a->Expand(true);
  std::vector<std::string> deleted, changes;
  tv->OnDeletion = [&](TObject*, TTreeNode* n) { deleted.push_back(n->Text()); };
  bool once = true;
  tv->OnChange = [&](TObject*, TTreeNode* n) {
    changes.push_back(n ? n->Text() : "-");
    if (once && n) {
      once = false;
      n->Delete();
    }
  };
  ClickNode(a->Item(1));  // a1 (and a1x) go; the selection moves to a2
  EXPECT_EQ(deleted, (std::vector<std::string>{"a1x", "a1"}));
  EXPECT_EQ(changes, (std::vector<std::string>{"a1", "a2"}));
  EXPECT_EQ(SelectedText(), "a2");
  EXPECT_EQ(a->Count(), 2);
  tv->Items()->Delete(a->Item(1));
  EXPECT_EQ(SelectedText(), "a0");  // no next sibling: the previous one
  tv->Items()->Delete(a->Item(0));
  EXPECT_EQ(SelectedText(), "a");  // no sibling: the parent
  tv->OnChange = [&](TObject*, TTreeNode*) { delete tv; };
  ClickNode(b);
  EXPECT_EQ(host->ControlCount(), 0);
}

}  // namespace

// The edited node hidden or gone under a collapse or a deletion: the edit
// ends as cancelled, the editor over nothing is never left behind.
TEST_F(TreeViewTest, CollapsingOrDeletingAParentCancelsTheEdit) {
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  int edited = 0;
  tv->OnEdited = [&](TObject*, TTreeNode*, std::string&) { ++edited; };
  const std::vector<Case> cases = {
      {"collapse by code", [&] { a->Collapse(false); }},
      {"collapse all", [&] { tv->FullCollapse(); }},
      {"delete the parent", [&] { a->Item(1)->Delete(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    a->Expand(true);
    TTreeNode* target = a->Item(1)->Item(0);
    auto alive = target->AliveToken();
    ASSERT_TRUE(target->EditText());
    s.display.Text("typed");
    s.display.RunUntilIdle();
    c.change();
    s.display.RunUntilIdle();
    EXPECT_FALSE(tv->IsEditing());
    EXPECT_EQ(tv->ControlCount(), 0);
    EXPECT_EQ(edited, 0);
    if (*alive) EXPECT_EQ(target->Text(), "a1x");
  }
  // A collapse elsewhere leaves the edit alone.
  b->SetHasChildren(true);
  tv->Items()->AddChild(b, "b0");
  b->Expand(false);
  ASSERT_TRUE(a->EditText());
  b->Collapse(false);
  EXPECT_TRUE(tv->IsEditing());
  tv->EndEdit(true);
}

TEST_F(TreeViewTest, AlphaSortOrdersEachLevelIgnoringCase) {
  tv->Items()->AddChild(b, "Zed");
  tv->Items()->AddChild(b, "alpha");
  tv->Items()->AddFirst(a, "C");
  tv->Items()->AddChild(a->Item(1), "A1y");
  auto texts = [](TTreeNode* first) {
    std::string out;
    for (TTreeNode* n = first; n; n = n->GetNextSibling()) out += n->Text() + " ";
    return out;
  };
  b->AlphaSort();  // one level only
  EXPECT_EQ(texts(b->GetFirstChild()), "alpha Zed ");
  EXPECT_EQ(texts(tv->Items()->GetFirstNode()), "C a b ");
  a->Expand(true);
  tv->SetSelected(a->Item(1));
  tv->AlphaSort();
  EXPECT_EQ(texts(tv->Items()->GetFirstNode()), "a b C ");
  EXPECT_EQ(texts(a->Item(1)->GetFirstChild()), "a1x A1y ");
  EXPECT_EQ(SelectedText(), "a1");
  // The rows follow the new order.
  EXPECT_EQ(tv->GetNodeAt(5, tv->RowHeight() * 5 + 1)->Text(), "a2");
}

namespace {

TEST_F(TreeViewTest, UnfocusedSelectionIsHiddenOrDrawnInTheFaceColour) {
  // (has focus, hide selection) -> the label's background.
  struct TCase {
    bool focused;
    bool hide;
    TColor back;
  };
  auto* other = Add<TTestWin>(host, 220, 0, 40, 40);
  other->SetTabStop(true);
  ClickNode(b);
  ASSERT_EQ(tv->Selected(), b);
  for (TCase c : {TCase{true, true, clHighlight}, TCase{false, true, clWindow}, TCase{false, false, clBtnFace},
                  TCase{true, false, clHighlight}}) {
    SCOPED_TRACE(testing::Message() << c.focused << c.hide);
    tv->HideSelection = c.hide;
    if (c.focused)
      tv->SetFocus();
    else
      other->SetFocus();
    tv->Invalidate();
    s.display.RunUntilIdle();
    const TRect r = b->DisplayRect(true);
    TPoint p = host->ScreenToClient(At(tv, r.Left + 1, r.Top + 1));
    EXPECT_EQ(Pixel(p.X, p.Y), ClassicRGB(c.back));
  }
}

// The lines are dotted, every other pixel, and the dots of separate rows
// and of the joints line up into one pattern.
TEST_F(TreeViewTest, LinesAreDottedEveryOtherPixel) {
  tv->SetShowLines(true);
  tv->SetShowRoot(true);
  a->Expand(false);
  tv->Invalidate();
  s.display.RunUntilIdle();
  if (const char* dir = std::getenv("LUMIQA_SNAPSHOT_DIR"))
    s.display.WriteBmp(host->Handle(), (std::string(dir) + "/tree_view_lines.bmp").c_str());
  // The vertical line of the root column, from a's row down to b's.
  const TRect ra = a->DisplayRect(true), rb = b->DisplayRect(true);
  const int column = tv->Indent() / 2;
  const TColor line = clBtnShadow, back = tv->Color();
  int dots = 0, gaps = 0;
  for (int y = ra.Bottom; y < rb.Top; ++y) {
    const TPoint p = host->ScreenToClient(At(tv, column, y));
    const COLORREF here = Pixel(p.X, p.Y), below = Pixel(p.X, p.Y + 1);
    if (here == ClassicRGB(line)) ++dots;
    if (here == ClassicRGB(back)) ++gaps;
    EXPECT_NE(here, below) << "no two line pixels in a row at " << y;
  }
  EXPECT_GT(dots, 4);
  EXPECT_GT(gaps, 4);
  // A child's horizontal stroke alternates too.
  const TRect r0 = a->Item(0)->DisplayRect(true);
  const int mid = r0.Top + r0.Height() / 2;
  const TPoint h0 = host->ScreenToClient(At(tv, a->Item(0)->DisplayRect(true).Left - 4, mid));
  EXPECT_NE(Pixel(h0.X, h0.Y), Pixel(h0.X + 1, h0.Y));
}

}  // namespace

namespace {

// A deep tree for the tests below: a chain of nodes under one root, all
// open, each node's Data its place in the chain (0: the root).
class DeepTreeTest : public UiTest {
 protected:
  static intptr_t IdOf(const TTreeNode* n) { return reinterpret_cast<intptr_t>(n->Data); }
  // The view is parented to parent (the host when null) and shown.
  TTreeView* MakeChain(int depth, TWinControl* parent = nullptr) {
    ShowHost();
    if (!parent) parent = host;
    auto* view = new TTreeView(parent);
    view->SetParent(parent);
    view->SetBounds(0, 0, 160, 6 * view->RowHeight() + 4);
    TTreeNodes* items = view->Items();
    alive.clear();
    items->BeginUpdate();
    TTreeNode* n = nullptr;
    for (int i = 0; i < depth; ++i) {
      n = items->AddChild(n, "");
      n->Data = reinterpret_cast<void*>(intptr_t(i));
      alive.push_back(n->AliveToken());
    }
    view->FullExpand();
    items->EndUpdate();
    s.display.RunUntilIdle();
    return view;
  }
  // The nodes from the root down, by their data; checks each is its parent's
  // only child.
  std::vector<intptr_t> Chain(TTreeView* view) {
    std::vector<intptr_t> out;
    for (TTreeNode* n = view->Items()->GetFirstNode(); n; n = n->GetFirstChild()) {
      EXPECT_LE(n->Count(), 1);
      out.push_back(IdOf(n));
    }
    return out;
  }
  std::vector<std::shared_ptr<const bool>> alive;  // by node data
};

// A deep tree goes, whole or in part, with no stack frame a level, whatever
// the deletion handler does: clears the tree, deletes the node's parent or
// the node again, adds a child to each node of the chain on its way out
// (which goes too), or, twice, selects such a child or edits the node. Each
// node that goes is told of by OnDeletion once and each that stays never
// (counted by its data), the selection follows the deletion as it does in a
// small tree, and it and the edited node are never freed nodes (ASan stops
// at a freed one read). Freeing the view or its parent frees the tree too.
TEST_F(DeepTreeTest, DeepTreesGoWithoutAFrameALevel) {
  struct TAction {
    const char* name;
    bool takesAll;  // every node goes, whatever the operation
    int budget;     // acts this often at most (-1: always)
    bool deepest;   // tried on the deepest tree too (with the operation that goes both ways)
    std::function<void(TTreeView*, TTreeNode*, const std::function<TTreeNode*(TTreeNode*)>&)> act;
  };
  const TAction actions[] = {
      {"does nothing", false, 0, true, nullptr},
      {"clears the tree", true, -1, true, [](TTreeView* v, TTreeNode*, const auto&) { v->Items()->Clear(); }},
      {"deletes the parent", true, -1, true,
       [](TTreeView*, TTreeNode* n, const auto&) { (n->Parent() ? n->Parent() : n)->Delete(); }},
      {"deletes the node again", false, -1, false, [](TTreeView*, TTreeNode* n, const auto&) { n->Delete(); }},
      {"adds a child", false, -1, true, [](TTreeView*, TTreeNode* n, const auto& add) { add(n); }},
      {"adds and selects a child", false, 2, false,
       [](TTreeView* v, TTreeNode* n, const auto& add) { v->SetSelected(add(n)); }},
      {"edits the node", false, 2, false, [](TTreeView*, TTreeNode* n, const auto&) { n->EditText(); }},
  };
  struct TOperation {
    const char* name;
    bool everyHandlerDeepest;  // the deepest tree with every handler, not only without one
    // The nodes left of a chain of the given depth, and the selection after
    // (-1: none) when the deepest node was selected.
    std::function<int(int)> left;
    std::function<int(int)> selectedAfter;
    std::function<void(TTreeView*, int)> run;
  };
  const TOperation operations[] = {
      {"deleting the root", false, [](int) { return 0; }, [](int) { return -1; },
       [](TTreeView* v, int) { v->Items()->Delete(v->Items()->GetFirstNode()); }},
      {"clearing", false, [](int) { return 0; }, [](int) { return -1; },
       [](TTreeView* v, int) { v->Items()->Clear(); }},
      // Deletes below the node and, by the handlers, above it.
      {"deleting a node half-way down", true, [](int d) { return d / 2; }, [](int d) { return d / 2 - 1; },
       [](TTreeView* v, int d) {
         TTreeNode* n = v->Items()->GetFirstNode();
         while (IdOf(n) < d / 2) n = n->GetFirstChild();
         n->Delete();
       }},
      {"deleting the root's children", false, [](int) { return 1; }, [](int) { return 0; },
       [](TTreeView* v, int) { v->Items()->GetFirstNode()->DeleteChildren(); }},
  };
  for (const int depth : {5000, 50000})
    for (const TOperation& op : operations)
      for (const TAction& action : actions) {
        // Handlers do alike at any depth: the deepest tree (its making is
        // most of the cost) takes them with one operation only.
        if (depth > 5000 && action.act && !(op.everyHandlerDeepest && action.deepest)) continue;
        SCOPED_TRACE(testing::Message() << "depth " << depth << ", " << op.name << ", OnDeletion " << action.name);
        TTreeView* view = MakeChain(depth);
        auto viewAlive = view->AliveToken();
        TTreeNode* deepest = view->Items()->GetFirstNode();
        while (deepest->GetFirstChild()) deepest = deepest->GetFirstChild();
        view->SetSelected(deepest);
        view->SetFocus();
        ASSERT_EQ(IdOf(view->Selected()), depth - 1);
        std::vector<int> told(depth);
        auto add = [&](TTreeNode* parent) {
          TTreeNode* c = view->Items()->AddChild(parent, "");
          c->Data = reinterpret_cast<void*>(intptr_t(told.size()));
          told.push_back(0);
          alive.push_back(c->AliveToken());
          return c;
        };
        int budget = action.budget;
        int wrongHeld = 0;
        view->OnDeletion = [&](TObject*, TTreeNode* n) {
          ++told[IdOf(n)];
          // Read through the held nodes: a freed one stops ASan here.
          for (TTreeNode* held : {view->Selected(), view->NodeEditing()})
            if (held && !*alive[IdOf(held)]) ++wrongHeld;
          // Each node of the chain once; the children added are left alone.
          if (!action.act || budget == 0 || IdOf(n) >= depth) return;
          if (budget > 0) --budget;
          action.act(view, n, add);
        };
        op.run(view, depth);
        ASSERT_TRUE(*viewAlive);
        view->OnDeletion = nullptr;
        EXPECT_EQ(wrongHeld, 0);
        const int left = action.takesAll ? 0 : op.left(depth);
        std::vector<intptr_t> expected(left);
        for (int i = 0; i < left; ++i) expected[i] = i;
        EXPECT_EQ(Chain(view), expected);
        EXPECT_EQ(view->Items()->Count(), left);
        int toldWrong = 0;
        for (size_t i = 0; i < told.size(); ++i) toldWrong += told[i] != (*alive[i] ? 0 : 1);
        EXPECT_EQ(toldWrong, 0);
        if (!action.takesAll) {
          const int after = op.selectedAfter(depth);
          EXPECT_EQ(view->Selected() ? IdOf(view->Selected()) : -1, after);
        } else {
          EXPECT_EQ(view->Selected(), nullptr);
        }
        EXPECT_EQ(view->NodeEditing(), nullptr);
        delete view;
        s.display.RunUntilIdle();
      }
  // Freed with the view, or with the control holding the view.
  for (const int depth : {5000, 50000})
    for (const bool parentGoes : {false, true}) {
      SCOPED_TRACE(testing::Message() << "depth " << depth << (parentGoes ? ", the parent freed" : ", the view freed"));
      auto* holder = parentGoes ? new TTestHost() : nullptr;
      if (holder) {
        holder->SetBounds(100, 100, 200, 200);
        holder->SetVisible(true);
      }
      TTreeView* view = MakeChain(depth, holder);
      int told = 0;
      view->OnDeletion = [&](TObject*, TTreeNode*) { ++told; };
      if (holder) delete holder;
      else delete view;
      s.display.RunUntilIdle();
      EXPECT_EQ(told, 0);
      EXPECT_EQ(std::count_if(alive.begin(), alive.end(), [](const auto& a) { return *a; }), 0);
    }
}

// The walks over a deep tree take no stack frame a level and no time
// growing with the square of the depth: counting, finding by index,
// stepping through with GetNext, painting the deepest rows, sorting,
// closing all with the deepest node selected (the selection climbs to the
// root), opening a branch whole.
TEST_F(DeepTreeTest, DeepTreesWalkWithoutAFrameALevel) {
  for (const int depth : {5000, 50000}) {
    SCOPED_TRACE(testing::Message() << "depth " << depth);
    TTreeView* view = MakeChain(depth);
    TTreeNodes* items = view->Items();
    EXPECT_EQ(items->Count(), depth);
    TTreeNode* deepest = items->Item(depth - 1);
    EXPECT_EQ(IdOf(deepest), depth - 1);
    EXPECT_EQ(deepest->Level(), depth - 1);
    EXPECT_EQ(deepest->AbsoluteIndex(), depth - 1);
    int steps = 0;
    for (TTreeNode* n = items->GetFirstNode(); n; n = n->GetNext()) ++steps;
    EXPECT_EQ(steps, depth);
    // The deepest rows painted, scrolled to their labels.
    view->SetSelected(deepest);
    view->Perform(WM_HSCROLL, SB_BOTTOM, 0);
    view->Invalidate();
    s.display.RunUntilIdle();
    EXPECT_EQ(view->TopItem()->Level(), depth - view->VisibleRowCount());
    const TRect label = deepest->DisplayRect(true);
    EXPECT_GE(label.Left, 0);
    EXPECT_LE(label.Right, view->ClientWidth());
    view->AlphaSort();
    EXPECT_EQ(items->GetFirstNode()->GetNext(), items->Item(1));
    EXPECT_EQ(Chain(view).size(), size_t(depth));
    std::vector<intptr_t> changes;
    view->OnChange = [&](TObject*, TTreeNode* n) { changes.push_back(n ? IdOf(n) : -1); };
    view->FullCollapse();
    view->OnChange = nullptr;
    EXPECT_EQ(view->Selected(), items->GetFirstNode());
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), 0);
    EXPECT_FALSE(items->Item(depth / 2)->Expanded());
    items->GetFirstNode()->Expand(true);
    EXPECT_TRUE(items->Item(depth - 2)->Expanded());
    EXPECT_TRUE(deepest->IsVisible());
    delete view;
  }
}

}  // namespace
