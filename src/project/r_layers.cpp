/*
 * Holds the layer code's shared globals and its small checks: label choices to and from text,
 * whether a file may become a layer, and tolerant number reading. Label names come from
 * TstyleChoice in both directions, with a few texts handled here first.
 */
#include "project/r_layers.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "project/TstyleChoice.h"
#include "raster/r_BitBase.h"

#include <cmath>

namespace qv::r_layers {

TQVini* toolsIni = nullptr;
std::string lasterror;
double startscale = 0;

namespace {

bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// Stand-in until the WMS unit exists: our WMS server files are taken to be settings files with a
// [WMS] section.
bool ourWmsFile(const std::string& filename) {
    TQVini ini(filename, true);
    return ini.valid && ini.sectionExists("WMS");
}
} // namespace

std::string captionChoiceName(int32_t code) {
    return TstyleChoice::labelNameOf(code);
}

int32_t captionChoiceCode(const std::string& text) {
    if (startsWith(text, "multiple"))
        return 23;
    if (startsWith(text, "external data"))
        return 22;
    if (startsWith(text, "data"))
        return 21;
    if (text == "No label")
        return 0;
    if (text == "id")
        return 20;
    // The style choice's table, matched with letter case.
    const int32_t code = TstyleChoice::labelIdOf(text);
    // The found code is turned back into its name and compared, so a text that differs only in
    // letter case gives 1 instead of that code.
    return TstyleChoice::labelNameOf(code) == text ? code : 1;
}

bool validfile(const std::string& filename) {
    // Without os the type is 0, and the file is accepted unexamined. lasterror is not cleared on
    // success, so read it only after a false result.
    const int32_t type = os ? os->getFileType(filename) : 0;
    if (type == 4) {
        int32_t w = 0;
        int32_t h = 0;
        uint32_t depth = 0;
        if (!r_BitBase::GetTifSize(filename, w, h, depth) ||
            (depth != 1 && depth != 8 && depth != 24 && depth != 32)) {
            lasterror = "only bit depths of 1,8, and 24 are supported";
            return false;
        }
    } else if (type == 166) {
        if (!ourWmsFile(filename)) {
            lasterror = "this is not a Quorvane WMS file";
            return false;
        }
    }
    return true;
}

double readNumber(const TQVini& ini, const std::string& group, const std::string& key, double def) {
    double v = def;
    const auto value = ini.readValue(group, key);
    // Returns def rather than v, since a failed or non-finite parse may already have changed v.
    if (!value || !Tos::StrToDoubleUK(*value, v) || !std::isfinite(v))
        return def;
    return v;
}

} // namespace qv::r_layers
