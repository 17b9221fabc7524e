/*
 * Lets the user choose a colour and an intensity from a palette, sliders, typed text, saved
 * colours or the previous colour. The shared state is fcolour, fintensity and fNoColour;
 * setcolour, setintensity and setNoColour change it and bring the child controls into line. Those
 * controls report to dochange, which picks the action by sender, while supress stops updates made
 * by setcolour and setintensity from returning as user changes. The execute methods show the
 * control in a modal dialog and leave the result in the same fields, which the caller reads after
 * a true return.
 */
#include "controls/TcolourPick.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/TcheckBox.h"
#include "controls/Tedit.h"
#include "controls/TfileButton.h"
#include "controls/Tinput.h"
#include "controls/TlistBox.h"
#include "controls/Tslider.h"
#include "controls/TsliderLite.h"
#include "controls/r_edit.h"
#include "foundation/TDelayedEvent.h"
#include "foundation/TQVini.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/sys/Paths.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/ListBox.h"
#include "styles/TstyleMan.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace qv {

namespace {

using plat::ui::TMouseButton;
using plat::ui::TShiftState;

constexpr TColor kPanel = 0xDCDCDC;
constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kValid = 0xFF0000;
constexpr TColor kInvalid = 0x000080;
constexpr int32_t kColourFileType = 130;
const char* const kSection = "unnamed colour";
// The list row of the colour last taken from the map; the user's colours carry their index.
constexpr int32_t kMapColourId = -2;

// The colour last taken from the map, offered at intensity 100; -1 when there is none (or no
// style manager to hold one).
TColor mapColour() {
    return styleman && styleman->lastcolour >= 0 ? styleman->lastcolour : -1;
}

// Scales a length to the interface size; with no os object the length is only rounded, so the
// layout still works unscaled.
int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}
int32_t red(TColor c) {
    return c & 0xFF;
}
int32_t green(TColor c) {
    return (c >> 8) & 0xFF;
}
int32_t blue(TColor c) {
    return (c >> 16) & 0xFF;
}
// Red sits in the low byte: rgb(255, 128, 0) gives 0x0080FF. Each part must already be 0 to 255,
// or it would spill into its neighbour.
TColor rgb(int32_t r, int32_t g, int32_t b) {
    return r | (g << 8) | (b << 16);
}
// The right and bottom edges lie outside, so a box from 0 to 10 holds x = 9 but not x = 10.
bool inside(const TRect& r, int32_t x, int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// "r:g:b" with each part an integer 0..255.
std::optional<TColor> parseRgb(const std::string& text) {
    std::array<int32_t, 3> v{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        // The last part takes the rest of the text, so "1:2:3:4" leaves "3:4" for it and fails the
        // digit test.
        const std::size_t end = i < 2 ? text.find(':', at) : text.size();
        if (end == std::string::npos)
            return std::nullopt;
        const std::string part = text.substr(at, end - at);
        // Testing length and digits first means stoi can neither throw nor overflow. "300" passes
        // here and is refused by the 255 limit below.
        if (part.empty() || part.size() > 3 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        v[i] = std::stoi(part);
        if (v[i] > 255)
            return std::nullopt;
        at = end + 1;
    }
    return rgb(v[0], v[1], v[2]);
}

// Exactly six hexadecimal digits in the order red, green, blue.
std::optional<TColor> parseHex(const std::string& text) {
    if (text.size() != 6)
        return std::nullopt;
    std::array<int32_t, 3> v{};
    for (std::size_t i = 0; i < 3; ++i) {
        const char* first = text.data() + 2 * i;
        uint32_t byte = 0;
        // Unsigned: a sign is not a digit.
        const auto [end, ec] = std::from_chars(first, first + 2, byte, 16);
        // from_chars stops at the first character that is no digit, so "1G" succeeds after one
        // character; the end test refuses such a pair.
        if (ec != std::errc{} || end != first + 2)
            return std::nullopt;
        v[i] = static_cast<int32_t>(byte);
    }
    return rgb(v[0], v[1], v[2]);
}

void textColour(Tedit* e, TColor c) {
    e->fontcolour = c;
    e->font().setColor(c);
    e->invalidate();
}

} // namespace

TcolourPick::TcolourPick(plat::ui::TComponent* aowner)
    : TQVcontrol(aowner), bm(std::make_unique<TcanvasBitmap>()),
      basebm(std::make_unique<TcanvasBitmap>()) {
    // The count stays raised for the whole life of the control, not just while its dialog is open;
    // the destructor lowers it again.
    ++modalControlCount;
    setproc("create");
    seterr("a");
    colour = kPanel;
    setColor(kPanel);
    setBounds(0, 0, gp(560), gp(228));
    bm->setSize(gp(354), gp(152));
    // palBox is taken from the picture's real size, so painting and mouse hits agree. It must be
    // set before the sliders and buttons that are placed from it.
    palBox = TRect{gp(4), gp(24), gp(4) + bm->width(), gp(24) + bm->height()};
    const int32_t W = palW();

    seterr("b");
    // Failing to read the two preferences must not stop the picker from opening; it then starts
    // with the unfaded palette.
    try {
        whiteness = r_base::settings().readInteger("preferences", "whiteness", 0);
        blackness = r_base::settings().readInteger("preferences", "blackness", 0);
    } catch (const std::exception&) {
        whiteness = 0;
        blackness = 0;
    }
    // A settings file edited by hand may hold anything.
    whiteness = std::clamp(whiteness, 0, 75);
    // The limits equal the far ends of the two small sliders made below, so their starting
    // positions fit.
    blackness = std::clamp(blackness, 0, 20);
    // The position is set before the handlers are attached, so the starting value cannot reach
    // dochange, which would write the setting back and redraw the palette.
    auto lite = [this, W](int32_t left, double max, int32_t value) {
        auto* s = new TsliderLite(this);
        s->backColour = kPanel;
        s->units = "%";
        s->min = 0;
        s->max = max;
        s->setBounds(left, gp(4), W / 4, gp(12));
        s->setPos(value);
        s->onChange = {this, &TcolourPick::dochange};
        s->onTrack = {this, &TcolourPick::dochange};
        return s;
    };
    whiteSlider = lite(gp(34) + W / 4, 75, whiteness);
    blackSlider = lite(gp(4) + W - W / 4, 20, blackness);

    seterr("c");
    auto slider = [this](int32_t top, TColor bar) {
        auto* s = new Tslider(this);
        s->setBounds(gp(368), gp(top), gp(180), gp(24));
        s->min = 0;
        s->max = 100;
        s->format = 2;
        s->barcolour = bar;
        s->setcolour(kPanel);
        s->onChange = {this, &TcolourPick::dochange};
        return s;
    };
    redSlider = slider(12, 0x0000FF);
    greenSlider = slider(48, 0x00FF00);
    blueSlider = slider(84, 0xFF0000);
    intensitySlider = slider(120, 0);

    seterr("d");
    auto arrow = [this](int32_t top, uint32_t option, const std::string& hint) {
        auto* b = new TQVbutton(this);
        b->option = option;
        // The arrow width of 13 is not scaled; selbox adds the same 13 to begin just where the
        // arrows end, so change both together.
        b->setBounds(gp(368), gp(top), 13, gp(24));
        b->setHint(word("general", hint));
        b->setShowHint(true);
        b->onClick = {this, &TcolourPick::dochange};
        return b;
    };
    lighterBut = arrow(172, 5, "lighter");
    darkerBut = arrow(196, 6, "darker");
    // Both swatches are measured from the intensity slider's bar, so that slider must already
    // exist and have its bounds.
    selbox = TRect{gp(368) + 13, gp(172), gp(368) + intensitySlider->getBarRight(), gp(220)};
    oldBox = TRect{gp(368) + intensitySlider->getBarRight() + 8, gp(172), gp(548) - 4, gp(199)};

    seterr("e");
    // This box serves a picker that is not run through execute; there it is hidden and the
    // dialog's own button takes over.
    noColourBox = new TcheckBox(this);
    noColourBox->setBounds(gp(190), gp(182), gp(120), gp(20));
    noColourBox->setColour(kPanel);
    noColourBox->setCaption(word("styles", "No colour"));
    noColourBox->setCursor(plat::ui::crHandPoint);
    noColourBox->onClick = {this, &TcolourPick::dochange};

    seterr("e1");
    auto entry = [this](int32_t top) {
        auto* e = new Tedit(this);
        e->setBorderStyle(plat::ui::TBorderStyle::bsNone);
        e->colour = kPanel;
        e->setColor(kPanel);
        e->font().setSize(8);
        e->setBounds(gp(294), gp(top), gp(70), gp(16));
        e->onChange = {this, &TcolourPick::dochange};
        return e;
    };
    rgbEdit = entry(144 + 46);
    hexEdit = entry(144 + 60);

    seterr("e2");
    // With a colour library the picker offers to add to it by name; without one it offers loading
    // and saving a single colour file. The pointers of the branch not taken must be tested before
    // use, as the other methods do.
    if (colourLibrary) {
        saveAsBut = new TQVbutton(this);
        saveAsBut->setCaption(word("styles", "Save colour as"));
        saveAsBut->setBounds(gp(368) + 13, palBox.bottom + gp(48));
        saveAsBut->onClick = {this, &TcolourPick::dochange};
    } else {
        std::bitset<256> types;
        types.set(kColourFileType);
        loadBut = new TopenFileButton(this, types, kColourFileType, "colours");
        loadBut->setCaption(word("styles", "Load saved colour"));
        loadBut->onResult = {this, &TcolourPick::fileLoaded};
        saveBut = new TsaveFileButton(this, types, kColourFileType, "colours");
        saveBut->setCaption(word("styles", "Save colour to file"));
        saveBut->onResult = {this, &TcolourPick::fileSaved};
        // Both buttons take the width of the wider one, so they line up whatever length the
        // translated captions have.
        const int32_t w = std::max(loadBut->width(), saveBut->width());
        loadBut->setBounds(gp(4), gp(184), w, gp(20));
        saveBut->setBounds(gp(4), gp(206), w, gp(20));
    }

    seterr("f");
    // The height without the list must be known before fillList runs, since listHeight places the
    // list there and adds its height.
    baseHeight_ = gp(228);
    if (mapColour() >= 0 || (colourLibrary && colourLibrary->getcount() > 0)) {
        fillList();
    } else {
        setHeight(baseHeight_ + gp(24));
    }

    seterr("g");
    redraw();
    seterr("h");
    setcolour(0);
    setintensity(100);
    // Negative means there is no previous colour: paint leaves out its swatch and the mouse
    // ignores its box until the caller sets one.
    oldColour = -1;
    setproc("");
}

TcolourPick::~TcolourPick() {
    --modalControlCount;
}

int32_t TcolourPick::palW() const {
    return bm->width();
}
int32_t TcolourPick::palH() const {
    return bm->height();
}

// ---- the colour

TColor TcolourPick::determineColour(int32_t col, int32_t row) const {
    // Steps 0 to 4 give 0, 64, 128, 192 and 255; the last is not 256, which would not fit in a
    // byte. The row sets red, the column divided by 5 green and its remainder blue, so column 7 in
    // row 4 is red 255, green 64, blue 128 before fading.
    auto level = [](int32_t k) { return k >= 4 ? 255 : 64 * k; };
    TColor c = rgb(level(row), level(col / 5), level(col % 5));
    if (whiteness > 0)
        c = r_colour::FadeColour(c, kWhite, whiteness);
    // Blackness is applied after whiteness, so it also dims the white that was mixed in.
    if (blackness > 0)
        c = r_colour::FadeColour(c, 0, blackness);
    return c;
}

void TcolourPick::redraw() {
    const int32_t W = palW();
    const int32_t H = palH();
    plat::gfx::Canvas& c = bm->canvas();
    for (int32_t col = 0; col < 25; ++col)
        for (int32_t row = 0; row < 5; ++row) {
            // Each edge is rounded from the full size rather than by adding cell widths, so
            // neighbours share an edge and no gap opens. At a width of 354, column 5 runs from 71
            // to 85 and column 6 from 85 to 99.
            c.brush().setColor(determineColour(col, row));
            c.fillRect(TRect{plat::round32(col * W / 25.0), plat::round32(row * H / 5.0),
                             plat::round32((col + 1) * W / 25.0),
                             plat::round32((row + 1) * H / 5.0)});
        }
}

// Finds the palette cell whose colour equals the base colour, intensity left aside. With no exact
// match, or no colour chosen, spotx stays -1 and paint draws no spot. It must run again whenever
// the colour or the palette's fading changes.
void TcolourPick::updatespot() {
    spotx = -1;
    for (int32_t col = 0; col < 25; ++col)
        for (int32_t row = 0; row < 5; ++row)
            if (!fNoColour && determineColour(col, row) == fcolour) {
                spotx = col;
                spoty = row;
            }
}

TColor TcolourPick::fadedColour() const {
    return r_colour::FadeColour(kWhite, fcolour, fintensity);
}

// The texts show the visible colour, faded by the intensity, not the base colour; no colour reads
// as white. Both edits also return to the valid text colour, so a mark for bad input has to be set
// after this call.
void TcolourPick::setTexts() {
    const TColor v = fNoColour || fcolour < 0 ? kWhite : fadedColour();
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X%02X%02X", red(v), green(v), blue(v));
    rgbEdit->settext(std::to_string(red(v)) + ":" + std::to_string(green(v)) + ":" +
                     std::to_string(blue(v)));
    hexEdit->settext(hex);
    textColour(rgbEdit, kValid);
    textColour(hexEdit, kValid);
}

void TcolourPick::setcolour(TColor value) {
    // The former value is put back at the end instead of plain false, so a caller that already
    // holds the flag keeps it.
    const bool was = supress;
    supress = true;
    const std::string saved = fprocname;
    setproc("setcolour");
    try {
        fcolour = value;
        fNoColour = value == -1;
        // The bars need a real colour for their gradients, so no colour is shown on them as white
        // while fcolour keeps -1.
        const TColor c = value < 0 ? kWhite : value;
        const std::array<std::pair<Tslider*, int32_t>, 3> bars{
            std::pair{redSlider, 0}, std::pair{greenSlider, 8}, std::pair{blueSlider, 16}};
        for (const auto& [s, shift] : bars) {
            // Each bar runs from its channel at 0 to the channel at 255 with the other two
            // unchanged: for 0x204060 the green bar goes from 0x200060 to 0x20FF60.
            s->bargrad1 = c & ~(0xFF << shift);
            s->bargrad2 = c | (0xFF << shift);
            s->barIntensity = fintensity;
            // Sliders work in whole percents, so a channel of 255 sits at 100 and a channel of 100
            // at 39 (39.2 rounded).
            s->setpos(std::nearbyint(((c >> shift) & 0xFF) / 2.55));
            s->invalidate();
        }
        intensitySlider->setpos(fintensity);
        intensitySlider->bargrad1 = kWhite;
        intensitySlider->bargrad2 = c;
        intensitySlider->barcolour = c;
        intensitySlider->invalidate();
        setTexts();
        updatespot();
        invalidate();
    } catch (const std::exception& e) {
        r_base::yo("TcolourPick, set colour failed");
        log(std::string("setcolour: ") + e.what());
    }
    setproc(saved);
    supress = was;
}

// Changes the strength only; the base colour and the spot stay. It expects 0 to 100, the slider's
// range, and stores the value as given. The texts are rebuilt because they show the faded colour.
void TcolourPick::setintensity(int32_t percent) {
    const bool was = supress;
    supress = true;
    fintensity = percent;
    intensitySlider->setpos(percent);
    for (Tslider* s : {redSlider, greenSlider, blueSlider}) {
        s->barIntensity = percent;
        s->invalidate();
    }
    setTexts();
    invalidate();
    supress = was;
}

void TcolourPick::setNoColour(bool flag) {
    // fcolour is left alone, so clearing the flag later brings back the former colour, unless that
    // was itself -1.
    fNoColour = flag;
    for (Tslider* s : {redSlider, greenSlider, blueSlider, intensitySlider}) {
        s->setEnabled(!flag);
        s->invalidate();
    }
    if (loadBut)
        loadBut->setEnabled(!flag);
    if (saveBut)
        saveBut->setEnabled(!flag);
    updatespot();
    invalidate();
}

// The top byte holds the intensity in percent and the lower three the colour: 0x320000FF is pure
// red at 50.
void TcolourPick::setrgbp(uint32_t packed) {
    setintensity(static_cast<int32_t>(packed >> 24));
    setcolour(static_cast<TColor>(packed & 0xFFFFFF));
}

uint32_t TcolourPick::getRGBP() const {
    // The mask turns -1 into 0xFFFFFF, so no colour packs like white; a caller that must tell them
    // apart has to look at fNoColour.
    return (static_cast<uint32_t>(fintensity) << 24) | (static_cast<uint32_t>(fcolour) & 0xFFFFFF);
}

std::string TcolourPick::getstr() const {
    if (fNoColour || fcolour < 0)
        return "none";
    return r_colour::colourNameFromRGB(fcolour) + ":" + std::to_string(fintensity);
}

void TcolourPick::setstr(const std::string& text) {
    TColor c = 0;
    int32_t intensity = 100;
    // A result of -1 is not enough by itself: only the literal "none" selects no colour. Other
    // text goes on with what c and intensity hold after the call, black at 100 if they were left
    // untouched.
    if (r_colour::colourFromName(text, c, intensity) == -1 && text == "none") {
        setcolour(-1);
        setNoColour(true);
        return;
    }
    setintensity(intensity);
    setcolour(c);
}

// ---- the colour file

bool TcolourPick::loadColourFile(const std::string& fileName) {
    if (!plat::isRegularFile(fileName))
        return false;
    // The current colour changes only after the file has been opened and its channels read, so a
    // failure up to then leaves it as it was.
    try {
        TQVini ini(fileName, true);
        if (!ini.readError.empty())
            return false;
        // Each value is kept in its range, so a bad file cannot spill into the other channels.
        const auto channel = [&ini](const char* k) {
            return std::clamp(ini.readInteger(kSection, k, 0), 0, 255);
        };
        const int32_t r = channel("red");
        const int32_t g = channel("green");
        const int32_t b = channel("blue");
        // A missing intensity counts as 100 while a missing channel counts as 0, so a file without
        // these keys loads as black at full strength.
        setintensity(std::clamp(ini.readInteger(kSection, "intensity", 100), 0, 100));
        setcolour(rgb(r, g, b));
        // setcolour clears the flag but does not enable the sliders and file buttons again; this
        // call does.
        setNoColour(false);
        return true;
    } catch (const std::exception& e) {
        log(std::string("load colour: ") + e.what());
        return false;
    }
}

bool TcolourPick::saveColourFile(const std::string& fileName) const {
    try {
        // Written in full beside the old file and renamed over it, so a failed save keeps it.
        TQVini ini(plat::TStringList{});
        // The file has no entry for no colour, so that state is written as white and loads back as
        // white.
        const TColor c = fcolour < 0 ? kWhite : fcolour;
        ini.writeInteger(kSection, "red", red(c));
        ini.writeInteger(kSection, "green", green(c));
        ini.writeInteger(kSection, "blue", blue(c));
        ini.writeInteger(kSection, "intensity", fintensity);
        return ini.saveAs(fileName);
    } catch (const std::exception& e) {
        log(std::string("save colour: ") + e.what());
        return false;
    }
}

void TcolourPick::fileLoaded(plat::TObject* sender) {
    if (!supress && loadBut && loadColourFile(loadBut->fname)) {
        redraw();
        invalidate();
    }
    (void)sender;
    // Raised even if nothing was loaded, so a handler should read the picker's state rather than
    // take a change for granted.
    onChange.raise(this);
}

void TcolourPick::fileSaved(plat::TObject* /*sender*/) {
    if (saveBut && !saveColourFile(saveBut->fname))
        r_base::yo(word("general", "Could not save") + " " + saveBut->fname);
}

// ---- the user colour list

void TcolourPick::fillList() {
    // The list is made on first need: the constructor skips it when there is nothing to show, and
    // saveAs may then be the first to call for it.
    if (!list) {
        list = new TlistBox(this);
        list->hideFocusRect = true;
        list->onDrawItem = {this, &TcolourPick::drawItem};
        list->onClick = {this, &TcolourPick::dochange};
    }
    list->items().clear();
    // The map colour comes first, which shifts the library rows down by one; code that handles a
    // row therefore uses its ID, never its position.
    if (mapColour() >= 0)
        list->add(word("styles", "last colour taken from the map"), kMapColourId);
    const int32_t n = colourLibrary ? colourLibrary->getcount() : 0;
    for (int32_t i = 0; i < n; ++i)
        list->add(colourLibrary->getname(i), i);
    listHeight();
}

void TcolourPick::listHeight() {
    // The list grows with its rows up to gp(100), and the control ends where the list ends. At
    // scale 1 a full list makes the control 228 + 100 = 328 high.
    const int32_t h = std::min(gp(100), list->getNheight());
    list->setBounds(gp(4), baseHeight_, palW(), h);
    setHeight(baseHeight_ + h);
}

void TcolourPick::drawItem(plat::ui::TWinControl* /*control*/, int32_t index, TRect rect,
                           uint16_t /*state*/) {
    plat::gfx::Canvas& c = list->canvas();
    // Each row is painted on white whatever its state, so no selection shows; dochange clears the
    // selection after a click anyway.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(kWhite);
    c.fillRect(rect);
    const int32_t id = list->getID(index);
    TColor swatch = -1;
    if (id == kMapColourId)
        swatch = mapColour();
    else if (colourLibrary && id >= 0 && id < colourLibrary->getcount())
        swatch = colourLibrary->colourI(id);
    // A row whose ID no longer leads to a colour stays blank.
    if (swatch < 0)
        return;
    c.brush().setColor(swatch);
    c.fillRect(TRect{rect.left + 1, rect.top + 1, rect.left + gp(40) - 1, rect.bottom - 1});
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(0);
    if (fontman)
        fontman->VCentredText(c, rect.left + gp(40) + 4, (rect.top + rect.bottom) / 2,
                              list->items()[index]);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

void TcolourPick::saveAs() {
    std::string newName;
    // Input returns false when no name was confirmed, and the library then stays unchanged.
    if (!colourLibrary || !saveAsBut ||
        !Input(saveAsBut, word("styles", "New colour name"), word("general", "name"), newName))
        return;
    colourLibrary->add(newName, fcolour, fintensity);
    // The refilled list may change the control's height, so the open dialog grows by the same
    // difference: from 252 to 268 adds 16.
    const int32_t before = height();
    fillList();
    if (dlg)
        dlg->setHeight(dlg->height() + height() - before);
}

// ---- changes by the user

void TcolourPick::dochange(plat::TObject* sender) {
    // The setters write to the very controls that report here. Without this test, setTexts filling
    // an edit could be taken for typing and put the intensity back to 100.
    if (supress)
        return;
    if (sender == noColourBox) {
        setNoColour(noColourBox->checked());
    } else if (list && sender == list) {
        const int32_t i = list->itemIndex();
        const int32_t id = i >= 0 ? list->getID(i) : -1;
        // The colour behind a row is tested again at the click, since the map colour or the
        // library may have changed since the list was filled.
        if (id == kMapColourId && mapColour() >= 0) {
            setintensity(100);
            setcolour(mapColour());
        } else if (colourLibrary && id >= 0 && id < colourLibrary->getcount()) {
            const uint32_t packed = colourLibrary->getcolour(id);
            setintensity(static_cast<int32_t>(packed >> 24));
            setcolour(static_cast<TColor>(packed & 0xFFFFFF));
        }
        // The list works like a set of buttons, so the row is deselected once its colour is taken;
        // the index had to be read before this.
        list->setItemIndex(-1);
        if (canFocus())
            setFocus();
        invalidate();
    } else if (saveAsBut && sender == saveAsBut) {
        saveAs();
    } else if (sender == redSlider || sender == greenSlider || sender == blueSlider) {
        const auto ch = [](const Tslider* s) {
            // Turns percent back into a channel value: 100 gives 255, and 39 gives 99 (99.45
            // rounded).
            return static_cast<int32_t>(std::nearbyint(s->getpos() * 2.55));
        };
        setcolour(rgb(ch(redSlider), ch(greenSlider), ch(blueSlider)));
        invalidate();
    } else if (sender == intensitySlider) {
        setintensity(plat::round32(intensitySlider->getpos()));
        invalidate();
    } else if (sender == rgbEdit || sender == hexEdit) {
        Tedit* e = static_cast<Tedit*>(sender);
        const std::optional<TColor> c =
            sender == rgbEdit ? parseRgb(e->gettext()) : parseHex(e->gettext());
        if (c) {
            // The text the user is typing stays as typed.
            const std::string typed = e->gettext();
            // The typed colour is the visible one, and only at intensity 100 are visible and base
            // colour the same.
            setintensity(100);
            setcolour(*c);
            e->settext(typed);
        }
        // This has to follow setcolour, which resets both edits to the valid colour. Text that
        // does not parse turns the edit to the other colour and leaves the chosen colour alone.
        textColour(e, c ? kValid : kInvalid);
    } else if (sender == lighterBut || sender == darkerBut) {
        // Each click moves the base colour 2 percent towards white or black; with no colour
        // chosen, the step starts from white.
        setcolour(r_colour::FadeColour(fcolour < 0 ? kWhite : fcolour,
                                       sender == lighterBut ? kWhite : 0, 2));
    } else if (sender == whiteSlider || sender == blackSlider) {
        const auto* s = static_cast<TsliderLite*>(sender);
        const int32_t v = s->getPosi();
        if (sender == whiteSlider) {
            whiteness = v;
            r_base::settings().writeInteger("preferences", "whiteness", v);
        } else {
            blackness = v;
            r_base::settings().writeInteger("preferences", "blackness", v);
        }
        // Only the palette is faded, not the chosen colour. Its cells have new colours now, so the
        // spot must be looked up again and may vanish.
        redraw();
        updatespot();
        invalidate();
    }
    onChange.raise(this);
}

// ---- the dialog

bool TcolourPick::execute() {
    return execute(TRect{});
}

bool TcolourPick::execute(const plat::ui::TControl& anchor) {
    // The dialog is placed in screen coordinates, so the anchor's client area is converted before
    // it is passed on.
    const TPoint o = anchor.clientToScreen(TPoint{0, 0});
    return execute(TRect{o.x, o.y, o.x + anchor.clientWidth(), o.y + anchor.clientHeight()});
}

bool TcolourPick::execute(const TRect& box) {
    const std::string saved = fprocname;
    setproc("execute");
    seterr("a");
    auto d = std::make_unique<TQVdlg>(nullptr);
    // While the dialog is open, saveAs resizes it and doPreshow moves its buttons through this
    // pointer. It is cleared before the dialog is destroyed, so a late delayed call finds null
    // instead of a dead object.
    dlg = d.get();
    d->setCaption(word("general", "Choose colour"));
    d->setColor(kPanel);
    d->rightalign = rightalign;
    d->onPreShow = {this, &TcolourPick::doPreshow};
    noColourBox->hide();
    if (withNoColour)
        d->noBut->setCaption("No colour");
    seterr("b");
    // Only a box with all four sides at 0 means no anchor; an empty box elsewhere still gives the
    // dialog a position.
    const bool empty =
        box.left == box.right && box.top == box.bottom && box.left == 0 && box.top == 0;
    const int32_t result = empty ? d->showModal(this) : d->showModal(box, this);
    seterr("c");
    bool ok = false;
    if (result == plat::ui::mrOk) {
        // On any other result but the two handled here the method returns false, yet the fields
        // keep what the user tried out, so callers copy them only after true.
        ok = true;
    } else if (result == plat::ui::mrNo) {
        // The dialog's third button counts as a confirmed choice of no colour, so a true return
        // has to be followed by a look at fNoColour.
        setintensity(100);
        setcolour(-1);
        setNoColour(true);
        ok = true;
    }
    dlg = nullptr;
    d.reset();
    setproc(saved);
    return ok;
}

void TcolourPick::doPreshow(plat::TObject* sender) {
    // Runs twice: first for the dialog, when it only books a second call 40 ms later, then for the
    // delayed event, told apart by the sender's type. Without os there is no second pass.
    if (!dynamic_cast<TDelayedEvent*>(sender)) {
        // The dialog is not laid out yet: the rest waits until it shows.
        if (os)
            os->delay(40, plat::TNotifyEvent{this, &TcolourPick::doPreshow});
        return;
    }
    setproc("doPreshow");
    if (list) {
        list->setItemIndex(-1);
        list->invalidate();
    }
    if (canFocus())
        setFocus();
    if (dlg && withNoColour) {
        // The buttons are placed from right to left, 2 apart, so noBut must move before cancelBut
        // is measured from it. With okbut at 400 and widths of 80 and 60, they land at 318 and
        // 256.
        dlg->noBut->setBoundsL(dlg->okbut->left() - dlg->noBut->width() - 2, dlg->okbut->top(),
                               dlg->noBut->width(), dlg->noBut->height());
        dlg->cancelBut->setBoundsL(dlg->noBut->left() - dlg->cancelBut->width() - 2,
                                   dlg->okbut->top(), dlg->cancelBut->width(),
                                   dlg->cancelBut->height());
    }
    setproc("");
}

// ---- painting and the mouse

void TcolourPick::paint() {
    setproc("paint");
    TQVcontrol::paint();
    const int32_t w = width();
    const int32_t h = height();
    // The control's height changes with the list, so the off-screen picture is brought to the
    // current size before drawing.
    if (basebm->width() != w || basebm->height() != h)
        basebm->setSize(w, h);
    basebm->fill(kPanel);
    plat::gfx::Canvas& c = basebm->canvas();
    c.font().setName(os && !os->fontname().empty() ? os->fontname() : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    // The palette, its frame and the spot.
    c.draw(palBox.left, palBox.top, bm->bitmap());
    c.pen().setColor(0);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    // The frame lies one pixel outside the palette, so it covers no part of the outer cells.
    c.rectangle(palBox.left - 1, palBox.top - 1, palBox.right + 1, palBox.bottom + 1);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    if (spotx >= 0) {
        // The added half puts the spot in the middle of its cell: with a palette 354 wide, column
        // 2 gives 14.16 * 2.5, rounded to 35.
        const int32_t x = palBox.left + plat::round32(palW() / 25.0 * (spotx + 0.5));
        const int32_t y = palBox.top + plat::round32(palH() / 5.0 * (spoty + 0.5));
        c.brush().setColor(kWhite);
        c.pen().setColor(kWhite);
        c.ellipse(x - 3, y - 3, x + 4, y + 4);
        c.pen().setColor(0);
    }
    // Captions.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    // Without a font manager the captions are left out, but the palette and swatches are still
    // drawn.
    if (fontman) {
        c.font().setColor(0);
        fontman->CaptionL(c, whiteSlider->boundsRect(), word("styles", "Palette whiteness"));
        fontman->CaptionL(c, blackSlider->boundsRect(), word("styles", "blackness"));
        const TColor grey = 0xC0C0C0;
        const std::array<std::pair<Tslider*, std::pair<const char*, TColor>>, 4> caps{
            std::pair{redSlider, std::pair{"Red", TColor{0x0000FF}}},
            std::pair{greenSlider, std::pair{"Green", TColor{0x008000}}},
            std::pair{blueSlider, std::pair{"Blue", TColor{0xFF0000}}},
            std::pair{intensitySlider, std::pair{"Intensity", TColor{0}}}};
        for (const auto& [s, cap] : caps) {
            c.font().setColor(fNoColour ? grey : cap.second);
            fontman->CaptionT(c, s->boundsRect(), word("styles", cap.first));
        }
        c.font().setColor(fNoColour ? grey : TColor{0});
        fontman->CaptionT(
            c, selbox,
            word("styles", withFillstyle ? "Selected colour and fill style" : "Selected colour"));
        if (oldColour >= 0) {
            c.font().setColor(r_colour::FadeColour(dlgColour, 0, 40));
            fontman->CaptionT(c, oldBox, word("styles", "Previous"));
        }
        if (list) {
            c.font().setColor(0);
            fontman->CaptionT(c, list->boundsRect(),
                              word("styles", "user specified pre-defined colours"));
        }
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    // The swatches.
    c.pen().setColor(0);
    c.brush().setColor(fNoColour ? kWhite : fadedColour());
    c.rectangle(selbox);
    if (oldColour >= 0) {
        // The previous colour is faded by its own intensity, so the two swatches compare what is
        // really seen.
        c.brush().setColor(r_colour::FadeColour(kWhite, oldColour, oldIntensity));
        c.rectangle(oldBox);
    }
    if (fNoColour && fontman) {
        const std::string text = word("styles", "No colour currently selected");
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        c.font().setColor(0x0000FF);
        const int32_t tw = c.textWidth(text);
        fontman->BaseTextOut(c, w - 4 - tw, h - 2, text);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    }
    // Everything is drawn off screen and copied in one step, so the half-finished picture does not
    // flicker.
    basebm->drawTo(canvas(), 0, 0);
    setproc("");
}

void TcolourPick::mouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    TQVcontrol::mouseUp(button, shift, x, y);
    if (inside(palBox, x, y)) {
        // A click on the last pixel column or row still lands in a cell.
        const int32_t col =
            std::clamp(static_cast<int32_t>((x - palBox.left) / (palW() / 25.0)), 0, 24);
        // With a 354 by 152 palette, a click 100 right and 100 down falls in column 7 (7.06) and
        // row 3 (3.28).
        const int32_t row =
            std::clamp(static_cast<int32_t>((y - palBox.top) / (palH() / 5.0)), 0, 4);
        // The cell's colour is computed with the current fading, so the user gets the shade shown;
        // the intensity stays as set.
        setcolour(determineColour(col, row));
        setNoColour(false);
        invalidate();
    } else if (oldColour >= 0 && inside(oldBox, x, y)) {
        // Colour and intensity both go back, so the result matches the previous swatch exactly.
        setintensity(oldIntensity);
        setcolour(oldColour);
        setNoColour(false);
        invalidate();
    }
    // Raised for a release anywhere on the control, also outside both boxes, so it does not prove
    // that the colour changed.
    onChange.raise(this);
}

void TcolourPick::mouseMove(TShiftState shift, int32_t x, int32_t y) {
    TQVcontrol::mouseMove(shift, x, y);
    // The hand shows only where mouseUp would act, so the previous swatch counts only while there
    // is a previous colour.
    const bool hand = inside(palBox, x, y) || (oldColour >= 0 && inside(oldBox, x, y));
    setCursor(hand ? plat::ui::crHandPoint : plat::ui::crDefault);
}

} // namespace qv
