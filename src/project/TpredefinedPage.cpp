/*
 * Edits the dataset options of one layer through a fixed set of controls that the constructor
 * builds once and leaves hidden. show() carries options to controls: it hides them all, fetches
 * the layer's options, creating them if absent, and lays out those the dataset code calls for.
 * doClick() is the way back: it recognises the control by its address, writes one value through
 * setFlag() or setNumber() and raises onChange. flayer, po and predefined are set together in
 * show(), and po is null while there is no layer.
 */
#include "project/TpredefinedPage.h"

#include "controls/TcheckBox.h"
#include "controls/Tedit.h"
#include "controls/TsliderLite.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/DrawText.h"
#include "project/Tlayer.h"
#include "project/r_layerPages.h"
#include "ukdata/TpredefinedOptions.h"
#include "ukdata/r_basemap2.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace qv::r_layers {

using namespace plat::ui;

namespace {

int32_t gp(double v) {
    return pagePixels(v);
}

// The option of a key, by the keys the project file stores.
template <class Options> auto flagOf(Options& o, const std::string& key) -> decltype(&o.withText) {
    // The return type follows the constness of the options: flag() gets a pointer to const,
    // setFlag() a writable one, so reading and writing share this one list of keys.
    if (key == "with contours")
        return &o.withContours;
    if (key == "with shade")
        return &o.withShade;
    if (key == "with extra")
        return &o.withExtra;
    if (key == "with forest")
        return &o.withForest;
    if (key == "with forest roads")
        return &o.withForestRoads;
    if (key == "with land registry ids")
        return &o.withLandRegIds;
    if (key == "with text")
        return &o.withText;
    // An unknown key gives null, which flag() reads as off and setFlag() ignores.
    return nullptr;
}

const char* const kNotice =
    "This layer uses Ordnance Survey \"Open Data\" which requires a copyright acknowledgement. It "
    "is the users responsibility to ensure that the copyright requirements are met. Please see "
    "the Ordnance Survey web site for deatils";

} // namespace

bool TpredefinedPage::flag(const TpredefinedOptions& options, const std::string& key) {
    const bool* f = flagOf(options, key);
    return f && *f;
}

// Values come back in their stored units, so the zoom factor is a multiplier and not a percentage.
// An unknown key gives 0.
double TpredefinedPage::number(const TpredefinedOptions& options, const std::string& key) {
    if (key == "contours")
        return options.contourSpacing;
    if (key == "shade")
        return options.shadeIntensity;
    if (key == "zoom factor")
        return options.zoomFactor;
    return 0;
}

TpredefinedPage::TpredefinedPage(TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = dlgColour;
    auto box = [this](const char* caption) {
        TcheckBox* b = pageBox(*this, caption, {this, &TpredefinedPage::doClick});
        b->setVisible(false);
        return b;
    };
    auto slider = [this](double min, double max) {
        auto* s = new TsliderLite(this);
        s->setParent(this);
        s->units = "%";
        s->min = min;
        s->max = max;
        s->onChange = {this, &TpredefinedPage::doClick};
        s->setVisible(false);
        return s;
    };
    contourEdit = new Tedit(this);
    contourEdit->setParent(this);
    contourEdit->onChange = {this, &TpredefinedPage::doClick};
    contourEdit->setVisible(false);
    shadeEdit = slider(0, 100);
    // The slider works in percent, so its range of 50 to 250 stands for stored factors of 0.5 to
    // 2.5.
    zoomBox = slider(50, 250);
    contourBox = box("show contours");
    shadeBox = box("show slope shading");
    extraBox = box("show Open Map legacy features");
    forestBox = box("show National Forest Inventory");
    roadsBox = box("show forestry roads");
    idBox = box("show Land Registry IDs");
    textBox = box("show text labels");
}

TpredefinedPage::~TpredefinedPage() = default;

// flayer starts null, so a first call with null returns early and the controls stay hidden as
// built. A later null goes through show() and clears the page.
void TpredefinedPage::setlayer(Tlayer* layer) {
    if (layer == flayer)
        return;
    show(layer);
}

// Calls show() directly because setlayer() would return early for the same layer.
void TpredefinedPage::reenter() {
    show(flayer);
}

// Positions and sizes are in page units, which gp() converts. y is the running row position: it
// moves down by below, ready for the next control.
void TpredefinedPage::place(TControl& control, int32_t x, int32_t& y, int32_t width, int32_t height,
                            int32_t below) {
    control.setBounds(gp(x), gp(y), gp(width), gp(height));
    control.setVisible(true);
    y += below;
}

void TpredefinedPage::show(Tlayer* layer) {
    // Each dataset uses its own subset of the controls, so all are hidden first; otherwise those
    // of the previous layer would stay on the page.
    for (TControl* c :
         std::array<TControl*, 10>{contourEdit, shadeEdit, zoomBox, contourBox, shadeBox, extraBox,
                                   forestBox, roadsBox, idBox, textBox})
        c->setVisible(false);
    flayer = layer;
    po = nullptr;
    predefined = layer ? layer->predefined : 0;
    // The layer owns the options and po only borrows them, so po must not outlive the layer's
    // object.
    if (layer && !layer->preDefinedOptions)
        layer->preDefinedOptions = std::make_unique<TpredefinedOptions>(predefined);
    if (layer)
        po = layer->preDefinedOptions.get();
    invalidate();
    if (!po)
        return;
    const TpredefinedOptions& o = *po;
    int32_t y = 8;
    // Rows follow each other 24 units apart: with y starting at 8, three checks land at 8, 32 and
    // 56. The stored state is shown even when the box is disabled.
    auto check = [&](TcheckBox& b, const char* optionKey, bool enabled) {
        b.setchecked(flag(o, optionKey));
        b.setEnabled(enabled);
        place(b, 20, y, 300, 20, 24);
    };
    switch (predefined) {
    case 10:
    case 11:
        check(*extraBox, "with extra", r_basemap2::UKdataPresent(14));
        check(*forestBox, "with forest", r_basemap2::UKdataPresent(21));
        check(*roadsBox, "with forest roads", r_basemap2::UKdataPresent(22));
        break;
    case 13:
    case 24:
        // The four controls land at y 8, 28, 56 and 76, each value directly under the box that
        // switches it.
        contourBox->setchecked(flag(o, "with contours"));
        contourBox->setEnabled(true);
        place(*contourBox, 20, y, 300, 20, 20);
        contourEdit->settext(upTo2Decimals(number(o, "contours"), false));
        place(*contourEdit, 120, y, 50, 20, 28);
        shadeBox->setchecked(flag(o, "with shade"));
        shadeBox->setEnabled(true);
        place(*shadeBox, 20, y, 300, 20, 20);
        shadeEdit->setPos(number(o, "shade"));
        place(*shadeEdit, 120, y, 150, 14, 24);
        // Runs after both boxes have their state, since it derives the enabling of the two value
        // controls from them.
        enableTerrain();
        break;
    case 16:
        // A stored factor of 1.5 is shown as 150; doClick() divides by 100 on the way back.
        zoomBox->setPos(number(o, "zoom factor") * 100);
        place(*zoomBox, 120, y, 150, 14, 24);
        break;
    case 17:
        check(*textBox, "with text", true);
        break;
    case 20:
        check(*idBox, "with land registry ids", true);
        break;
    case 21:
        check(*roadsBox, "with forest roads", r_basemap2::UKdataPresent(22));
        break;
    default:
        break;
    }
}

void TpredefinedPage::enableTerrain() {
    contourEdit->setEnabled(contourBox->enabled() && contourBox->checked());
    shadeEdit->setEnable(shadeBox->enabled() && shadeBox->checked());
}

// Uses po without a test; doClick() has already returned if it is null.
void TpredefinedPage::setFlag(const std::string& optionKey, bool on) {
    if (bool* f = flagOf(*po, optionKey))
        *f = on;
}

// Shade intensity is held to 0 to 100 and rounded to a whole number, so 120 is stored as 100. The
// other two values are stored as given, so the caller checks the contour spacing first.
void TpredefinedPage::setNumber(const std::string& optionKey, double value) {
    if (optionKey == "contours")
        po->contourSpacing = value;
    else if (optionKey == "shade")
        po->shadeIntensity = static_cast<int32_t>(std::nearbyint(std::clamp(value, 0.0, 100.0)));
    else if (optionKey == "zoom factor")
        po->zoomFactor = value;
}

void TpredefinedPage::doClick(plat::TObject* sender) {
    if (!po)
        return;
    if (sender == contourBox) {
        setFlag("with contours", contourBox->checked());
        enableTerrain();
    } else if (sender == shadeBox) {
        setFlag("with shade", shadeBox->checked());
        enableTerrain();
    } else if (sender == extraBox) {
        setFlag("with extra", extraBox->checked());
    } else if (sender == forestBox) {
        setFlag("with forest", forestBox->checked());
    } else if (sender == roadsBox) {
        setFlag("with forest roads", roadsBox->checked());
    } else if (sender == idBox) {
        setFlag("with land registry ids", idBox->checked());
    } else if (sender == textBox) {
        setFlag("with text", textBox->checked());
    } else if (sender == contourEdit) {
        // A spacing of 0 or less would leave the contour renderer no interval to step by.
        double spacing = 0;
        // Text that is not a positive finite number, such as a field emptied while typing, keeps
        // the last stored spacing and raises no onChange.
        if (!Tos::StrToDoubleUK(contourEdit->gettext(), spacing) || !std::isfinite(spacing) ||
            spacing <= 0)
            return;
        setNumber("contours", spacing);
    } else if (sender == shadeEdit) {
        setNumber("shade", shadeEdit->getPosi());
    } else if (sender == zoomBox) {
        setNumber("zoom factor", zoomBox->getPos() / 100);
    } else {
        return;
    }
    onChange.raise(this);
}

void TpredefinedPage::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    captionFont(c);
    // Captions follow the visibility that show() set, so painting needs no dataset cases of its
    // own for them.
    auto beside = [&c](const TControl& control, const std::string& text, bool left) {
        if (control.visible())
            captionBeside(c, control, text, left);
    };
    beside(*contourEdit, "contour spacing", true);
    beside(*contourEdit, "metres", false);
    beside(*shadeEdit, "shade intensity", true);
    beside(*zoomBox, "zoom multiplier", true);
    if (predefined == 16 && zoomBox->visible()) {
        c.font().setColor(0);
        // The notice starts 20 units below the slider, wraps between 20 and 320 units across, and
        // may run down to the bottom of the page.
        TRect r{gp(20), zoomBox->top() + zoomBox->height() + gp(20), gp(320), clientHeight()};
        (void)drawText(*c.handle(), kNotice, r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    }
}

} // namespace qv::r_layers
