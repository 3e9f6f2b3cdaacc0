/*
 * Keeps TCollection's vector of item pointers and each item's back pointer in step. Every
 * insertion, removal and move goes through the collection's private InsertItem, RemoveItem and
 * MoveItem, which set the item's collection_ and id_ and report through Notify and Changed. The
 * collection owns its items: Delete, Clear and the destructor free them, and an item being
 * destroyed first takes itself out. While an update is open, Changed only marks the change, and
 * the last EndUpdate reports it once as Update(nullptr); CollectionUpdateScope keeps those calls
 * paired even when an exception leaves a bulk change.
 */
#include "platform/rtl/containers/Collection.h"

#include <algorithm>

#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/text/SysUtils.h"

namespace {
// Marked noreturn so the bounds checks below can fall straight through to the access.
[[noreturn]] void IndexError(int index) { throw EListError(Format("List index out of bounds (%d)", index)); }

class CollectionUpdateScope {
 public:
  explicit CollectionUpdateScope(TCollection* c) : c_(c) { c_->BeginUpdate(); }
  ~CollectionUpdateScope() { c_->EndUpdate(); }
  CollectionUpdateScope(const CollectionUpdateScope&) = delete;
  CollectionUpdateScope& operator=(const CollectionUpdateScope&) = delete;

 private:
  TCollection* c_;
};
}  // namespace

// ---- TCollectionItem ------------------------------------------------------------

TCollectionItem::TCollectionItem(TCollection* collection) { SetCollection(collection); }

TCollectionItem::~TCollectionItem() {
  // Unlinks this item so the collection holds no dangling pointer; the collection's own Delete and
  // destructor clear collection_ first, so this is skipped there.
  if (collection_) collection_->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* collection) {
  if (collection == collection_) return;
  if (collection_) collection_->RemoveItem(this);
  // InsertItem sets collection_ and a fresh id, so an item moved between collections gets a new
  // ID.
  if (collection) collection->InsertItem(this, collection->Count());
}

int TCollectionItem::Index() const {
  if (!collection_) return -1;
  const auto& items = collection_->items_;
  // A linear search, so Index costs O(n) per call.
  auto it = std::find(items.begin(), items.end(), this);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void TCollectionItem::SetIndex(int value) {
  // The target is compared before MoveItem clamps it: with 3 items, SetIndex(10) on the last one
  // reaches MoveItem, which clamps 10 to 2 and leaves it in place.
  if (collection_ && value != Index()) collection_->MoveItem(this, value);
}

void TCollectionItem::Changed(bool allItems) {
  if (collection_) collection_->Changed(allItems ? nullptr : this);
}

// ---- TCollection ------------------------------------------------------------------

TCollection::TCollection(TCollectionItemClass itemClass, TPersistent* owner)
    : itemClass_(std::move(itemClass)), owner_(owner) {}

TCollection::~TCollection() {
  // No notices from a dying collection: derived overrides are gone already.
  updateCount_ = 1;
  while (!items_.empty()) {
    TCollectionItem* item = items_.back();
    items_.pop_back();
    // Cleared first so the item's destructor does not call RemoveItem on this collection.
    item->collection_ = nullptr;
    delete item;
  }
}

TCollectionItem* TCollection::Add() { return Insert(Count()); }

TCollectionItem* TCollection::Insert(int index) {
  if (index < 0 || index > Count()) IndexError(index);
  // The factory is a std::function and may be empty.
  if (!itemClass_) throw EListError("Collection has no item class");
  TCollectionItem* item = itemClass_();
  if (!item) throw EListError("Collection item class made no item");
  // A factory whose item joined some collection on construction has it taken out there first, so
  // the item is only ever in one list.
  if (item->collection_) item->collection_->RemoveItem(item);
  InsertItem(item, index);
  return item;
}

void TCollection::Delete(int index) {
  if (index < 0 || index >= Count()) IndexError(index);
  TCollectionItem* item = items_[index];
  // Derived collections hear cnDeleting while the item is still in place at its index.
  Notify(item, cnDeleting);
  items_.erase(items_.begin() + index);
  item->collection_ = nullptr;
  delete item;
  Changed();
}

void TCollection::Clear() {
  if (items_.empty()) return;
  CollectionUpdateScope scope(this);
  while (!items_.empty()) Delete(Count() - 1);
}

TCollectionItem* TCollection::Items(int index) const {
  if (index < 0 || index >= Count()) IndexError(index);
  return items_[index];
}

void TCollection::SetItems(int index, const TCollectionItem* source) { Items(index)->Assign(source); }

TCollectionItem* TCollection::FindItemID(int id) const {
  for (TCollectionItem* item : items_)
    if (item->id_ == id) return item;
  return nullptr;
}

void TCollection::Assign(const TPersistent* source) {
  auto* src = dynamic_cast<const TCollection*>(source);
  if (!src) {
    TPersistent::Assign(source);
    return;
  }
  // Without this, Clear would free the very items about to be copied.
  if (src == this) return;
  CollectionUpdateScope scope(this);
  Clear();
  // Each copy is made by this collection's factory, not cloned from the source item's class, and
  // takes its content through Assign.
  for (TCollectionItem* item : src->items_) Add()->Assign(item);
}

void TCollection::BeginUpdate() { ++updateCount_; }

void TCollection::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored, so the count never goes negative.
  if (updateCount_ <= 0) return;
  if (--updateCount_ == 0 && changedInUpdate_) {
    changedInUpdate_ = false;
    Update(nullptr);
  }
}

void TCollection::Changed(TCollectionItem* item) {
  if (updateCount_ > 0) {
    changedInUpdate_ = true;
    return;
  }
  Update(item);
}

void TCollection::Update(TCollectionItem* item) {
  if (OnUpdate) OnUpdate(this, item);
}

void TCollection::InsertItem(TCollectionItem* item, int index) {
  items_.insert(items_.begin() + index, item);
  item->collection_ = this;
  // IDs only rise: items given 0, 1, 2 keep them, and after deleting 1 the next item gets 3.
  item->id_ = nextId_++;
  Notify(item, cnAdded);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* item) {
  auto it = std::find(items_.begin(), items_.end(), item);
  // An item not in this list is left as it is and nothing is reported.
  if (it == items_.end()) return;
  Notify(item, cnExtracting);
  items_.erase(it);
  item->collection_ = nullptr;
  Changed();
}

void TCollection::MoveItem(TCollectionItem* item, int newIndex) {
  int cur = item->Index();
  if (cur < 0) return;
  // For 3 items any target above 2 becomes 2 and below 0 becomes 0.
  newIndex = std::clamp(newIndex, 0, Count() - 1);
  if (newIndex == cur) return;
  items_.erase(items_.begin() + cur);
  items_.insert(items_.begin() + newIndex, item);
  Changed();
}
