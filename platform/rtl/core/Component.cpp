/*
 * Keeps the owner tree and the two-way free-notification links between components. The constructor
 * joins the owner, and InsertComponent and RemoveComponent move a component between owners,
 * telling the owner through Notification. On destruction a component marks itself and its owned
 * tree with Destroying, tells each linked component it is going, frees its owned components last
 * first, and then leaves its owner.
 */
#include "platform/rtl/core/Component.h"

#include <algorithm>
#include <strings.h>

#include "platform/rtl/core/Exceptions.h"

namespace {
// Removes only the first match; the vector is left unchanged when c is absent.
void EraseOne(std::vector<TComponent*>& v, TComponent* c) {
  auto it = std::find(v.begin(), v.end(), c);
  if (it != v.end()) v.erase(it);
}
}  // namespace

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Sets csDestroying on this component and its whole owned tree before any notification goes out.
  Destroying();
  // Tell everyone watching us; each may call back into RemoveFreeNotification.
  while (!free_notifies_.empty()) {
    TComponent* c = free_notifies_.back();
    free_notifies_.pop_back();
    // The link back to this component is cut before the callback, so a handler that calls
    // RemoveFreeNotification or FreeNotification finds no stale entry for it.
    EraseOne(c->free_notifies_, this);
    c->Notification(this, opRemove);
  }
  // Owned components are freed before leaving the owner, so the owner still sees this component in
  // its list while its children go.
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return components_[static_cast<size_t>(index)];
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  // An empty name never matches, even when several components are unnamed.
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (strcasecmp(c->name_.c_str(), name.c_str()) == 0) return c;
  return nullptr;
}

void TComponent::SetName(const std::string& name) {
  // The comparison is exact, so renaming "Btn" to "btn" goes on; FindComponent then finds this
  // component itself, which the other != this test allows.
  if (name == name_) return;
  if (!name.empty() && owner_) {
    TComponent* other = owner_->FindComponent(name);
    if (other && other != this) throw EComponentError("A component named " + name + " already exists");
  }
  name_ = name;
}

void TComponent::SetLoading(bool on) {
  if (on) {
    state_ |= csLoading;
  } else if (state_ & csLoading) {
    state_ &= ~csLoading;
    Loaded();
  }
}

void TComponent::SetUpdating(bool on) {
  if (on)
    state_ |= csUpdating;
  else
    state_ &= ~csUpdating;
}

void TComponent::Loaded() { state_ &= ~csLoading; }

void TComponent::InsertComponent(TComponent* c) {
  if (!c || c->owner_ == this) return;
  // A component that already has an owner is moved: the old owner is told of the removal first.
  if (c->owner_) c->owner_->RemoveComponent(c);
  Insert(c);
  Notification(c, opInsert);
}

void TComponent::RemoveComponent(TComponent* c) {
  if (!c || c->owner_ != this) return;
  // The owner and its other children are told while c is still listed and still owned.
  Notification(c, opRemove);
  Remove(c);
}

void TComponent::Insert(TComponent* c) {
  components_.push_back(c);
  c->owner_ = this;
}

void TComponent::Remove(TComponent* c) {
  EraseOne(components_, c);
  c->owner_ = nullptr;
}

void TComponent::FreeNotification(TComponent* c) {
  if (!c || c == this) return;
  // Both sides are added at most once, so repeated calls do not stack duplicate notifications.
  if (std::find(free_notifies_.begin(), free_notifies_.end(), c) == free_notifies_.end()) free_notifies_.push_back(c);
  if (std::find(c->free_notifies_.begin(), c->free_notifies_.end(), this) == c->free_notifies_.end())
    c->free_notifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* c) {
  if (!c) return;
  EraseOne(free_notifies_, c);
  EraseOne(c->free_notifies_, this);
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* c = components_.back();
    // Remove clears c's owner first, so c's destructor does not try to leave this component again.
    Remove(c);
    delete c;
  }
}

void TComponent::Destroying() {
  // A component already marked is skipped, so repeated calls do not walk the tree again.
  if (state_ & csDestroying) return;
  state_ |= csDestroying;
  for (TComponent* c : components_) c->Destroying();
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  // The owner's children hear of each other's removal too, as the framework does.
  if (Operation == opRemove && AComponent)
    for (TComponent* c : std::vector<TComponent*>(components_))
      if (c != AComponent) c->Notification(AComponent, Operation);
}
