/*
 * Lets the user choose coordinate systems, keeps the choices in the settings and saves a converted
 * copy of a drawing or an image. loadChoices reads the settings into the fields and lists; a
 * change in a list goes through doClick or doClick2 and is stored at once. save drives the
 * conversion through virtual steps: imageSystems for an image, or resultName and convertObjects
 * for objects. TprojOptions2 adds a target system and overrides these steps for option 5, leaving
 * other options to the base. Both set up the shared r_LL::LL2() object from the current choice
 * just before converting, so its earlier system is lost.
 */
#include "coords/panels/TprojOptions.h"

#include "controls/TQVbutton.h"
#include "controls/TcomboBox.h"
#include "controls/TwaitWin.h"
#include "controls/r_edit.h"
#include "coords/TlatLong2.h"
#include "coords/panels/TepsgPanel.h"
#include "coords/panels/panels_p.h"
#include "coords/panels/r_LL.h"
#include "coords/r_coords.h"
#include "formats/Tgpx.h"
#include "formats/Tkml.h"
#include "formats/TwriteSHP.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Pen.h"
#include "raster/draw/TLLbits.h"

#include <cmath>
#include <functional>
#include <memory>

namespace qv {

namespace {

using coordsPanels::gp;

constexpr int32_t kLatLong = 101;
constexpr int32_t kDrawing = 1, kShape = 6, kKml = 125, kGpx = 146;
constexpr int32_t kBmp = 3, kTiff = 4, kJpeg = 5;
// Degrees in converted KML and GPX files to the millimetre, as fine as the grid they came from.
constexpr int32_t kDegreeDecimals = 8;

// One line of a projection list: the caption is translated through word, the id is the projection
// code, and the flags say whether the two-system or the one-system panel lists it.
struct TlistEntry {
    const char* caption;
    int32_t id;
    bool inTwo;
    bool inOne;
};

// The order here is the order on screen, and the first entry is the one chosen for an unknown
// code. kLatLong occurs twice under different captions; the flags put just one of them in each
// kind of list, so an id stays unique there.
constexpr TlistEntry kEntries[] = {
    {"GB National Grid", 0, true, true},
    {"Irish Grid", 66, true, true},
    {"Irish Grid (Transverse Mercator)", 67, true, true},
    {"Netherlands RD New", 70, true, false},
    {"WGS84 Psuedo-Mercator", 69, true, true},
    {"EPSG", TprojOptions::kEpsgChoice, true, true},
    {"raw latitude and longitude (WGS84)", kLatLong, true, false},
    {"raw latitude and longitude", kLatLong, false, true},
    {"undefined XY", 99, false, true},
};

// Each vertex of every part of the object through the conversion; the failures counted.
int64_t convertGob(Tgob& gob, const std::function<bool(xyrec&)>& step) {
    // Goes on after a failure so that the count covers the whole object; points converted before
    // or after it are changed all the same, which is why the caller works on a copy.
    int64_t failed = 0;
    for (Txyvalues& part : gob.xy)
        for (xyrec& p : part)
            if (!step(p))
                ++failed;
    for (TpolyXyValues& poly : gob.polyxy)
        for (Txyvalues& part : poly)
            for (xyrec& p : part)
                if (!step(p))
                    ++failed;
    return failed;
}

// Null items are passed over. The vertices have moved, so the bounds are worked out again, for
// each object first and then for the collection.
int64_t convertAll(TgobArray& copy, const std::function<bool(xyrec&)>& step) {
    int64_t failed = 0;
    for (int32_t i = 0; i < copy.count(); ++i)
        if (Tgob* gob = copy.getItem(i)) {
            failed += convertGob(*gob, step);
            gob->updateBounds();
        }
    copy.updateBounds();
    return failed;
}

// A step converting latitude/longitude to the grid, or back; false for a point that fails or
// comes out not finite (the point is then left as it was).
std::function<bool(xyrec&)> toGrid(TlatLong2& ll) {
    // The step holds a reference, so it must not outlive ll, and it uses whatever system ll is set
    // to when it is called.
    return [&ll](xyrec& p) {
        double x = 0, y = 0;
        // Points in latitude/longitude carry the longitude in x and the latitude in y. getXY takes
        // its inputs first, whereas getLL takes its outputs first.
        if (!ll.getXY(p.x, p.y, x, y) || !std::isfinite(x) || !std::isfinite(y))
            return false;
        p = {x, y};
        return true;
    };
}

std::function<bool(xyrec&)> toLatLong(TlatLong2& ll) {
    return [&ll](xyrec& p) {
        double lon = 0, lat = 0;
        if (!ll.getLL(lon, lat, p.x, p.y) || !std::isfinite(lon) || !std::isfinite(lat))
            return false;
        p = {lon, lat};
        return true;
    };
}

// Keep in step with the switch in save: a type accepted here without a case there converts the
// objects and then reports a failed write.
bool isVectorType(int32_t type) {
    return type == kDrawing || type == kShape || type == kKml || type == kGpx;
}

} // namespace

TprojOptions::TprojOptions(plat::ui::TComponent* aowner) : TprojOptions(aowner, false) {}

TprojOptions::TprojOptions(plat::ui::TComponent* aowner, bool two) : TQVcontrol(aowner), two_(two) {
    withBackground = true;
    (void)r_LL::LL2();
    projBox = new TcomboBox(this);
    projBox->setParent(this);
    projBox->onChange = {this, &TprojOptions::doClick};
    epsgBox = new TepsgPanel(this, r_LL::LL2().getEpsg());
    epsgBox->setParent(this);
    epsgBox->setVisible(false);
    epsgBox->onChange = {this, &TprojOptions::doClick};
    saveBut = new TQVbutton(this);
    saveBut->setParent(this);
    saveBut->setCaption(word("general", "Save as"));
    saveBut->onClick = {this, &TprojOptions::doClick};
    // The two-system panel has other entries and another size, and its own constructor sets both
    // once its extra controls exist.
    if (!two) {
        fillList(*projBox, false);
        setBounds(left(), top(), gp(300), gp(160));
    }
}

TprojOptions::~TprojOptions() = default;

// A list gets seven entries in either case, but not the same seven: the Netherlands grid is for
// two systems only, "undefined XY" for one only.
void TprojOptions::fillList(TcomboBox& box, bool forTwo) {
    for (const TlistEntry& e : kEntries)
        if (forTwo ? e.inTwo : e.inOne)
            box.add(word("general", e.caption), e.id);
}

void TprojOptions::setOption(int32_t value) {
    foption = value;
    invalidate();
}

void TprojOptions::setsave(bool value) {
    fwithSave = value;
    // The 24 units between the two heights are the strip that doResize gives to the save button.
    setHeight(gp(value ? 160 : 136));
    saveBut->setVisible(value);
}

// The text serves both as the stored setting and as a drawing's projectionDef. readChoice has to
// get the same choice back from it through projCode.
std::string TprojOptions::choiceName(int32_t projection, int32_t epsg) {
    return projection == kEpsgChoice ? projString(kEpsgChoice, epsg) : projString(projection, -1);
}

void TprojOptions::setSystem(TlatLong2& ll, int32_t projection, int32_t epsg) {
    ll.setProj(projection);
    if (projection != kEpsgChoice) {
        // ll may be the shared object, still holding the EPSG code of an earlier choice, so the
        // code is cleared.
        ll.setEpsg(0);
        return;
    }
    if (epsg == 3857)
        ll.setProj(69);
    else if (epsg == 27700)
        ll.setProj(0);
    else
        ll.setEpsg(epsg);
}

void TprojOptions::showChoice(TcomboBox& box, TepsgPanel& panel, int32_t projection, int32_t epsg,
                              bool firstWhenUnknown) {
    panel.setCode(epsg);
    // Cleared first, so that a projection the list does not hold cannot leave the previous entry
    // selected.
    box.setIndex(-1);
    box.setselid(projection);
    if (box.getIndex() < 0 && firstWhenUnknown)
        box.setIndex(0);
    panel.setVisible(projection == kEpsgChoice);
}

void TprojOptions::readChoice(const std::string& setting, TcomboBox& box, TepsgPanel& panel,
                              int32_t& projection, int32_t& epsg, bool firstWhenUnknown) {
    // Parsed into locals first, so the caller's fields change once, to a complete choice.
    int32_t code = 0;
    int32_t e = 27700;
    if (!projCode(r_base::settings().readString("preferences", setting, "UK National Grid"), code,
                  e)) {
        // Both values are set again because a failed projCode may have written one of them.
        // Unreadable text thus gives the British grid, projection 0 with EPSG 27700.
        code = 0;
        e = 27700;
    }
    projection = code;
    epsg = e;
    showChoice(box, panel, projection, epsg, firstWhenUnknown);
}

void TprojOptions::loadChoices(bool firstWhenUnknown) {
    // Selecting entries may raise the lists' change events. While this flag is set the handlers
    // ignore them; otherwise a half-loaded choice could be written back to the settings.
    loading = true;
    readChoice("projection", *projBox, *epsgBox, projType, epsgCode, firstWhenUnknown);
    loading = false;
}

void TprojOptions::storeChoices() {
    r_base::settings().writestring("preferences", "projection", choiceName(projType, epsgCode));
}

void TprojOptions::resize() {
    TQVcontrol::resize();
    doResize();
}

void TprojOptions::doResize() {
    // saveBut is the last control the constructor makes, so once it exists the two lists do too.
    if (!saveBut)
        return;
    const int32_t w = std::max(0, width() - gp(8));
    projBox->setBounds(gp(4), gp(18), w, gp(20));
    // The 44 units below the projection list leave room for its own height and for the caption
    // that paint draws above the EPSG panel.
    epsgBox->setBounds(gp(4), gp(18 + 44), w, epsgBox->height());
    saveBut->setBoundsR(width() - gp(4), height() - gp(24));
    // A resize reads the settings again and overwrites projType and epsgCode. A choice lasts
    // because doClick stores it at once; a value assigned to these fields from outside would be
    // lost here. The call is virtual, so the two-system panel reloads both of its choices.
    loadChoices(false);
}

void TprojOptions::doClick(plat::TObject* sender) {
    if (loading)
        return;
    if (sender == saveBut) {
        std::string file;
        // A handler replaces the picker dialog altogether. Either way an empty name means
        // cancelled, and nothing is saved.
        if (onPickFile) {
            file = onPickFile(fileTypes());
        } else {
            Tpick picker;
            if (picker.Save(saveBut, "dra", fileTypes()))
                file = picker.getFname();
        }
        if (!file.empty())
            save(file);
        return;
    }
    if (sender == projBox) {
        projType = projBox->getselId();
        epsgBox->setVisible(projType == kEpsgChoice);
        // The caption over the EPSG panel is drawn by paint according to its visibility, so it
        // must be painted again.
        invalidate();
    } else if (sender == epsgBox) {
        epsgCode = epsgBox->fcode;
    } else {
        return;
    }
    // Virtual: in the two-system panel this writes the source and the target together.
    storeChoices();
}

TpickTypes TprojOptions::fileTypes() const {
    TpickTypes types;
    if (bm) {
        types.set(kBmp);
        types.set(kTiff);
        types.set(kJpeg);
    } else if (foption == 3) {
        types.set(kDrawing);
        types.set(kShape);
        types.set(kKml);
        types.set(kGpx);
    } else {
        types.set(kDrawing);
    }
    return types;
}

int64_t TprojOptions::convertObjects(TgobArray& copy) {
    TlatLong2& ll = r_LL::LL2();
    setSystem(ll, projType, epsgCode);
    // Option 2 goes to the grid, and other values go to latitude/longitude. resultName makes the
    // same distinction and has to change with this one, or the copy would be labelled with the
    // wrong system.
    return convertAll(copy, foption == 2 ? toGrid(ll) : toLatLong(ll));
}

std::string TprojOptions::resultName() const {
    return foption == 2 ? choiceName(projType, epsgCode) : choiceName(kLatLong, 0);
}

// The caller passes latLong already set to raw latitude/longitude. The pointers set here refer to
// it and to the shared object, so they own nothing and are valid only as long as latLong lives.
void TprojOptions::imageSystems(TlatLong2& latLong, TlatLong2*& source, TlatLong2*& target) {
    TlatLong2& ll = r_LL::LL2();
    setSystem(ll, projType, epsgCode);
    if (foption == 2) {
        source = &latLong;
        target = &ll;
    } else {
        source = &ll;
        target = &latLong;
    }
}

bool TprojOptions::save(const std::string& fileName) {
    const bool two = two_;
    if (two)
        r_wait2::waitCaption(word("general", "converting"), "");
    // Hides the wait window in its destructor, so each of the returns below takes it down.
    struct TwaitEnd {
        bool on;
        ~TwaitEnd() {
            if (on)
                r_wait2::waitHideWindow();
        }
    } waitEnd{two};
    bool written = false;
    if (bm) {
        // Declared before bits, which holds pointers to it, so that it is destroyed after bits.
        TlatLong2 latLong;
        latLong.setProj(kLatLong);
        TlatLong2* source = nullptr;
        TlatLong2* target = nullptr;
        imageSystems(latLong, source, target);
        TLLbits bits;
        bits.sLL = source;
        bits.tLL = target;
        // If the source is refused, written stays false and the message below covers this case as
        // well as a failed save.
        if (bits.setsource(*bm, sx1, sy1, smp)) {
            bits.convert();
            written = bits.saveToFile(fileName);
        }
        if (!written) {
            r_base::yo(word("general", "The image could not be converted") + ": " + fileName);
            return false;
        }
    } else {
        // The type comes from the file name, not from the types offered in the picker. Without os
        // it is 0, which is no vector type, and the save is refused.
        const int32_t type = os ? os->getFileType(fileName) : 0;
        if (!isVectorType(type)) {
            // Nothing could be written: say so and leave the utility open.
            r_base::yo(word("general", "Files of this type cannot be written here") + ": " +
                       fileName);
            return false;
        }
        if (!pg)
            return false;
        // The conversion changes points in place, so it runs on a copy; pg stays as it was whether
        // the save succeeds or not.
        TgobArray copy;
        copy.copy(*pg);
        copy.projectionDef = resultName();
        const int64_t failed = convertObjects(copy);
        if (failed > 0) {
            // A vertex that failed would keep the old system's numbers among the new ones.
            r_base::yo(std::to_string(failed) + " " +
                       word("general", "points could not be converted: nothing was "
                                       "written"));
            return false;
        }
        switch (type) {
        case kDrawing: {
            TwriteDra writer;
            written = writer.write(copy, fileName);
            break;
        }
        case kShape:
            // 4326 is the EPSG code of WGS 84 latitude and longitude, the system the copy is in
            // whenever fileTypes offers shape files.
            written = r_formats::SaveVectorFile(copy, 4326, fileName);
            break;
        case kKml: {
            TkmlWrite writer(fileName);
            // A degree of latitude is about 111 km, so the eighth decimal is worth about 1.1 mm.
            writer.decplace = kDegreeDecimals;
            writer.write(copy, -2, -7, -10);
            written = writer.save();
            break;
        }
        case kGpx: {
            TgpxWrite writer(fileName);
            writer.decplace = kDegreeDecimals;
            writer.write(copy, -2, -7, -10);
            written = writer.save();
            break;
        }
        default:
            break;
        }
        if (!written) {
            r_base::yo(word("general", "The file could not be written") + ": " + fileName);
            return false;
        }
    }
    r_edit::done();
    if (os && onClose)
        os->delay(100, onClose);
    return true;
}

void TprojOptions::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    // Captions sit 16 units above their list, which starts at 18, so this one is drawn 2 units
    // from the top.
    c.textOut(projBox->left(), projBox->top() - gp(16), word("general", "projection system"));
    if (epsgBox->visible())
        c.textOut(epsgBox->left(), epsgBox->top() - gp(16), word("general", "EPSG code"));
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

// ---- TprojOptions2

TprojOptions2::TprojOptions2(plat::ui::TComponent* aowner) : TprojOptions(aowner, true) {
    // The base constructor left the source list empty for this panel; it is filled here with the
    // two-system entries.
    fillList(*projBox, true);
    projBox2 = new TcomboBox(this);
    projBox2->setParent(this);
    fillList(*projBox2, true);
    projBox2->onChange = {this, &TprojOptions2::doClick2};
    epsgBox2 = new TepsgPanel(this, r_LL::LL2().getEpsg());
    epsgBox2->setParent(this);
    epsgBox2->setVisible(false);
    epsgBox2->onChange = {this, &TprojOptions2::doClick2};
    // Set before setBounds, because the layout places the target half relative to y0: its list
    // starts at 116 + 18 = 134 and its EPSG panel at 178.
    y0 = gp(116);
    setBounds(left(), top(), gp(450), gp(260));
}

// Handles the target controls only; the source controls still report to the base's doClick.
void TprojOptions2::doClick2(plat::TObject* sender) {
    if (loading)
        return;
    if (sender == projBox2) {
        projType2 = projBox2->getselId();
        epsgBox2->setVisible(projType2 == kEpsgChoice);
        invalidate();
    } else if (sender == epsgBox2) {
        epsgcode2 = epsgBox2->fcode;
    } else {
        return;
    }
    storeChoices();
}

void TprojOptions2::reenter() {
    loadChoices(true);
}

void TprojOptions2::loadChoices(bool firstWhenUnknown) {
    loading = true;
    if (isLatLong) {
        projType = kLatLong;
        // The source is fixed, so the "projection" setting is not read. The code 0 has no meaning
        // here, as the EPSG panel is hidden for this projection.
        epsgCode = 0;
        showChoice(*projBox, *epsgBox, projType, epsgCode, firstWhenUnknown);
        projBox->setEnabled(false);
    } else {
        // Undoes the lock when the same panel is used again for a source that can be chosen.
        projBox->setEnabled(true);
        readChoice("projection", *projBox, *epsgBox, projType, epsgCode, firstWhenUnknown);
    }
    readChoice("projection2", *projBox2, *epsgBox2, projType2, epsgcode2, firstWhenUnknown);
    loading = false;
}

void TprojOptions2::storeChoices() {
    TQVini& ini = r_base::settings();
    ini.writestring("preferences", "projection", choiceName(projType, epsgCode));
    ini.writestring("preferences", "projection2", choiceName(projType2, epsgcode2));
}

void TprojOptions2::doResize() {
    if (!projBox2)
        return;
    const int32_t w = std::max(0, width() - gp(8));
    projBox2->setBounds(gp(4), y0 + gp(18), w, gp(20));
    epsgBox2->setBounds(gp(4), y0 + gp(18 + 44), w, epsgBox2->height());
    // Comes last because the base also reloads the choices, through the overridden loadChoices,
    // after placing the source half.
    TprojOptions::doResize();
}

TpickTypes TprojOptions2::fileTypes() const {
    // Images and the one-system options follow the base's rules; the list below is for objects
    // under option 5.
    if (bm || foption != 5)
        return TprojOptions::fileTypes();
    TpickTypes types;
    types.set(kDrawing);
    // As in the base, the three other formats are offered only when the result is in latitude and
    // longitude.
    if (projType2 == kLatLong) {
        types.set(kShape);
        types.set(kKml);
        types.set(kGpx);
    }
    return types;
}

int64_t TprojOptions2::convertObjects(TgobArray& copy) {
    if (foption != 5)
        return TprojOptions::convertObjects(copy);
    TlatLong2& ll = r_LL::LL2();
    setSystem(ll, projType, epsgCode);
    // Source and target must be set up at the same time, so the target needs an object of its own
    // beside the shared one. It stays null for a latitude/longitude target, which needs no second
    // step.
    std::unique_ptr<TlatLong2> target;
    if (projType2 != kLatLong) {
        target = std::make_unique<TlatLong2>();
        setSystem(*target, projType2, epsgcode2);
    }
    const auto back = toLatLong(ll);
    // An empty function tests as false, which makes the step below skip the conversion to a grid.
    const auto there = target ? toGrid(*target) : std::function<bool(xyrec&)>();
    const bool fromLatLong = projType == kLatLong;
    return convertAll(copy, [&](xyrec& p) {
        // Conversion runs through latitude/longitude: from the British to the Irish grid, back
        // gives longitude and latitude and there turns them into Irish x and y. Working on q
        // leaves p untouched if the second step fails after the first succeeded. With
        // latitude/longitude on both sides neither step runs and the point stays the same.
        xyrec q = p;
        if (!fromLatLong && !back(q))
            return false;
        if (there && !there(q))
            return false;
        p = q;
        return true;
    });
}

std::string TprojOptions2::resultName() const {
    return foption == 5 ? choiceName(projType2, epsgcode2) : TprojOptions::resultName();
}

void TprojOptions2::imageSystems(TlatLong2& latLong, TlatLong2*& source, TlatLong2*& target) {
    // Called for option 5 as well, because it sets the shared object to the source system; the
    // pointers it chose are then replaced.
    TprojOptions::imageSystems(latLong, source, target);
    if (foption == 5) {
        source = &r_LL::LL2();
        // The caller's object is given the target system here, so under option 5 it no longer
        // stands for latitude/longitude unless that is the target.
        setSystem(latLong, projType2, epsgcode2);
        target = &latLong;
    }
}

void TprojOptions2::paint() {
    // Calls TQVcontrol's paint rather than that of TprojOptions, whose captions would be drawn in
    // the same places as the source captions below.
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const std::string g = "general";
    c.textOut(projBox->left(), projBox->top() - gp(16), word(g, "Source projection system"));
    if (epsgBox->visible())
        c.textOut(epsgBox->left(), epsgBox->top() - gp(16), word(g, "Source EPSG code"));
    c.pen().setColor(8421504);
    // A dotted line at y0 parts the source half from the target half; the pen is set back to solid
    // afterwards.
    c.pen().setStyle(plat::gfx::TPenStyle::psDot);
    c.moveTo(gp(8), y0);
    c.lineTo(width() - gp(8), y0);
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c.textOut(projBox2->left(), projBox2->top() - gp(16), word(g, "Target projection system"));
    if (epsgBox2->visible())
        c.textOut(epsgBox2->left(), epsgBox2->top() - gp(16), word(g, "Target EPSG code"));
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv
