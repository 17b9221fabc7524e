#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// One macro command with its arguments.
class TmacroRec : public TqvObject {
public:
    QV_CLASS_NAMES(TmacroRec, "r_macro")
    int32_t command = 0;
    std::string filename;
    bool append = false;
    double x = 0;
    double y = 0;
    double lat = 0;
    // The longitude (`long` is a C++ keyword).
    double Long = 0;
    double minscale = 0;
    double radius = 0;
    TColor colour = 0;
    std::string name;
    std::string target;
    // Every field back to its initial value.
    void clear();
};

// The macro hub: it runs macro records. Running them (loading and saving the live layer, the
// automation commands) belongs to the macro subsystem, which is not built yet: doMacro records
// each record it is sent in `received` and answers `result`.
class TmacroHub : public TqvObject {
public:
    QV_CLASS_NAMES(TmacroHub, "r_macro")
    struct Treceived {
        int32_t command = 0;
        std::string filename;
        bool append = false;
    };
    std::vector<Treceived> received;
    bool result = true;
    bool doMacro(const TmacroRec& mr);
};

} // namespace qv
