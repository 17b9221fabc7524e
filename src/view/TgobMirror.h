#pragma once

#include "view/TslotChange.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace qv {

class Tgob;
class TgobArray;
class TgobMem;

// One state of an object collection kept as bytes: each object's block and the collection's own
// part as TgobMem writes them, and the collection's bounds. It is what the undo store knows the
// live layer to be at its position, and lets the store keep each undo step as the change it
// made instead of the whole layer.
//
// A step turns a state A ("before") into a state B ("after"). It holds the objects of A it
// removes, by their places in A, ascending, with their blocks; the objects of B it adds, by
// their places in B, ascending, with their blocks; the collection's own part before and after
// when that changed; and both states' counts and bounds. Every other object is the same in A
// and B and keeps its order, so a step works both ways: forwards it turns A into B, backwards B
// into A, and either costs what the step holds, not what the collection holds.
//
// Layout (little-endian): "QVst", int32 count before, int32 count after, 4 doubles bounds before
// and 4 after (x1, y1, x2, y2), uint32 1 when the parts follow, uint32 objects removed, uint32
// objects added; the parts as uint32 size and bytes, before then after; then per object removed
// and per object added an int32 place and the object's block (whose first int32 is its size).
//
// The objects a state remembers are only a hint of where each block came from: a step is found
// by comparing blocks, so an object changed in place, or freed and its memory reused, is never
// taken for unchanged.
class TgobMirror {
public:
    explicit TgobMirror(TgobMem& gm);
    TgobMirror(const TgobMirror&) = default;
    ~TgobMirror();
    TgobMirror& operator=(const TgobMirror&) = delete;

    // The state of an empty collection.
    void clear();
    // The collection as it is now, all or nothing. The state before is let go first (a whole
    // layer's is large, and the memory is wanted for the new one). A take that fails (a layer
    // whose whole-collection block would pass blockLimit, memory exhausted) throws and leaves no
    // state: hasState is false, and nothing of the layer taken in part stays.
    void take(TgobArray& g);
    // False after a take that failed, until the next clear, take or fromBlock: no step is
    // recorded from, applied to or fitted against a state that is not there.
    [[nodiscard]] bool hasState() const { return held; }
    // The most bytes a state's whole-collection block may hold (its size is a signed 32-bit
    // count): a take of a larger layer fails. Tests lower it.
    static inline uint64_t blockLimit = 0x7FFFFFFF;
    // The state as one whole-collection block, as TgobMem::saveToMem writes it.
    void toBlock(std::vector<uint8_t>& out) const;
    // The state of a whole-collection block; false, changing nothing, for a block that does not
    // hold together.
    bool fromBlock(const std::vector<uint8_t>& block);

    // The step from this state to the collection as it is now, into `step` (an empty step when
    // they hold the same objects and part); true when something changed. The state becomes the
    // collection's either way, its bounds included. A collection's empty slots hold nothing and
    // are closed first. Without a state it throws.
    bool record(TgobArray& g, std::vector<uint8_t>& step);
    // The same for a change that only put objects after this state's (a drawing tool's new
    // object): each object that is still the same object at the same place is taken as it is,
    // not compared, so that the record costs what was added. A change made in place to one of
    // those is not in the step; the next plain record finds it.
    bool recordAdded(TgobArray& g, std::vector<uint8_t>& step);

    // Applies a step forwards or backwards to this state and, when given, to the collection,
    // which must hold this state. False, changing nothing, for a step that does not hold
    // together or does not start from a state of this many objects, and without a state.
    bool apply(const std::vector<uint8_t>& step, bool forward, TgobArray* g);

    // Whether the step can be applied to the collection as it is, forwards or backwards: it
    // holds together, starts from as many objects as the collection holds, and every object it
    // takes out is, byte for byte, the object the collection holds at that place. Changes
    // elsewhere in the collection do not hinder it; they stay. Costs what the step holds.
    [[nodiscard]] bool fits(const std::vector<uint8_t>& step, bool forward, TgobArray& g);

    [[nodiscard]] int32_t count() const { return static_cast<int32_t>(entries.size()); }

    // The places the last apply to a collection took objects out of and put them in.
    TslotChange applied;
    // Whether it changed the collection's own part too, beyond the count of data ids handed out
    // (which every new object raises and nothing drawn follows).
    bool appliedPart = false;

private:
    // Bytes that a resize leaves as they are, to be written next: the arena of a whole layer is
    // hundreds of megabytes, and zeroing it first would touch every page twice.
    template <class T> struct TunsetAllocator : std::allocator<T> {
        template <class U> struct rebind { using other = TunsetAllocator<U>; };
        TunsetAllocator() = default;
        template <class U> TunsetAllocator(const TunsetAllocator<U>&) noexcept {}
        template <class U, class... A> void construct(U* p, A&&... a) {
            if constexpr (sizeof...(A) == 0)
                ::new (static_cast<void*>(p)) U;
            else
                ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
        }
    };
    using Tarena = std::vector<uint8_t, TunsetAllocator<uint8_t>>;

    struct Tentry {
        const Tgob* gob = nullptr; // a hint, never read through
        uint64_t at = 0;           // offset of the block in `arena`
        uint32_t size = 0;
    };

    TgobMem& gm;
    std::vector<Tentry> entries;
    // The blocks, appended as they come; those of removed objects are left as garbage until it
    // outweighs the rest.
    Tarena arena;
    uint64_t garbage = 0;
    std::vector<uint8_t> part;
    double bounds[4] = {0, 0, 0, 0};
    bool held = true;
    // Lets the state go, with its memory, and marks it as none.
    void drop() noexcept;
    // take's work, into the state let go before.
    void takeInto(TgobArray& g);
    bool recordFrom(TgobArray& g, std::vector<uint8_t>& step, std::size_t trusted);

    Tentry appendBlock(const uint8_t* block, std::size_t size, const Tgob* gob);
    void compact();
};

} // namespace qv
