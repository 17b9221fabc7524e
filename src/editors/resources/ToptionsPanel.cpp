/*
 * Puts a fixed set of controls over the "live" section of the settings, with no copy of the values
 * kept in between. doResize both places the controls and loads them, so it also serves as the
 * refresh. doClick is the shared handler that writes back the one setting whose control sent the
 * event. The loading_ flag joins the two: it keeps values being loaded from being taken for user
 * changes. paint adds the two text labels and takes their height from the controls that doResize
 * has placed.
 */
#include "editors/resources/ToptionsPanel.h"

#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

namespace qv {

namespace {

constexpr const char* kSection = "live";

// Without os the size is used unscaled and its fraction is cut off, so the layout still works.
int32_t gp(double pixels) {
    return os ? os->gp(pixels) : static_cast<int32_t>(pixels);
}

struct Tstep {
    const char* caption;
    int32_t metres;
};

constexpr Tstep kSteps[] = {{"10 km", 10000}, {"5 km", 5000}, {"2.5 km", 2500}, {"1 km", 1000},
                            {"500 m", 500},   {"250 m", 250}, {"100 m", 100},   {"50 m", 50},
                            {"25 m", 25},     {"10 m", 10},   {"5 m", 5},       {"1 m", 1}};

// A missing key reads as the default text and so returns byDefault. Any other word also falls to
// the default: "maybe" is on for "auto ID" and off for "show grid".
bool yes(const TQVini& s, const char* key, bool byDefault) {
    const std::string value = s.readString(kSection, key, byDefault ? "yes" : "no");
    // The keys that are on by default stay on unless "no"; the others are off unless "yes".
    return byDefault ? value != "no" : value == "yes";
}

void writeYes(TQVini& s, const char* key, bool on) {
    s.writestring(kSection, key, on ? "yes" : "no");
}

} // namespace

ToptionsPanel::ToptionsPanel(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    if (auto* w = dynamic_cast<plat::ui::TWinControl*>(aowner))
        setParent(w);
    withBackground = true;
    colour = dlgColour;
    setBounds(0, 0, gp(250), gp(190));
    const auto box = [this](const std::string& caption) {
        auto* b = new TcheckBox(this);
        b->setParent(this);
        b->setCaption(caption);
        b->onClick = {this, &ToptionsPanel::doClick};
        return b;
    };
    stepBox = new TcomboBox(this);
    stepBox->setParent(this);
    stepBox->onChange = {this, &ToptionsPanel::doClick};
    gridBox = box(word("live", "Show grid"));
    centreBox = box(word("live", "Show centre location"));
    vBox = box(word("live", "Show vertices"));
    overlapBox = box(word("live", "Highlight polygon overlaps in red"));
    autoBox = box(word("live", "Generate automatic serial number ID"));
    prefixedit = new Tedit(this);
    prefixedit->setParent(this);
    prefixedit->onChange = {this, &ToptionsPanel::doClick};
    colourBut = new TcolourButton(this);
    colourBut->setParent(this);
    colourBut->setCaption(word("live", "Grid colour"));
    colourBut->onSelect = {this, &ToptionsPanel::doClick};
    // Hooked up after every control exists, because doResize uses them all without null checks.
    onResize = {this, &ToptionsPanel::doResize};
    doResize(this);
}

ToptionsPanel::~ToptionsPanel() {
    // Stops a resize during teardown from reaching doResize.
    onResize = {};
}

void ToptionsPanel::doResize(plat::TObject*) {
    const TQVini& s = r_base::settings();
    // Setting a check box, row or text below may raise the same events as a user's click; doClick
    // ignores them while this is set.
    loading_ = true;
    const int32_t x = gp(8);
    int32_t y = gp(8);
    gridBox->setBounds(x, y, std::max(width() - 2 * x, 1), gp(16));
    const bool grid = yes(s, "show grid", false);
    gridBox->setchecked(grid);
    // The list is filled only once, as this method runs at every resize. Each row's id is its
    // spacing in metres, with 0 for automatic.
    if (stepBox->items().count() == 0) {
        stepBox->add(word("live", "automatic spacing"), 0);
        for (const Tstep& step : kSteps)
            stepBox->add(step.caption, step.metres);
    }
    // This is a width, not a right edge: with unscaled pixels a 250 wide panel gives 250 - 8 - 85
    // = 157, and it never drops below 20.
    const int32_t right = std::max(width() - gp(8) - gp(85), gp(20));
    stepBox->setBounds(gp(85), y + gp(20), right, gp(20));
    y += gp(20) + gp(28);
    colourBut->setBounds(gp(85), y, right, gp(20));
    colourBut->setcoli(static_cast<TColor>(s.readInteger(kSection, "grid colour", 0)));
    colourBut->setEnabled(grid);
    // Read as text so that a value that is no number can be told from 0. "2500.4" gives 2500,
    // while "abc" or "1e12" gives -1; the 2e9 limit keeps the cast within int32_t.
    const std::string stepText = s.readString(kSection, "grid step", "0");
    char* end = nullptr;
    const double step = std::strtod(stepText.c_str(), &end);
    const int32_t id = end != stepText.c_str() && std::isfinite(step) && std::fabs(step) < 2e9
                           ? static_cast<int32_t>(std::nearbyint(step))
                           : -1;
    stepBox->setIndex(-1);
    stepBox->setselid(id);
    stepBox->setEnabled(grid);
    y += gp(24);
    for (auto [b, setting, byDefault] :
         {std::tuple{centreBox, "show centre", false}, std::tuple{vBox, "show vertices", false},
          std::tuple{overlapBox, "show overlaps", true}, std::tuple{autoBox, "auto ID", true}}) {
        b->setBounds(x, y, std::max(width() - 2 * x, 1), gp(16));
        b->setchecked(yes(s, setting, byDefault));
        y += gp(20);
    }
    prefixedit->setBounds(gp(70), y, std::max(width() - gp(74), 1), gp(20));
    // Must follow the loop, which is where autoBox gets its saved state.
    prefixedit->setEnabled(autoBox->fchecked);
    std::string prefix = s.readString(kSection, "auto ID prefix", "");
    // Takes off the quotes that doClick puts round the prefix: a stored "AB" in quotes has four
    // characters and yields the middle two. A lone quote yields an empty prefix.
    if (!prefix.empty() && prefix.front() == '"')
        prefix = prefix.size() >= 2 ? prefix.substr(1, prefix.size() - 2) : std::string();
    prefixedit->settext(prefix);
    loading_ = false;
}

void ToptionsPanel::doClick(plat::TObject* sender) {
    if (loading_)
        return;
    TQVini& s = r_base::settings();
    if (sender == gridBox) {
        writeYes(s, "show grid", gridBox->fchecked);
        stepBox->setEnabled(gridBox->fchecked);
        colourBut->setEnabled(gridBox->fchecked);
        invalidate();
    } else if (sender == colourBut) {
        s.writeInteger(kSection, "grid colour", static_cast<int32_t>(colourBut->getcolI()));
    } else if (sender == stepBox) {
        const int32_t id = stepBox->getselId();
        // A negative id is not written, so the stored spacing stays as it was.
        if (id >= 0)
            s.writeInteger(kSection, "grid step", id);
    } else if (sender == centreBox) {
        writeYes(s, "show centre", centreBox->fchecked);
    } else if (sender == vBox) {
        writeYes(s, "show vertices", vBox->fchecked);
    } else if (sender == overlapBox) {
        writeYes(s, "show overlaps", overlapBox->fchecked);
    } else if (sender == autoBox) {
        writeYes(s, "auto ID", autoBox->fchecked);
        prefixedit->setEnabled(autoBox->fchecked);
        // The prefix label is drawn by paint in a colour that depends on this box, so it needs a
        // repaint.
        invalidate();
    } else if (sender == prefixedit) {
        // The quotes belong to the stored form and doResize strips them; change both places
        // together.
        s.writestring(kSection, "auto ID prefix", "\"" + prefixedit->gettext() + "\"");
    }
}

void ToptionsPanel::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setName(os && !os->fontname().empty() ? os->fontname() : std::string("Arial"));
    c.font().setColor(0);
    c.textOut(gp(8), stepBox->top() + gp(3), word("live", "grid spacing"));
    c.font().setColor(autoBox->fchecked ? 0 : 0x808080);
    c.textOut(gp(8), prefixedit->top() + gp(3), word("live", "ID prefix"));
}

} // namespace qv
