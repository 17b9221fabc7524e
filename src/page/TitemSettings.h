#pragma once

#include "foundation/TqvObject.h"
#include "page/Tnorth.h"
#include "page/TscaleBar.h"

#include <string>

namespace qv {

// The settings of the page item kinds whose drawers come later. Each keeps only what the page
// model itself reads or writes; their keys, defaults and drawing are not built yet.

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
