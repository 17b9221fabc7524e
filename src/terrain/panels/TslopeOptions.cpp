/*
 * Builds the tabbed panel that edits the global terrain renderer's settings, one page per
 * rendering pass. A control's event goes to the page's doClick, which has storeField copy that one
 * value into the renderer and then raises onChanged; the panel forwards this to its owner and
 * switches its Update and Save as buttons. In the other direction setslope has loadFields fill the
 * controls from the renderer. The pages keep no copy of the settings, so the renderer's fields are
 * the single shared state. Pages are made when their tab is first needed and must be given a
 * renderer before their controls have any effect.
 */
#include "terrain/panels/TslopeOptions.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/TcomboBox.h"
#include "controls/TfileButton.h"
#include "controls/TsliderLite.h"
#include "controls/Ttabs.h"
#include "foundation/TQVini.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Report.h"
#include "terrain/Tslope.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <utility>

namespace qv {

using namespace plat::ui;

namespace {

std::string wd(const std::string& term) {
    return word("utility", term);
}

constexpr int32_t kTerrainColours = 213;

// The clamp comes before the cast because a negative position would wrap to a huge unsigned
// percentage: -1 gives 0 here, 130 gives 100.
uint32_t percentOf(const TsliderLite* s) {
    return static_cast<uint32_t>(std::clamp(s->getPosi(), 0, 100));
}

} // namespace

// ---- the common page

TslopeOptionPage::TslopeOptionPage(TComponent* aowner, const std::string& showCaption,
                                   const std::string& intensityCaption)
    : TQVcontrol(aowner), intensityCaption_(intensityCaption) {
    // Runs before the derived page has made its own controls, so nothing here may call loadFields,
    // enableControls or layOut. Those calls wait for setslope and the first resize.
    withBackground = true;
    colour = dlgColour;
    showBox = makeBox(showCaption);
    intensityBox = makeSlider(0, 100, "%");
    onResize = {this, &TslopeOptionPage::doResize};
}

// Without the global os object a design pixel counts as one screen pixel, rounded to the nearest:
// 20.5 becomes 21.
int32_t TslopeOptionPage::gp(double designPixels) {
    return os ? os->gp(designPixels) : static_cast<int32_t>(std::lround(designPixels));
}

// The three make functions hook their control to the same doClick, so a page adds a setting by
// making a control here and handling it in loadFields and storeField. The page is passed as both
// owner and parent.
TcheckBox* TslopeOptionPage::makeBox(const std::string& caption) {
    auto* b = new TcheckBox(this);
    b->setParent(this);
    b->setCaption(caption);
    b->onClick = {this, &TslopeOptionPage::doClick};
    return b;
}

TsliderLite* TslopeOptionPage::makeSlider(double min, double max, const std::string& units) {
    auto* s = new TsliderLite(this);
    s->setParent(this);
    s->min = min;
    s->max = max;
    s->units = units;
    s->onChange = {this, &TslopeOptionPage::doClick};
    return s;
}

TcolourButton* TslopeOptionPage::makeColourButton(const std::string& caption) {
    auto* b = new TcolourButton(this);
    b->setParent(this);
    b->setCaption(caption);
    b->onSelect = {this, &TslopeOptionPage::doClick};
    return b;
}

// Also serves as a refresh: called again with the same renderer it reloads the controls after the
// fields were changed from outside them. With null the controls keep their old values, and doClick
// ignores them from then on.
void TslopeOptionPage::setslope(Tslope* s) {
    fslope = s;
    if (fslope) {
        loadFields();
        UpdateButtons();
    }
}

void TslopeOptionPage::doClick(plat::TObject* sender) {
    // A sender that storeField does not know ends here too, so onChanged is not raised for it.
    if (!fslope || !storeField(sender))
        return;
    // Only the check box changes which controls are enabled, and its new state has been stored by
    // now.
    if (sender == showBox)
        UpdateButtons();
    onChanged.raise(this);
}

// The enabled state follows the check box, not the renderer's field, so loadFields has to set the
// box before this runs. The intensity slider is common to the pages and handled here;
// enableControls covers only what a page adds.
void TslopeOptionPage::UpdateButtons() {
    const bool on = showBox->checked();
    intensityBox->setEnable(on);
    enableControls(on);
    invalidate();
    update();
}

// Mixes two units: y is in design pixels, while width() and half are screen pixels already and
// must not be scaled again. At a scale of one, a page 400 wide gets a slider from 200 with width
// 196, which leaves a margin of 4. The lower bound of 1 keeps the width positive on a very narrow
// page.
void TslopeOptionPage::placeSlider(TsliderLite* s, int32_t y) {
    const int32_t half = width() / 2;
    s->setBounds(half, gp(y), std::max(width() - half - gp(4), 1), gp(20));
}

void TslopeOptionPage::captionOf(const TsliderLite* s, const std::string& caption) {
    if (fontman)
        fontman->CaptionL(canvas(), s, caption);
}

// layOut uses the derived page's controls without null checks, so the page must be fully
// constructed before its first resize.
void TslopeOptionPage::doResize(plat::TObject*) {
    showBox->setBounds(gp(4), gp(4), std::max(width() - gp(8), 1), gp(18));
    layOut();
}

// The captions are drawn on the page's own canvas beside the controls, not held by child controls,
// so they come after the base class has painted and need the page itself repainted to change.
void TslopeOptionPage::paint() {
    TQVcontrol::paint();
    captionOf(intensityBox, intensityCaption_);
    paintCaptions();
}

// ---- altitude

TaltPage::TaltPage(TComponent* aowner)
    : TslopeOptionPage(aowner, wd("show altitude"), wd("altitude intensity")) {
    // The order of the captions is the order of the tags, and bandField maps each tag to its
    // renderer field. A band moved in one place must be moved in the other, or a button edits the
    // wrong band.
    const std::string captions[7] = {wd("sea level and below"), wd("above sea level"),
                                     "150m " + wd("and above"), "300m " + wd("and above"),
                                     "450m " + wd("and above"), "1000m " + wd("and above"),
                                     "1500m " + wd("and above")};
    for (int i = 0; i < 7; ++i) {
        but[static_cast<size_t>(i)] = makeColourButton(captions[i]);
        but[static_cast<size_t>(i)]->tag = i;
    }
    backBut = makeColourButton(wd("Background colour"));
    std::bitset<256> types;
    types.set(kTerrainColours);
    saveBut = new TsaveFileButton(this, types, kTerrainColours, "colours");
    saveBut->setParent(this);
    saveBut->setCaption(wd("Save settings"));
    saveBut->onResult = {this, &TaltPage::doSave};
    loadBut = new TopenFileButton(this, types, kTerrainColours, "colours");
    loadBut->setParent(this);
    loadBut->setCaption(wd("Load settings"));
    loadBut->onResult = {this, &TaltPage::doLoad};
    defaultBut = new Tbutton(this);
    defaultBut->setParent(this);
    defaultBut->setCaption(wd("Default settings"));
    defaultBut->onClick = {this, &TaltPage::doDefault};
}

namespace {
// Gives the address of the field inside the renderer, so loadFields and storeField share one
// mapping for reading and writing. An unknown tag gives null, which both callers test.
uint32_t* bandField(Tslope& s, intptr_t tag) {
    switch (tag) {
    case 0:
        return &s.mMinus0;
    case 1:
        return &s.m0;
    case 2:
        return &s.m150;
    case 3:
        return &s.m300;
    case 4:
        return &s.m450;
    case 5:
        return &s.m1000;
    case 6:
        return &s.m1500;
    default:
        return nullptr;
    }
}
} // namespace

void TaltPage::loadFields() {
    showBox->setchecked(fslope->withalt);
    intensityBox->setPos(fslope->altPercent);
    for (TcolourButton* b : but)
        if (uint32_t* f = bandField(*fslope, b->tag))
            b->setcoli(static_cast<TColor>(*f));
    backBut->setcoli(static_cast<TColor>(fslope->backColour));
}

bool TaltPage::storeField(plat::TObject* sender) {
    if (sender == showBox) {
        fslope->withalt = showBox->checked();
        return true;
    }
    if (sender == intensityBox) {
        fslope->altPercent = percentOf(intensityBox);
        return true;
    }
    if (sender == backBut) {
        // A negative colour is not stored, since the cast would turn it into a large unsigned
        // value. The sender still counts as handled, so onChanged follows.
        if (backBut->getcolI() >= 0)
            fslope->backColour = static_cast<uint32_t>(backBut->getcolI());
        return true;
    }
    for (TcolourButton* b : but)
        if (sender == b) {
            if (uint32_t* f = bandField(*fslope, b->tag); f && b->getcolI() >= 0)
                *f = static_cast<uint32_t>(b->getcolI());
            // Called after the new band colour is in its field, so that it works from the current
            // value. The background colour above does not need this call.
            fslope->initcolours();
            return true;
        }
    return false;
}

// The background button works the other way round from the band buttons: it can be used only while
// altitude is off. The save, load and default buttons are left alone, so they do not depend on the
// check box.
void TaltPage::enableControls(bool on) {
    for (TcolourButton* b : but)
        b->setEnabled(on);
    backBut->setEnabled(!on);
}

void TaltPage::layOut() {
    int32_t y = 4 + 24;
    placeSlider(intensityBox, y);
    y += 24;
    // The settings buttons stand right-aligned on the rows of the last colour buttons, whose
    // swatches sit at their right ends: the colour buttons stop short of them.
    const int32_t w = gp(120);
    // With a scale of one and a width of 400, x is 276 and the colour buttons get min(248, 160) =
    // 160. At a width of 300, x is 176 and they shrink to 148, still 4 short of the settings
    // buttons.
    const int32_t x = std::max(width() - gp(4) - w, 0);
    const int32_t colourWidth = std::clamp(x - gp(4) - gp(24), gp(20), gp(160));
    for (TcolourButton* b : but) {
        b->setBounds(gp(24), gp(y), colourWidth, gp(20));
        y += 22;
    }
    // Here y has passed the seven band rows: 52 + 7 * 22 = 206. Save shares the row of the
    // background button, while Load at 184 and Default at 162 share the rows of the last two
    // bands.
    backBut->setBounds(gp(24), gp(y), colourWidth, gp(20));
    saveBut->setBounds(x, gp(y), w, gp(20));
    loadBut->setBounds(x, gp(y - 22), w, gp(20));
    defaultBut->setBounds(x, gp(y - 44), w, gp(20));
}

bool TaltPage::saveSettings(const std::string& fileName) {
    if (!fslope || fileName.empty())
        return false;
    TQVini ini(fileName);
    // A read error ends the call before anything is written, so a file that could not be read is
    // not saved over.
    if (!ini.readError.empty()) {
        plat::report(plat::ReportKind::Error, ini.readError);
        return false;
    }
    fslope->saveToIni(ini, "slope");
    if (!ini.save()) {
        plat::report(plat::ReportKind::Error, wd("Could not save") + " " + fileName);
        return false;
    }
    return true;
}

void TaltPage::loadSettings(const std::string& fileName) {
    if (!fslope || fileName.empty())
        return;
    const TQVini ini(fileName, true);
    if (!ini.readError.empty()) {
        plat::report(plat::ReportKind::Error, ini.readError);
        return;
    }
    // Reached only after a clean read, so a read error leaves the renderer as it was. The controls
    // are refreshed after the fields are set, and onChanged is raised by hand because no control
    // sent the change.
    fslope->loadfromIni(ini, "slope");
    setslope(fslope);
    onChanged.raise(this);
}

void TaltPage::defaultSettings() {
    if (!fslope)
        return;
    fslope->LoadDefault();
    setslope(fslope);
    onChanged.raise(this);
}

// The result can be dropped because saveSettings has already reported a read or write error to the
// user.
void TaltPage::doSave(plat::TObject*) {
    (void)saveSettings(saveBut->fname);
}

void TaltPage::doLoad(plat::TObject*) {
    loadSettings(loadBut->fname);
}

void TaltPage::doDefault(plat::TObject*) {
    defaultSettings();
}

// ---- slope

TslopePage::TslopePage(TComponent* aowner)
    : TslopeOptionPage(aowner, wd("show slope"), wd("slope intensity")) {
    directionBox = makeBox(wd("with direction"));
    colourBut = makeColourButton(wd("Choose shadow colour"));
}

void TslopePage::loadFields() {
    showBox->setchecked(fslope->withSlope);
    directionBox->setchecked(fslope->withSlopePlus);
    intensityBox->setPos(fslope->slopePercent);
    colourBut->setcoli(static_cast<TColor>(fslope->slopeColour));
}

bool TslopePage::storeField(plat::TObject* sender) {
    if (sender == showBox) {
        // Switching the shading off leaves the bearing choice as it was: the renderer ignores
        // it while there is no shading.
        fslope->withSlope = showBox->checked();
        return true;
    }
    if (sender == directionBox) {
        // The bearing is stored as on only while the shading is on as well. Clearing the box
        // stores false whatever the state of showBox.
        fslope->withSlopePlus = showBox->checked() && directionBox->checked();
        return true;
    }
    if (sender == intensityBox) {
        fslope->slopePercent = percentOf(intensityBox);
        return true;
    }
    if (sender == colourBut) {
        if (colourBut->getcolI() >= 0)
            fslope->slopeColour = static_cast<uint32_t>(colourBut->getcolI());
        return true;
    }
    return false;
}

void TslopePage::enableControls(bool on) {
    directionBox->setEnabled(on);
    colourBut->setEnabled(on);
}

void TslopePage::layOut() {
    // Rows are 20 design pixels apart, starting at 28 below the check box. The width of the
    // direction box takes off its left offset of 24 and a right margin of 4.
    placeSlider(intensityBox, 28);
    directionBox->setBounds(gp(24), gp(48), std::max(width() - gp(28), 1), gp(20));
    colourBut->setBounds(gp(24), gp(68), gp(160), gp(20));
}

// ---- contours

TcontourPage::TcontourPage(TComponent* aowner)
    : TslopeOptionPage(aowner, wd("show contours"), wd("contour intensity")) {
    colourBut = makeColourButton(wd("Contour colour"));
    spaceBox = new TcomboBox(this);
    spaceBox->setParent(this);
    // The spacing in metres doubles as the item id, so loadFields and storeField pass it straight
    // through: choosing "20m" stores 20, and no lookup table is needed.
    for (int32_t m : {1, 2, 5, 10, 20, 25, 50, 100})
        spaceBox->add(std::to_string(m) + "m", m);
    // doClick belongs to the base page, so the object is handed over as that type.
    spaceBox->onClick = {static_cast<TslopeOptionPage*>(this), &TslopeOptionPage::doClick};
}

void TcontourPage::loadFields() {
    showBox->setchecked(fslope->withContours);
    intensityBox->setPos(fslope->contourPercent);
    colourBut->setcoli(fslope->contour);
    spaceBox->setselid(static_cast<int32_t>(fslope->contourSpacing));
}

bool TcontourPage::storeField(plat::TObject* sender) {
    if (sender == showBox) {
        fslope->withContours = showBox->checked();
        return true;
    }
    if (sender == intensityBox) {
        fslope->contourPercent = percentOf(intensityBox);
        return true;
    }
    if (sender == colourBut) {
        if (colourBut->getcolI() >= 0)
            fslope->contour = colourBut->getcolI();
        return true;
    }
    if (sender == spaceBox) {
        // Only a positive id is taken, so this control cannot set the contour spacing to zero.
        if (spaceBox->getselId() > 0)
            fslope->contourSpacing = static_cast<uint32_t>(spaceBox->getselId());
        return true;
    }
    return false;
}

void TcontourPage::enableControls(bool on) {
    colourBut->setEnabled(on);
    spaceBox->setEnabled(on);
}

void TcontourPage::layOut() {
    placeSlider(intensityBox, 28);
    colourBut->setBounds(gp(24), gp(48), gp(160), gp(20));
    const int32_t half = width() / 2;
    spaceBox->setBounds(half, gp(68), std::max(width() - half - gp(4), 1), gp(20));
}

void TcontourPage::paintCaptions() {
    if (fontman)
        fontman->CaptionL(canvas(), spaceBox, wd("contour vertical spacing"));
}

// ---- catchment

TcatchPage::TcatchPage(TComponent* aowner)
    : TslopeOptionPage(aowner, wd("show catchment"), wd("catchment intensity")) {}

void TcatchPage::loadFields() {
    showBox->setchecked(fslope->withDirection);
    intensityBox->setPos(fslope->directionPercent);
}

bool TcatchPage::storeField(plat::TObject* sender) {
    if (sender == showBox) {
        fslope->withDirection = showBox->checked();
        return true;
    }
    if (sender == intensityBox) {
        fslope->directionPercent = percentOf(intensityBox);
        return true;
    }
    return false;
}

// The page has no controls beyond the check box and the intensity slider, which UpdateButtons
// enables itself.
void TcatchPage::enableControls(bool) {}

void TcatchPage::layOut() {
    placeSlider(intensityBox, 28);
}

// ---- ridges and valleys

TforcePage::TforcePage(TComponent* aowner)
    : TslopeOptionPage(aowner, wd("show ridges and valleys"), wd("intensity")) {
    // Spacing and slope are fractional and are read with getPos, unlike the whole percentages.
    // storeField clamps them to the same limits as given here, so a changed range must be changed
    // in both places.
    spaceBox = makeSlider(0.4, 5, "mm");
    spaceBox->setDec(1);
    // The two bytes are the degree sign in UTF-8.
    slopeBox = makeSlider(0, 5, "\xC2\xB0");
    limitBox = makeSlider(0, 100, "%");
}

void TforcePage::loadFields() {
    showBox->setchecked(fslope->withForce);
    intensityBox->setPos(fslope->forcePercent);
    spaceBox->setPos(fslope->forceSpacingMM);
    slopeBox->setPos(fslope->forceMinSlope);
    limitBox->setPos(fslope->forceLimit);
}

bool TforcePage::storeField(plat::TObject* sender) {
    if (sender == showBox) {
        fslope->withForce = showBox->checked();
        return true;
    }
    if (sender == intensityBox) {
        fslope->forcePercent = percentOf(intensityBox);
        return true;
    }
    if (sender == spaceBox) {
        fslope->forceSpacingMM = std::clamp(spaceBox->getPos(), 0.4, 5.0);
        return true;
    }
    if (sender == slopeBox) {
        fslope->forceMinSlope = std::clamp(slopeBox->getPos(), 0.0, 5.0);
        return true;
    }
    if (sender == limitBox) {
        fslope->forceLimit = percentOf(limitBox);
        return true;
    }
    return false;
}

void TforcePage::enableControls(bool on) {
    for (TsliderLite* s : {spaceBox, slopeBox, limitBox})
        s->setEnable(on);
}

void TforcePage::layOut() {
    placeSlider(intensityBox, 28);
    placeSlider(spaceBox, 48);
    placeSlider(slopeBox, 68);
    placeSlider(limitBox, 88);
}

void TforcePage::paintCaptions() {
    captionOf(spaceBox, wd("sample spacing"));
    captionOf(slopeBox, wd("minimum slope"));
    captionOf(limitBox, wd("fineness"));
}

// ---- the list

TslopeOptions::TslopeOptions(TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = dlgColour;
    withsave = true;
    (void)r_slope::ensure();
    updateBut = new Tbutton(this);
    updateBut->setParent(this);
    updateBut->setCaption(wd("Update"));
    updateBut->onClick = {this, &TslopeOptions::doClick};
    saveBut = new Tbutton(this);
    saveBut->setParent(this);
    saveBut->setCaption(wd("Save as"));
    saveBut->onClick = {this, &TslopeOptions::doClick};
    tabs = new Ttabs(this);
    tabs->setParent(this);
    for (const auto& [id, caption] :
         {std::pair{1, "altitude"}, std::pair{2, "slope"}, std::pair{3, "contour"},
          std::pair{4, "catchment"}, std::pair{5, "ridges"}})
        tabs->add(word("surface", caption), id);
    tabs->onTab = {this, &TslopeOptions::doClick};
    onResize = {this, &TslopeOptions::doResize};
    setBounds(0, 0, TslopeOptionPage::gp(400), TslopeOptionPage::gp(270));
    // Should this selection already reach doClick, the page is made there, and the pageOf call
    // below just finds it again.
    tabs->setSel(tabs->gettab(0));
    // The first tab's page shows from the start, not only after a tab is clicked.
    (void)pageOf(1);
}

TslopeOptions::~TslopeOptions() = default;

// Each page is kept in its own member, so a second call for the same id returns the same page with
// its state. An id outside 1 to 5 gives null.
TslopeOptionPage* TslopeOptions::pageOf(int32_t id) {
    TslopeOptionPage* page = nullptr;
    switch (id) {
    case 1:
        page = altPage ? altPage : (altPage = new TaltPage(this));
        break;
    case 2:
        page = slopepage ? slopepage : (slopepage = new TslopePage(this));
        break;
    case 3:
        page = contourPage ? contourPage : (contourPage = new TcontourPage(this));
        break;
    case 4:
        page = catchPage ? catchPage : (catchPage = new TcatchPage(this));
        break;
    case 5:
        page = forcepage ? forcepage : (forcepage = new TforcePage(this));
        break;
    default:
        return nullptr;
    }
    // A page without a renderer has just been made and still has to be bound; later calls skip
    // this block and do not reload the controls.
    if (!page->fslope) {
        page->setParent(this);
        page->setslope(r_slope::slope);
        // Attached after setslope, so filling the controls for the first time cannot be reported
        // to the owner as a change by the user.
        page->onChanged = {this, &TslopeOptions::doChanged};
        if (Ttab* t = tabs->getIDtab(id))
            t->setPage(page);
    }
    return page;
}

void TslopeOptions::doClick(plat::TObject* sender) {
    if (sender == tabs) {
        if (Ttab* t = tabs->selected())
            (void)pageOf(t->id);
    } else if (sender == updateBut) {
        // The owner's handler runs before the buttons switch, so the states set below are the
        // final ones even if the handler raised a change. Save as leaves both buttons as they are.
        onNeedUpdate.raise(r_slope::slope);
        updateBut->setEnabled(false);
        saveBut->setEnabled(true);
    } else if (sender == saveBut) {
        onSave.raise(this);
    }
}

// Connected to the onChanged of each page, so an edit, loaded settings and restored defaults all
// end up here.
void TslopeOptions::doChanged(plat::TObject*) {
    onChanged.raise(this);
    updateBut->setEnabled(true);
    saveBut->setEnabled(false);
}

void TslopeOptions::doResize(plat::TObject*) {
    const auto gp = TslopeOptionPage::gp;
    tabs->setBounds(0, 0, width(), std::max(height() - gp(24), 1));
    const int32_t w = gp(80);
    const int32_t h = gp(20);
    const int32_t y = height() - h;
    // Buttons are placed from the right edge. At a scale of one and a width of 400, Save as stands
    // at 316 and Update at 232; without Save as, Update takes 316. The withsave flag is read here,
    // so changing it shows at the next resize.
    int32_t x = width() - gp(4) - w;
    saveBut->setVisible(withsave);
    if (withsave) {
        saveBut->setBounds(x, y, w, h);
        x -= gp(4) + w;
    }
    updateBut->setBounds(x, y, w, h);
}

} // namespace qv
