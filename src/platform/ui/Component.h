#pragma once

#include "platform/base/Delegate.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::plat::ui {

enum class TOperation { opInsert, opRemove };

// The class library's component: an object that may belong to an owner. The owner frees what it
// owns when it is freed, the last owned component first. A component with an owner belongs to
// it: free it early with `delete` (it leaves its owner's list), never hold it in a unique_ptr as
// well. A component without an owner belongs to whoever made it.
//
// notification(component, opRemove) tells a component that another one it knows is going away:
// the owner and every component it owns hear of each owned component that is freed, and a
// component hears of any component it asked to be told about with freeNotification.
class TComponent : public TObject {
public:
    QV_CLASS_NAMES(TComponent, "Classes")

    explicit TComponent(TComponent* owner);
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    ~TComponent() override;

    [[nodiscard]] TComponent* owner() const { return owner_; }
    [[nodiscard]] int componentCount() const { return static_cast<int>(components_.size()); }
    [[nodiscard]] TComponent* components(int index) const;
    // Moves the component to this owner (it leaves its previous one).
    void insertComponent(TComponent* component);
    // The component no longer belongs to this owner (it is not freed).
    void removeComponent(TComponent* component);

    void freeNotification(TComponent* component);
    void removeFreeNotification(TComponent* component);

    // True from the start of the component's destruction.
    [[nodiscard]] bool destroying() const { return destroying_; }

    std::string name;
    intptr_t tag = 0;

protected:
    virtual void notification(TComponent* component, TOperation operation);
    // Frees the owned components, the last one first.
    void destroyComponents();
    // Called by the most derived destructors that need the flag before they tear down.
    void markDestroying() { destroying_ = true; }

private:
    void removeNotify(TComponent* component);

    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> freeNotifies_;
    bool destroying_ = false;
};

} // namespace qv::plat::ui
