// The procedure stack: each entry is a procedure text with the object that pushed it. Error
// reports read it back as one text through getProc.
#include "foundation/Tos.h"

namespace qv {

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
