/*
 * Exports a set of map objects to a file in a chosen exchange format. setG supplies the objects
 * and fills the field lists, and setType picks the format, makes the controls it needs and resets
 * the choices. Picking a file name then runs the export from doClick through doExport to write.
 * Field, type and projection choices are copied into members as the controls change, and write
 * works mainly from those. The projection reaches beyond the panel: it is saved as a preference
 * and, for formats that convert coordinates, set in the shared converter.
 */
#include "utilities/pages/TexportPanel.h"

#include "utilities/pages/pages_p.h"

#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/TfileButton.h"
#include "controls/TsidePage.h"
#include "controls/TwaitWin.h"
#include "controls/r_edit.h"
#include "coords/TlatLong.h"
#include "coords/TlatLong2.h"
#include "coords/panels/TepsgPanel.h"
#include "coords/panels/r_LL.h"
#include "coords/r_coords.h"
#include "formats/Tgpx.h"
#include "formats/Tkml.h"
#include "formats/Tosm.h"
#include "formats/TwriteDXF.h"
#include "formats/TwriteGpkg.h"
#include "formats/TwriteSHP.h"
#include "formats/r_tab.h"
#include "foundation/TQVini.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "objects/TgobArray.h"
#include "objects/r_csv.h"
#include "platform/gfx/Canvas.h"
#include "storage/Tcolumns.h"

#include <cmath>
#include <exception>

namespace qv {

namespace {

using pages::gp;

constexpr TColor kBlue = 16711680;

// Writes an exchange writer's document; false with its reason when it could not.
template <class Writer> bool saved(Writer& writer, std::string& why) {
    if (writer.save())
        return true;
    why = writer.error;
    return false;
}

} // namespace

TexportPanel::TexportPanel(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = dlgColour;
    (void)r_LL::LL2();
    saveBut = new TsaveFileButton(this, {}, 0, "dra");
    saveBut->setParent(this);
    saveBut->setCaption(word("utility", "Save as"));
    saveBut->onResult = {this, &TexportPanel::doClick};
    // The three field lists are made here, hidden, so setG, setType and paint can use them without
    // a null check. The other lists are made by setType when a format first needs them.
    auto list = [this] {
        auto* c = new TcomboBox(this);
        c->setParent(this);
        c->setVisible(false);
        c->onChange = {this, &TexportPanel::doClick};
        return c;
    };
    featBox = list();
    descBox = list();
    zBox = list();
    setBounds(0, 0, gp(300), gp(60));
}

TexportPanel::~TexportPanel() {
    markDestroying();
}

void TexportPanel::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

// The panel leaves the old pop-out's notification list before joining the new one's, so that
// notification hears of the pop-out it currently points to.
void TexportPanel::setPopOut(TsidePopOut* popOut) {
    if (sidePopOut)
        sidePopOut->removeFreeNotification(this);
    sidePopOut = popOut;
    if (popOut)
        popOut->freeNotification(this);
}

// Clears the pointer when the pop-out is destroyed first; doExport would otherwise call onClose on
// a dead object.
void TexportPanel::notification(plat::ui::TComponent* component, plat::ui::TOperation operation) {
    TQVcontrol::notification(component, operation);
    if (operation == plat::ui::TOperation::opRemove && component == sidePopOut)
        sidePopOut = nullptr;
}

// Keeps the pointer without copying the objects, so they have to outlive their use here. In the
// lists, negative ids stand for built-in values, with -99 for none, while ids from 0 up are column
// positions: three columns get 0, 1 and 2. The stored choices featCol, descCol and zCol are not
// touched here; setType puts them back to -99.
void TexportPanel::setG(TgobArray* objects) {
    fg = objects;
    for (TcomboBox* c : {featBox, descBox, zBox}) {
        c->clear();
        c->add(word("general", "none"), -99);
        c->add(word("general", "caption"), -10);
        c->add(word("general", "id"), -4);
        // The z list leaves out the style number, object type, area and length entries.
        if (c != zBox) {
            c->add(word("general", "style number"), -2);
            c->add(word("general", "obtype"), -3);
            c->add(word("general", "area") + " m2", -5);
            c->add(word("general", "hectares"), -8);
            c->add(word("general", "line length"), -6);
        }
        c->add(word("general", "z"), -7);
        if (fg && fg->hasColumns()) {
            Tcolumns& cols = fg->columns();
            for (int32_t i = 0; i < cols.getcount(); ++i)
                c->add(cols.getName(i), i);
        }
        c->setIndex(0);
    }
}

// A CSV export needs a projection only when the settings hold a w3w key. This answer therefore
// decides both whether the projection controls appear and whether write passes the projection to
// the CSV writer.
bool TexportPanel::isW3w() const {
    if (fftype != kDbf && fftype != kCsv)
        return false;
    return !r_base::settings().readString("settings", "w3w key", "").empty();
}

bool TexportPanel::withProjection() const {
    switch (fftype) {
    case kShape:
    case kMif:
    case kKml:
    case kGpx:
    case kOsm:
    case kTab:
    case kGpkg:
        return true;
    default:
        return isW3w();
    }
}

// Call this after setG and after polycnt, linecnt and pointcnt are set, since the shape type list
// is built from those counts. Controls for a format are made on first use and kept, so switching
// back and forth does not create them again.
void TexportPanel::setType(int32_t target) {
    fftype = target;
    std::bitset<256> types;
    // bitset::set throws for a position past its end, so a code outside 1 to 255 leaves the set
    // empty instead.
    if (target > 0 && target < 256)
        types.set(static_cast<size_t>(target));
    saveBut->setF(types);
    saveBut->defaultext = target;
    projType = -1;
    int32_t h = 60;
    featCol = descCol = zCol = -99;
    for (TcomboBox* c : {featBox, descBox, zBox})
        c->setselid(-99);
    if (withProjection()) {
        if (!projBox) {
            projBox = new TcomboBox(this);
            projBox->setParent(this);
            projBox->add(word("general", "GB National Grid"), 0);
            projBox->add(word("general", "Irish Grid"), 66);
            projBox->add(word("general", "Irish Grid (Transverse Mercator)"), 67);
            projBox->add(word("general", "EPSG"), kEpsgEntry);
            projBox->add(word("general", "undefined XY"), kUndefinedXY);
            projBox->onChange = {this, &TexportPanel::doClick};
            projBox->setVisible(false);
            epsgBox = new TepsgPanel(this, r_LL::LL2().getEpsg());
            epsgBox->setParent(this);
            epsgBox->onChange = {this, &TexportPanel::doClick};
        }
        // The result of projCode is ignored, so these starting values, National Grid and 27700,
        // stand wherever it sets nothing.
        int32_t proj = 0, epsg = 27700;
        (void)projCode(
            r_base::settings().readString("preferences", "projection", "UK National Grid"), proj,
            epsg);
        projType = proj;
        epsgcode = epsg;
        epsgBox->setCode(epsgcode);
        projBox->setselid(projType);
        // The height grows with the rows doResize places. KML and GPX come to 140 + 96 = 236,
        // while a shape export with two object types comes to 140 + 28 + 40 = 208. Keep these sums
        // in step with doResize.
        h = 140 + (target == kKml || target == kGpx ? 96 : 0);
    }
    if (target == kShape) {
        if (!lowerBox) {
            lowerBox = new TcheckBox(this);
            lowerBox->setParent(this);
            lowerBox->setCaption(word("data", "Allow lower-case field names"));
            lowerBox->setchecked(true);
            lowerBox->setColour(dlgColour);
        }
        h += 28;
        if (!typeBox) {
            typeBox = new TcomboBox(this);
            typeBox->setParent(this);
            typeBox->onChange = {this, &TexportPanel::doClick};
        }
        typeBox->clear();
        if (polycnt > 0)
            typeBox->add(word("general", "polygon"), 6);
        if (linecnt > 0)
            typeBox->add(word("general", "line"), 2);
        if (pointcnt > 0)
            typeBox->add(word("general", "point"), 1);
        // The first entry becomes the default, so polygons come before lines and lines before
        // points. With one entry the list stays hidden but obType is still set from it; with none
        // obType is 0.
        typeBox->setIndex(0);
        obType = typeBox->count() > 0 ? typeBox->getID(0) : 0;
        if (typeBox->count() >= 2)
            h += 40;
    }
    if (target == kDxf)
        h += 30;
    setHeight(gp(h));
    // Called directly as well, because the set of visible controls depends on the format and can
    // change while the height stays the same.
    doResize();
}

void TexportPanel::resize() {
    TQVcontrol::resize();
    doResize();
}

void TexportPanel::doResize() {
    // A resize can arrive before the constructor has made the button.
    if (!saveBut)
        return;
    const int32_t m = gp(4);
    const int32_t full = width() - 2 * m;
    saveBut->setBounds(m, gp(4), gp(120), gp(20));
    int32_t y = gp(4) + gp(60);
    // Hides the optional controls first, so those of the previous format do not linger; the code
    // below shows what the current one needs. Some may not have been made yet, hence the null
    // check.
    for (plat::ui::TControl* c :
         {static_cast<plat::ui::TControl*>(featBox), static_cast<plat::ui::TControl*>(descBox),
          static_cast<plat::ui::TControl*>(zBox), static_cast<plat::ui::TControl*>(projBox),
          static_cast<plat::ui::TControl*>(epsgBox), static_cast<plat::ui::TControl*>(lowerBox),
          static_cast<plat::ui::TControl*>(typeBox)})
        if (c)
            c->setVisible(false);
    if (withProjection() && projBox) {
        projBox->setBounds(m, y, full, gp(20));
        projBox->setVisible(true);
        y += gp(40);
        epsgBox->setBounds(m, y, full, gp(20));
        epsgBox->setVisible(projType == kEpsgEntry);
        // The space is kept even while the EPSG box is hidden. doClick merely toggles its
        // visibility without a new layout, and the rows below stay in place.
        y += gp(40);
    }
    if (fftype == kShape && lowerBox) {
        lowerBox->setBounds(m, y, lowerBox->width(), gp(16));
        lowerBox->setVisible(true);
        y += gp(24);
        typeBox->setBounds(gp(200), y, std::max(gp(40), width() - m - gp(200)), gp(20));
        typeBox->setVisible(typeBox->count() >= 2);
    }
    // Places one field list and moves y down for the next. The 120 units on the left leave room
    // for the caption that paint draws there, and the width never falls below 40 units.
    auto row = [&](TcomboBox* c) {
        c->setBounds(gp(120), y, std::max(gp(40), width() - m - gp(120)), gp(20));
        c->setVisible(true);
        y += gp(24);
    };
    if (fftype == kDxf)
        row(featBox);
    if (fftype == kKml || fftype == kGpx) {
        row(featBox);
        row(descBox);
    }
    if (fftype == kGpx)
        row(zBox);
}

// Single handler for the controls, told apart by sender. Picking a file name starts the export at
// once; the other controls store a choice for later. Exceptions end here, logged and shown, so
// they do not reach the control that raised the event.
void TexportPanel::doClick(plat::TObject* sender) {
    try {
        if (sender == saveBut) {
            fname = saveBut->fname;
            invalidate();
            (void)doExport();
        } else if (sender == typeBox) {
            obType = typeBox->getselId();
        } else if (sender && sender == projBox) {
            projType = projBox->getselId();
            epsgBox->setVisible(projType == kEpsgEntry);
            invalidate();
            updateProj();
        } else if (sender && sender == epsgBox) {
            epsgcode = epsgBox->epsgCode();
            updateProj();
        } else if (sender == featBox) {
            featCol = featBox->getselId();
        } else if (sender == descBox) {
            descCol = descBox->getselId();
        } else if (sender == zBox) {
            zCol = zBox->getselId();
        }
    } catch (const std::exception& e) {
        log(std::string("export failed: ") + e.what());
        message(e.what());
    }
}

// setType reads this preference back, so a projection picked for one export is the starting choice
// for the next.
void TexportPanel::updateProj() {
    r_base::settings().writestring("preferences", "projection", projString(projType, epsgcode));
}

// Gives 27700 for entry 0, 29902 for 66 and 2157 for 67. Undefined XY, and the -1 that setType
// leaves for formats without a projection, both give -1. Callers test for a code above zero.
int32_t TexportPanel::sourceEpsg() const {
    switch (projType) {
    case 0:
        return 27700;
    case 66:
        return 29902;
    case 67:
        return 2157;
    case kEpsgEntry:
        return epsgBox ? epsgBox->epsgCode() : epsgcode;
    default:
        return -1;
    }
}

bool TexportPanel::write(std::string& why) {
    const int32_t code = sourceEpsg();
    // These formats have their coordinates converted, so they need a known source system.
    // GeoPackage needs just the code, a shapefile can do without one, and DXF does not use it.
    const bool converts =
        fftype == kMif || fftype == kTab || fftype == kKml || fftype == kGpx || fftype == kOsm;
    // Refused before a writer is made, so an existing file of that name is left as it was.
    if ((converts || fftype == kGpkg) && code <= 0) {
        why = word("utility", "the source projection is undefined: nothing was written");
        return false;
    }
    if (converts) {
        // The writers convert from the shared converter: it takes the panel's source system.
        TlatLong2& ll = r_LL::LL2();
        // This has to happen before the switch, since the MapInfo, KML, GPX and OSM branches take
        // their conversion from this converter. It is shared, and it keeps the chosen system after
        // the export.
        if (projType == kEpsgEntry)
            ll.setEpsg(code);
        else
            ll.setProj(projType);
        if (!ll.usable()) {
            why = word("utility", "this projection cannot be converted") + ": EPSG " +
                  std::to_string(code);
            return false;
        }
    }
    switch (fftype) {
    case kShape: {
        TwriteSHP writer;
        writer.allowLowerCase = lowerBox && lowerBox->checked();
        // An undefined projection is passed as 0 rather than -1, and the export still goes ahead.
        writer.epsgCode = code > 0 ? code : 0;
        // A shapefile holds a single kind of geometry, so the type chosen in the panel goes along
        // with the objects.
        if (!writer.Write(*fg, obType, fname)) {
            why = writer.ferr;
            return false;
        }
        return true;
    }
    case kDxf: {
        TwriteDXF writer;
        writer.featurecol = featCol;
        if (!writer.write(*fg, fname)) {
            why = writer.ferr;
            return false;
        }
        return true;
    }
    case kMif:
    case kTab: {
        TwriteMapInfo writer;
        if (!writer.write(*fg, fname, r_LL::LL2().latLong().getMIF())) {
            why = writer.ferr;
            return false;
        }
        return true;
    }
    case kCsv: {
        Tcsv writer;
        // Without the key no projection was asked for and projType is still -1, so the writer
        // keeps its own defaults.
        if (isW3w()) {
            writer.projType = projType;
            writer.epsgcode = code;
        }
        // A failure here leaves `why` empty, and doExport then shows its message without a reason
        // in brackets.
        return writer.write(*fg, fname);
    }
    case kKml: {
        TkmlWrite writer(fname);
        writer.LL = &r_LL::LL2();
        // The z column comes before the description column. For KML the z list is never shown, so
        // zCol is still the -99 set by setType.
        writer.write(*fg, featCol, zCol, descCol);
        return saved(writer, why);
    }
    case kGpx: {
        TgpxWrite writer(fname);
        writer.LL = &r_LL::LL2();
        writer.write(*fg, featCol, zCol, descCol);
        return saved(writer, why);
    }
    case kOsm: {
        TosmWrite writer(fname);
        writer.LL = &r_LL::LL2();
        writer.write(*fg);
        return saved(writer, why);
    }
    case kGpkg: {
        TwriteGpkg writer;
        writer.epsgCode = code;
        if (!writer.write(fg, sourcePrefix, fname)) {
            why = writer.error;
            return false;
        }
        return true;
    }
    default:
        why = word("utility", "this file type cannot be exported");
        return false;
    }
}

// Runs write with the wait window up and reports the outcome. Without objects or a file name it
// answers false and shows nothing.
bool TexportPanel::doExport() {
    if (!fg || fname.empty())
        return false;
    std::string why;
    bool ok = false;
    r_wait2::waitCaption(word("general", "exporting") + "...", "");
    // The exception is turned into a reason here rather than left to doClick, so that the wait
    // window is hidden on failure too.
    try {
        ok = write(why);
    } catch (const std::exception& e) {
        why = e.what();
    }
    r_wait2::waitHideWindow();
    if (!ok) {
        log("export failed: " + why);
        message(word("general", "The file could not be written") + ": " + fname +
                (why.empty() ? "" : " (" + why + ")"));
        return false;
    }
    // Reached only after a successful write. A failed one does not call onClose, so the user can
    // pick another name or projection.
    if (sidePopOut && sidePopOut->onClose)
        sidePopOut->onClose(this);
    if (onDone)
        onDone();
    else
        r_edit::done();
    return true;
}

// The captions are drawn on the panel itself, next to whichever controls are visible. A change
// that shows or hides a control therefore needs a repaint as well, which is why doClick calls
// invalidate after switching the EPSG box.
void TexportPanel::paint() {
    TQVcontrol::paint();
    if (!fontman)
        return;
    plat::gfx::Canvas& c = canvas();
    // Lets text be drawn without filling the area behind it; the solid style is put back at the
    // end.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    if (!fname.empty()) {
        const int32_t w = width() - gp(8);
        const TRect box{saveBut->left(), saveBut->top(), saveBut->left() + w,
                        saveBut->top() + saveBut->height()};
        c.font().setColor(kBlue);
        fontman->CaptionB(c, box, Tos::shortenedFilename(c, w, fname));
        c.font().setColor(0);
    }
    auto uw = [](const char* t) { return word("utility", t); };
    // This list, projBox and epsgBox are null until setType first needs them, unlike the three
    // field lists made in the constructor.
    if (typeBox && typeBox->visible())
        fontman->CaptionL(c, typeBox, uw("object type to export"));
    if (projBox && projBox->visible())
        fontman->CaptionT(c, projBox, uw("source projection type"));
    if (epsgBox && epsgBox->visible())
        fontman->CaptionT(c, epsgBox, uw("EPSG code"));
    if (featBox->visible())
        fontman->CaptionL(c, featBox, uw(fftype == kDxf ? "layer name field" : "feature field"));
    if (descBox->visible())
        fontman->CaptionL(c, descBox, uw("description field"));
    if (zBox->visible())
        fontman->CaptionL(c, zBox, uw("z field"));
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv
