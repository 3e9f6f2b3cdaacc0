/*
 * Exercises TCollection and TCollectionItem through a small Section item type that carries a
 * caption and a width. Helper functions add sections and read the captions back, so each test can
 * check the whole order in one assertion. The tests cover ordering and IDs, moving items within
 * and between collections, copying through Assign, and the OnUpdate callback. That callback
 * reports the changed item on its own, or reports nullptr once after a BeginUpdate/EndUpdate
 * batch.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/containers/Collection.h"
#include "platform/rtl/core/Exceptions.h"

namespace {
// Item type under test. The update test expects the Changed(false) call in SetWidth to make the
// owning collection raise OnUpdate with this item.
class Section : public TCollectionItem {
 public:
  explicit Section(TCollection* c) : TCollectionItem(c) {}
  std::string ClassName() const override { return "Section"; }
  std::string Caption;
  int Width = 0;
  void SetWidth(int w) {
    Width = w;
    Changed(false);
  }
  // Copies both fields only when the source is another Section. Any other source falls through to
  // the base Assign, which the last test expects to raise EConvertError.
  void Assign(const TPersistent* source) override {
    if (auto* s = dynamic_cast<const Section*>(source)) {
      Caption = s->Caption;
      Width = s->Width;
      return;
    }
    TCollectionItem::Assign(source);
  }
};

// Casts each item to Section without checking, so it assumes the collection was built with the
// Section item class.
std::vector<std::string> Captions(const TCollection& c) {
  std::vector<std::string> out;
  for (int i = 0; i < c.Count(); ++i) out.push_back(static_cast<Section*>(c.Items(i))->Caption);
  return out;
}

Section* AddSection(TCollection& c, const std::string& caption) {
  // Add creates the item through the item class given to the collection, so this static_cast holds
  // only for collections of Section.
  auto* s = static_cast<Section*>(c.Add());
  s->Caption = caption;
  return s;
}
}  // namespace

TEST(Collection, AddInsertIndexAndIdsStayUnique) {
  TCollection c(CollectionItemClassOf<Section>());
  Section* a = AddSection(c, "a");
  Section* b = AddSection(c, "b");
  // Insert(0) places the new item before a and b, which moves a from index 0 to 1.
  auto* z = static_cast<Section*>(c.Insert(0));
  z->Caption = "z";
  EXPECT_EQ(Captions(c), (std::vector<std::string>{"z", "a", "b"}));
  EXPECT_EQ(a->Index(), 1);
  EXPECT_EQ(a->Collection(), &c);
  EXPECT_NE(a->ID(), b->ID());
  EXPECT_NE(z->ID(), a->ID());
  // Keeps the ID of b after deleting it to show that IDs are not handed out again: the new item d
  // must get a different one.
  int bId = b->ID();
  c.Delete(2);
  EXPECT_EQ(c.FindItemID(bId), nullptr);
  Section* d = AddSection(c, "d");
  EXPECT_NE(d->ID(), bId);
  EXPECT_EQ(c.FindItemID(d->ID()), d);
}

TEST(Collection, SetIndexMovesAndDeletingAnItemLeavesTheCollection) {
  TCollection c(CollectionItemClassOf<Section>());
  for (const char* t : {"a", "b", "c", "d"}) AddSection(c, t);
  // Moving a from index 0 to 2 shifts b and c down by one, giving b, c, a, d.
  c.Items(0)->SetIndex(2);
  EXPECT_EQ(Captions(c), (std::vector<std::string>{"b", "c", "a", "d"}));
  c.Items(3)->SetIndex(99);  // clamped to the last place
  EXPECT_EQ(Captions(c), (std::vector<std::string>{"b", "c", "a", "d"}));
  // Deleting an item directly removes it from its collection. The count drops to 3, so index 3 is
  // then out of range.
  delete c.Items(1);
  EXPECT_EQ(Captions(c), (std::vector<std::string>{"b", "a", "d"}));
  // An item made with no collection reports index -1.
  Section loose(nullptr);
  EXPECT_EQ(loose.Index(), -1);
  EXPECT_THROW(c.Items(3), EListError);
  EXPECT_THROW(c.Delete(-1), EListError);
  EXPECT_THROW(c.Insert(5), EListError);
}

TEST(Collection, ItemMovesBetweenCollections) {
  TCollection a(CollectionItemClassOf<Section>()), b(CollectionItemClassOf<Section>());
  Section* s = AddSection(a, "s");
  // SetCollection detaches the item from a and appends the same object to b.
  s->SetCollection(&b);
  EXPECT_EQ(a.Count(), 0);
  ASSERT_EQ(b.Count(), 1);
  EXPECT_EQ(b.Items(0), s);
  EXPECT_EQ(s->Collection(), &b);
}

TEST(Collection, AssignCopiesItemByItemThroughItemAssign) {
  TCollection src(CollectionItemClassOf<Section>()), dst(CollectionItemClassOf<Section>());
  AddSection(src, "one")->Width = 10;
  AddSection(src, "two")->Width = 20;
  AddSection(dst, "old");
  int updates = 0;
  // Assign wraps its work in one update, so the callback should fire once with nullptr rather than
  // once per copied item.
  dst.OnUpdate = [&](TCollection*, TCollectionItem* item) {
    ++updates;
    EXPECT_EQ(item, nullptr);
  };
  dst.Assign(&src);
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(Captions(dst), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(static_cast<Section*>(dst.Items(1))->Width, 20);
  // Items are copied into new objects rather than shared with the source.
  EXPECT_NE(dst.Items(0), src.Items(0));
}

TEST(Collection, UpdateReportsItemChangesOrOnceAfterAnUpdate) {
  TPersistent owner;
  TOwnedCollection c(&owner, CollectionItemClassOf<Section>());
  EXPECT_EQ(c.Owner(), &owner);
  Section* s = AddSection(c, "s");
  std::vector<TCollectionItem*> seen;
  c.OnUpdate = [&](TCollection* sender, TCollectionItem* item) {
    EXPECT_EQ(sender, &c);
    seen.push_back(item);
  };
  s->SetWidth(5);
  EXPECT_EQ(seen, (std::vector<TCollectionItem*>{s}));
  seen.clear();
  // Between BeginUpdate and EndUpdate, no item change, add or delete is reported. EndUpdate then
  // reports once, with nullptr, for the whole batch.
  c.BeginUpdate();
  s->SetWidth(6);
  AddSection(c, "t");
  c.Delete(0);
  EXPECT_TRUE(seen.empty());
  c.EndUpdate();
  EXPECT_EQ(seen, (std::vector<TCollectionItem*>{nullptr}));
}

TEST(Collection, AssignFromUnrelatedClassRaises) {
  TCollection c(CollectionItemClassOf<Section>());
  TPersistent other;
  EXPECT_THROW(c.Assign(&other), EConvertError);
  Section item(nullptr);
  EXPECT_THROW(item.Assign(&other), EConvertError);
}
