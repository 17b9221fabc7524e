#pragma once

#include <atomic>
#include <string>

namespace qv::plat {

// Root of every class that is passed around as a sender or owned by the program's containers.
// ClassName() gives the class's own name as the design spells it (used in logs and error texts).
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
    virtual ~TObject() {
        if (FreeHook hook = freeHook().load(std::memory_order_acquire))
            hook(this);
    }

    // Called with every object whose destruction is ending, on the thread that frees it; the
    // derived parts are gone by then, so the hook may compare the address and nothing more.
    // One hook for the process (the deferred events use it to forget freed objects).
    using FreeHook = void (*)(const TObject*);
    static std::atomic<FreeHook>& freeHook() {
        static std::atomic<FreeHook> hook{nullptr};
        return hook;
    }

    [[nodiscard]] virtual std::string ClassName() const { return "TObject"; }
    // Unit (module) the class belongs to; log lines and error texts lead with it.
    [[nodiscard]] virtual std::string UnitName() const { return "System"; }
};

} // namespace qv::plat

// Declares ClassName() and UnitName() for a class in one line.
#define QV_CLASS_NAMES(cls, unit)                                                                  \
    [[nodiscard]] std::string ClassName() const override {                                         \
        return #cls;                                                                               \
    }                                                                                              \
    [[nodiscard]] std::string UnitName() const override {                                          \
        return unit;                                                                               \
    }
