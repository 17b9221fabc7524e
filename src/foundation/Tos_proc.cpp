// The procedure stack: each entry is a procedure text with the object that pushed it. Error
// reports read it back as one text through getProc.
#include "foundation/Tos.h"

#include <algorithm>
#include <atomic>

namespace qv {

uint64_t TprocStack::nextStamp() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void TprocStack::removeInside(int i) {
    const auto at = static_cast<std::size_t>(i);
    if (i < 0 || at >= n_)
        return;
    // The entry taken out goes past the last, its storage kept.
    std::rotate(items_.begin() + static_cast<std::ptrdiff_t>(at),
                items_.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                items_.begin() + static_cast<std::ptrdiff_t>(n_));
    --n_;
}

std::string Tos::getProc() const {
    std::string r;
    if (!procnames)
        return r;
    for (int i = 0; i < procnames->count(); ++i) {
        if (i > 0)
            r += ":";
        r += procnames->strings(i);
        if (const auto* ctx = dynamic_cast<const TerrorContext*>(procnames->objects(i)))
            r += ctx->procSuffix();
    }
    return r;
}

void Tos::unwindTo(const TObject* ob) {
    if (!procnames)
        return;
    while (procOb != ob && procnames->count() > 0) {
        procnames->remove(procnames->count() - 1);
        procOb = procnames->count() > 0 ? procnames->objects(procnames->count() - 1) : nullptr;
    }
}

void Tos::forgetProcOwner(const TObject* ob) {
    if (procnames) {
        for (int i = procnames->count() - 1; i >= 0; --i)
            if (procnames->objects(i) == ob)
                procnames->remove(i);
    }
    if (procOb == ob)
        procOb = procnames && procnames->count() > 0 ? procnames->objects(procnames->count() - 1)
                                                     : nullptr;
}

} // namespace qv
