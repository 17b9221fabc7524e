// The procedure stack: each entry is a procedure text with the object that pushed it. Error
// reports read it back as one text through getProc.
#include "foundation/Tos.h"

#include <algorithm>

namespace qv {

void TprocStack::addObject(const std::string& name, TObject* owner) {
    if (n_ == items_.size())
        items_.emplace_back();
    Item& it = items_[n_++];
    it.name.assign(name);
    it.owner = owner;
}

void TprocStack::remove(int i) {
    const auto at = static_cast<std::size_t>(i);
    if (i < 0 || at >= n_)
        return;
    // The entry taken out goes past the last, its storage kept.
    std::rotate(items_.begin() + static_cast<std::ptrdiff_t>(at),
                items_.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                items_.begin() + static_cast<std::ptrdiff_t>(n_));
    --n_;
}

void Tos::setproc(const std::string& value) {
    if (procnames) {
        if (!value.empty())
            procnames->addObject(value, procOb);
        else if (procnames->count() > 0)
            procnames->remove(procnames->count() - 1);
    }
    err.clear();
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
