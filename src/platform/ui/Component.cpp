/*
 * Keeps a tree of owners and owned components, in which freeing an owner frees what it owns. Links
 * made by freeNotification() run beside the tree and are held on both sides, so whichever end dies
 * first tells the other. Notices of insertion and removal travel from an owner down through its
 * components.
 */
#include "platform/ui/Component.h"

#include <algorithm>
#include <stdexcept>

namespace qv::plat::ui {

namespace {
void eraseOne(std::vector<TComponent*>& list, TComponent* c) {
    auto it = std::find(list.begin(), list.end(), c);
    if (it != list.end())
        list.erase(it);
}
} // namespace

TComponent::TComponent(TComponent* owner) {
    // The owner hears of the insertion while only this base part is built, so its notification()
    // must not use the derived class yet.
    if (owner)
        owner->insertComponent(this);
}

TComponent::~TComponent() {
    destroying_ = true;
    // Those who asked to be told hear of it first; each removes itself from our list.
    while (!freeNotifies_.empty()) {
        TComponent* c = freeNotifies_.back();
        freeNotifies_.pop_back();
        // Both ends of the link are cut before the call, so the listener holds no link back to the
        // dying object.
        eraseOne(c->freeNotifies_, this);
        c->notification(this, TOperation::opRemove);
    }
    destroyComponents();
    if (owner_)
        owner_->removeComponent(this);
}

TComponent* TComponent::components(int index) const {
    if (index < 0 || index >= componentCount())
        throw std::out_of_range("TComponent::components: index out of range");
    return components_[static_cast<std::size_t>(index)];
}

void TComponent::insertComponent(TComponent* component) {
    if (!component || component == this)
        return;
    // A component has one owner at a time. Inserting it again under the same owner moves it to the
    // end.
    if (component->owner_)
        component->owner_->removeComponent(component);
    components_.push_back(component);
    component->owner_ = this;
    notification(component, TOperation::opInsert);
}

void TComponent::removeComponent(TComponent* component) {
    if (!component || component->owner_ != this)
        return;
    notification(component, TOperation::opRemove);
    eraseOne(components_, component);
    component->owner_ = nullptr;
}

void TComponent::destroyComponents() {
    // Each owned component leaves the list as it is freed; the last one goes first.
    while (!components_.empty()) {
        TComponent* c = components_.back();
        components_.pop_back();
        // With the owner cleared, the component's destructor does not call removeComponent() on a
        // list that has already dropped it.
        c->owner_ = nullptr;
        delete c;
    }
}

void TComponent::freeNotification(TComponent* component) {
    if (!component || component == this)
        return;
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end())
        freeNotifies_.push_back(component);
    if (std::find(component->freeNotifies_.begin(), component->freeNotifies_.end(), this) ==
        component->freeNotifies_.end())
        component->freeNotifies_.push_back(this);
}

void TComponent::removeFreeNotification(TComponent* component) {
    if (!component)
        return;
    eraseOne(freeNotifies_, component);
    eraseOne(component->freeNotifies_, this);
}

void TComponent::removeNotify(TComponent* component) {
    eraseOne(freeNotifies_, component);
}

void TComponent::notification(TComponent* component, TOperation operation) {
    if (operation == TOperation::opRemove && component)
        removeNotify(component);
    // Every owned component hears of it too (a copy: a listener may free components).
    const std::vector<TComponent*> owned = components_;
    // Goes through the copy from last to first, but looks each entry up in the live list before
    // calling it, as an earlier listener may have freed it.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it)
        if (*it != component &&
            std::find(components_.begin(), components_.end(), *it) != components_.end())
            (*it)->notification(component, operation);
}

} // namespace qv::plat::ui
