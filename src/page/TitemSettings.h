#pragma once

#include "foundation/TqvObject.h"

#include <string>

namespace qv {

class Tmapdata;

// The settings of the page item kinds whose drawers come later. Each keeps only what the page
// model itself reads or writes; their keys, defaults and drawing are not built yet.

// North point: the main map's centre and the true-north bearing there, set by the page model.
class Tnorthdata : public TqvObject {
public:
    QV_CLASS_NAMES(Tnorthdata, "r_furniture")
    double centrex = 0;
    double centrey = 0;
    double trueNorth = 0;
};

// Scale bar: the map item whose scale it shows (none: 1 : 10 000), set by the page model.
class TscaleData : public TqvObject {
public:
    QV_CLASS_NAMES(TscaleData, "r_furniture")
    Tmapdata* mapdata = nullptr;
};

// Text item.
class Ttextdata : public TqvObject {
public:
    QV_CLASS_NAMES(Ttextdata, "r_furniture")
    std::string text;
};

// Rich text, also the caption of an image item.
class TrtfData : public TqvObject {
public:
    QV_CLASS_NAMES(TrtfData, "r_furniture")
    std::string rtf;
    [[nodiscard]] bool isEmpty() const { return rtf.empty(); }
};

// Legend.
class TlegendData : public TqvObject {
public:
    QV_CLASS_NAMES(TlegendData, "r_furniture")
};

} // namespace qv
