#pragma once

#include <cstring>
#include <type_traits>
#include <utility>

namespace qv::plat {

// A nullable, comparable event handler: an object and one of its member functions, or a plain
// function. Two delegates are equal when they name the same object and the same function, so a
// handler can be compared with the one that is installed before it is removed.
template <class Sig> class Delegate;

template <class R, class... A> class Delegate<R(A...)> {
    struct Probe {
        void member();
    };
    static constexpr std::size_t kStore = sizeof(void(Probe::*)());

    void* obj_ = nullptr;
    R (*thunk_)(void*, const unsigned char*, A...) = nullptr;
    unsigned char fn_[kStore] = {};

public:
    Delegate() = default;
    Delegate(std::nullptr_t) {}

    template <class C> Delegate(C* obj, R (C::*method)(A...)) {
        static_assert(sizeof(method) <= kStore, "member pointer too large for a delegate");
        obj_ = obj;
        std::memcpy(fn_, &method, sizeof(method));
        thunk_ = [](void* o, const unsigned char* f, A... args) -> R {
            R (C::*m)(A...);
            std::memcpy(&m, f, sizeof(m));
            return (static_cast<C*>(o)->*m)(std::forward<A>(args)...);
        };
    }

    explicit Delegate(R (*fn)(A...)) {
        static_assert(sizeof(fn) <= kStore);
        std::memcpy(fn_, &fn, sizeof(fn));
        thunk_ = [](void*, const unsigned char* f, A... args) -> R {
            R (*p)(A...);
            std::memcpy(&p, f, sizeof(p));
            return p(std::forward<A>(args)...);
        };
    }

    [[nodiscard]] bool assigned() const { return thunk_ != nullptr; }
    explicit operator bool() const { return assigned(); }
    void clear() { *this = Delegate(); }
    [[nodiscard]] void* object() const { return obj_; }

    R operator()(A... args) const { return thunk_(obj_, fn_, std::forward<A>(args)...); }

    // Raises the event only when it is set.
    void raise(A... args) const {
        if (thunk_)
            thunk_(obj_, fn_, std::forward<A>(args)...);
    }

    friend bool operator==(const Delegate& a, const Delegate& b) {
        return a.obj_ == b.obj_ && a.thunk_ == b.thunk_ && std::memcmp(a.fn_, b.fn_, kStore) == 0;
    }
};

class TObject;
using TNotifyEvent = Delegate<void(TObject*)>;

} // namespace qv::plat
