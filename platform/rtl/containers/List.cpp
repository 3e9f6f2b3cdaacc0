/*
 * Implements TList as a std::vector of untyped pointers whose every public change is checked
 * against the current count and reported to derived lists through the virtual Notify. Notices go
 * only for non-null pointers (Extract excepted) and come after the vector has changed, so a
 * derived list sees the new state; Clear empties the vector before any notice. Exchange, Move,
 * Sort and Pack reorder or drop entries without any notice.
 */
#include "platform/rtl/containers/List.h"

#include <algorithm>

#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/text/SysUtils.h"

TList::~TList() {
  // Derived lists clear themselves; Notify no longer reaches them here.
  items_.clear();
}

// Static so code outside a list instance can raise the same EListError text.
void TList::Error(const std::string& messageFormat, int data) { throw EListError(Format(messageFormat, data)); }

void TList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
}

int TList::Add(void* item) {
  // Taken before the push, so it is the new item's position.
  int index = Count();
  items_.push_back(item);
  if (item) Notify(item, lnAdded);
  return index;
}

void TList::Insert(int index, void* item) {
  // Index may equal Count, which appends.
  if (index < 0 || index > Count()) Error("List index out of bounds (%d)", index);
  items_.insert(items_.begin() + index, item);
  if (item) Notify(item, lnAdded);
}

void TList::Delete(int index) {
  CheckIndex(index);
  void* item = items_[index];
  items_.erase(items_.begin() + index);
  // The notice follows the erase, so a handler sees the list without the item.
  if (item) Notify(item, lnDeleted);
}

int TList::Remove(void* item) {
  int index = IndexOf(item);
  if (index >= 0) Delete(index);
  return index;
}

void* TList::Extract(void* item) {
  int index = IndexOf(item);
  if (index < 0) return nullptr;
  items_.erase(items_.begin() + index);
  Notify(item, lnExtracted);
  return item;
}

int TList::IndexOf(void* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void* TList::Items(int index) const {
  CheckIndex(index);
  return items_[index];
}

void TList::SetItems(int index, void* item) {
  CheckIndex(index);
  void* old = items_[index];
  if (old == item) return;
  items_[index] = item;
  // The old pointer is reported deleted before the new one is reported added; a pointer stored
  // over itself gives no notice.
  if (old) Notify(old, lnDeleted);
  if (item) Notify(item, lnAdded);
}

void TList::SetCount(int newCount) {
  if (newCount < 0) Error("List count out of bounds (%d)", newCount);
  if (newCount >= Count()) {
    // Padding entries are nullptr and give no lnAdded notice.
    items_.resize(newCount, nullptr);
    return;
  }
  while (Count() > newCount) Delete(Count() - 1);
}

void TList::SetCapacity(int newCapacity) {
  if (newCapacity < Count()) Error("List capacity out of bounds (%d)", newCapacity);
  if (newCapacity > Capacity()) {
    items_.reserve(newCapacity);
  } else {
    // reserve never shrinks a vector, so a smaller capacity is reached by copying into a vector
    // reserved for newCapacity and swapping it in.
    std::vector<void*> copy;
    copy.reserve(newCapacity);
    copy.assign(items_.begin(), items_.end());
    items_.swap(copy);
  }
}

void TList::Clear() {
  // Notify may touch the list, so it sees it already empty.
  std::vector<void*> old;
  old.swap(items_);
  for (void* item : old)
    if (item) Notify(item, lnDeleted);
}

void TList::Exchange(int index1, int index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  std::swap(items_[index1], items_[index2]);
}

void TList::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  void* item = items_[curIndex];
  items_.erase(items_.begin() + curIndex);
  // Both indices were checked against the full list, and after the erase the list is one shorter,
  // so newIndex up to its size is valid: [a,b,c] with Move(0,2) gives [b,c], then [b,c,a].
  items_.insert(items_.begin() + newIndex, item);
}

void TList::Sort(const TListSortCompare& compare) {
  if (!compare || items_.size() < 2) return;
  // A comparison result below zero counts as "before"; a missing compare leaves the order as it
  // is.
  std::stable_sort(items_.begin(), items_.end(), [&](void* a, void* b) { return compare(a, b) < 0; });
}

void* TList::First() const {
  if (items_.empty()) Error("List index out of bounds (%d)", 0);
  return items_.front();
}

void* TList::Last() const {
  // Reports -1 where First reports 0.
  if (items_.empty()) Error("List index out of bounds (%d)", -1);
  return items_.back();
}

// Dropped nullptr entries get no notice, as none was given when they were added.
void TList::Pack() { items_.erase(std::remove(items_.begin(), items_.end(), nullptr), items_.end()); }

void TList::Assign(const TList* source) {
  if (!source || source == this) return;
  // Clear reports each old item deleted, then each Add reports a copied item added.
  Clear();
  for (void* item : source->items_) Add(item);
}
