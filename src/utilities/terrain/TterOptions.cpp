/*
 * Lays out one panel whose controls, height and labels follow a numeric job code, and holds the
 * values the jobs read from it. setOption picks the controls for a code, making some of them on
 * first use, and must come before setFile, which goes by that code to open an SRTM folder or to
 * list contour or table fields. Edits and boxes arrive in doClick, which checks a typed value
 * before storing it and calling onChange, while buttons go out through onSave. doResize places the
 * controls and paint writes the captions beside them, wherever they then stand.
 */
#include "utilities/terrain/TterOptions.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "coords/panels/TprojOptions.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/TreadDraIni.h"
#include "platform/gfx/Canvas.h"
#include "storage/EInOutError.h"
#include "storage/Tcolumns.h"
#include "storage/Tdbf.h"
#include "terrain/Tslope.h"
#include "terrain/Tsrtm.h"
#include "terrain/panels/TslopeOptions.h"
#include "utilities/pages/pages_p.h"
#include "utilities/terrain/TextentPanel.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace qv::r_utility {

namespace {

using pages::gp;
using pages::uword;

// The note beside a refused pixel width: dark red.
constexpr TColor kRefusedColour = 0x000080;

// The panel height of a code before the extent editor and the rendering options.
int32_t baseHeight(int32_t code) {
    // These heights are unscaled: setOption puts them through gp and then adds the rendering
    // options and the extent editor. Code 6 has no row of its own and gets 0, so its height is
    // that of the rendering options alone.
    switch (code) {
    case 2:
        return 60;
    case 3:
    case 5:
        return 28;
    case 4:
        return 104;
    case 7:
        return 200;
    case 8:
        return 90;
    case 22:
        return 120;
    default:
        return 0;
    }
}

// A number of a settings value, written with a point; `def` for what does not read or is not
// finite (an infinite extent would never end a tile loop).
double settingNumber(const std::string& text, double def) {
    double v = 0;
    if (!Tos::StrToDoubleUK(text, v) || !std::isfinite(v))
        return def;
    return v;
}

// Works byte by byte. The unsigned char parameter matters: std::tolower is undefined for negative
// values, which bytes above 127 are wherever char is signed.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Selects the entry equal to `name` whatever the letter case, else the first.
void selectNamed(TcomboBox& box, const std::string& name) {
    // The first match wins, so of two entries that differ only in letter case the upper one is
    // chosen.
    const int32_t n = box.count();
    for (int32_t i = 0; i < n; ++i)
        if (lower(box.items()[i]) == lower(name)) {
            box.setIndex(i);
            return;
        }
    box.setIndex(0);
}

} // namespace

// Makes the controls that need no particular code; the lists, the import button, the rendering
// options and the projection options wait for setOption.
TterOptions::TterOptions(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    setColor(dlgColour);
    extentPanel = new TextentPanel(this);
    extentPanel->setParent(this);
    extentPanel->setVisible(false);
    saveBut = new Tbutton(this);
    saveBut->setParent(this);
    saveBut->setCaption(word("general", "Save as"));
    saveBut->onClick = {this, &TterOptions::doClick};
    spaceEdit = new Tedit(this);
    spaceEdit->setParent(this);
    // The starting texts of the two edits repeat the initial values of spacing and pixelwidth.
    // They have to be changed together, because the fields take a new value only when doClick
    // handles an edit.
    spaceEdit->settext("50");
    spaceEdit->delay = 1000;
    spaceEdit->onChange = {this, &TterOptions::doClick};
    pixelEdit = new Tedit(this);
    pixelEdit->setParent(this);
    pixelEdit->settext("1000");
    pixelEdit->onChange = {this, &TterOptions::doClick};
    singleBox = new TcheckBox(this);
    singleBox->setParent(this);
    singleBox->setCaption(uword("Single contour only"));
    singleBox->onClick = {this, &TterOptions::doClick};
    zeroBox = new TcheckBox(this);
    zeroBox->setParent(this);
    zeroBox->setCaption(uword("Include sea-level contour"));
    zeroBox->onClick = {this, &TterOptions::doClick};
    // Comes last because a change of bounds may run resize and so doResize, which uses extentPanel
    // and saveBut without a null test.
    setBounds(left(), top(), gp(300), gp(300));
}

TterOptions::~TterOptions() = default;

void TterOptions::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

bool TterOptions::extentShown() const {
    // With isGB set the editor shows for every code except 6; without it only for 3 and 7. Code 2,
    // for example, gives true or false depending on isGB alone.
    return ((foption == 3 || isGB) && foption != 6) || foption == 7;
}

// Fits the panel to a code: hides what it does not use, makes what it lacks, adds up the height
// and lays everything out. isGB has to be set before the call, since extentShown reads it here and
// a later change shows nothing until the next call.
void TterOptions::setOption(int32_t value) {
    foption = value;
    extentPanel->setVisible(extentShown());
    // The projection options are thrown away on each call and made anew for code 7. The pointer is
    // cleared because doResize tests it.
    delete po;
    po = nullptr;
    spaceEdit->setVisible(value == 2 || value == 4 || value == 8);
    singleBox->setVisible(value == 4);
    zeroBox->setVisible(value == 4);
    pixelEdit->setVisible(value == 5);
    // The pictures of 5 and 6 are saved by the rendering options' own "Save as", which sits in
    // the same corner; a second button there would save nothing.
    saveBut->setVisible(value != 22 && value != 5 && value != 6);
    // These four may not exist yet, hence the null test. Code 8 loses xBox here too and gets it
    // back in the switch below.
    for (plat::ui::TControl* c :
         std::initializer_list<plat::ui::TControl*>{xBox, yBox, zBox, importBut})
        if (c)
            c->setVisible(value == 22);
    // Takes the member by reference so that the new list is stored in it. A list that already
    // exists is kept with its entries.
    auto makeBox = [this](TcomboBox*& box) {
        if (box)
            return;
        box = new TcomboBox(this);
        box->setParent(this);
    };
    switch (value) {
    case 5:
    case 6:
        // Made once and then only hidden, so the rendering settings are still there when the user
        // comes back from another code.
        if (!slopeOpt) {
            slopeOpt = new TslopeOptions(this);
            slopeOpt->setParent(this);
            slopeOpt->onSave = {this, &TterOptions::doSlopeSave};
            slopeOpt->onNeedUpdate = {this, &TterOptions::doSlopeUpdate};
        }
        break;
    case 7: {
        po = new TprojOptions(this);
        po->setParent(this);
        po->setsave(false);
        const TQVini& ini = r_base::settings();
        // Starts from the extent that srtmExtract stored last. Each coordinate falls back on its
        // own; with none stored the square runs from 100000, 100000 to 105000, 105000.
        extentPanel->setExtent(settingNumber(ini.readString("srtm", "x1", ""), 100000),
                               settingNumber(ini.readString("srtm", "y1", ""), 100000),
                               settingNumber(ini.readString("srtm", "x2", ""), 105000),
                               settingNumber(ini.readString("srtm", "y2", ""), 105000));
        break;
    }
    case 8:
        makeBox(xBox);
        xBox->setVisible(true);
        break;
    case 22:
        makeBox(xBox);
        makeBox(yBox);
        makeBox(zBox);
        if (!importBut) {
            importBut = new Tbutton(this);
            importBut->setParent(this);
            importBut->setCaption(uword("Import surface"));
            importBut->onClick = {this, &TterOptions::doClick};
        }
        for (plat::ui::TControl* c :
             std::initializer_list<plat::ui::TControl*>{xBox, yBox, zBox, importBut})
            c->setVisible(true);
        break;
    default:
        break;
    }
    if (slopeOpt)
        slopeOpt->setVisible(value == 5 || value == 6);
    // For code 5 with isGB set, this adds up to gp(28) for the pixel width row, the rendering
    // options and the extent editor.
    int32_t h = gp(baseHeight(value));
    if (slopeOpt && (value == 5 || value == 6))
        h += slopeOpt->height();
    if (extentPanel->visible())
        h += extentPanel->height();
    setBounds(left(), top(), width(), h);
    // Called directly so that the controls are placed even when the new bounds equal the old ones.
    doResize();
}

// Remembers the name for each code, but reads something only for 7, 8 and 22. For 7 a new reader
// replaces the previous one, which is freed with its state.
void TterOptions::setFile(const std::string& fileName) {
    fsource = fileName;
    switch (foption) {
    case 7:
        srtm = std::make_unique<Tsrtm>();
        srtm->setDirH(fileName);
        break;
    case 8:
        fillContourFields(fileName);
        break;
    case 22:
        fillTableFields(fileName);
        break;
    default:
        break;
    }
}

void TterOptions::fillContourFields(const std::string& fileName) {
    if (!xBox)
        return;
    xBox->clear();
    // Negative ids mark the two choices that are not columns. Column ids start at 0, so the two
    // kinds cannot collide.
    xBox->add(uword("default caption"), -10);
    xBox->add(uword("default ID"), -4);
    // A name shorter than four characters gives an empty extension and goes to the other reader,
    // which keeps substr from starting before the text.
    const std::string ext = lower(fileName.size() >= 4 ? fileName.substr(fileName.size() - 4) : "");
    if (ext == ".shp") {
        Tdbf table;
        table.readonly = true;
        // The attribute table lies beside the shape file: "hills.shp" loses its last three letters
        // and becomes "hills.dbf".
        table.setfname(fileName.substr(0, fileName.size() - 3) + "dbf");
        for (int32_t i = 0; i < table.getcols(); ++i)
            xBox->add(table.ColumnName(i), i);
    } else {
        TreadDraIni reader;
        reader.setname(fileName);
        // A file without columns leaves just the two default entries to choose from.
        if (reader.fcolumns)
            for (int32_t i = 0; i < reader.fcolumns->getcount(); ++i)
                xBox->add(reader.fcolumns->getName(i), i);
    }
    xBox->setIndex(0);
}

// Reads only the header line. The three lists are used without a null test, so setOption(22) must
// have made them. A file that does not open throws before the lists are cleared, and they keep
// their old entries.
void TterOptions::fillTableFields(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw EInOutError("The file could not be opened: " + fileName);
    std::string line;
    std::getline(in, line);
    // The stream is binary, so a line ending in CR LF keeps its CR. Left on, it would become part
    // of the last field name, and "Z" would not be found.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    for (TcomboBox* box : {xBox, yBox, zBox})
        box->clear();
    // Each field once, in order, however long the line.
    while (!line.empty()) {
        const std::string field = Tos::getnext(line);
        // Taken before the field is added, so it is the field's position in the header and the
        // same in all three lists: "X,Y,Z" gives 0, 1 and 2.
        int32_t id = xBox->count();
        for (TcomboBox* box : {xBox, yBox, zBox})
            box->add(field, id);
    }
    // If the header has none of these names, all three lists stand on the first field until the
    // user chooses.
    selectNamed(*xBox, "X");
    selectNamed(*yBox, "Y");
    selectNamed(*zBox, "Z");
}

double TterOptions::pictureAspect() const {
    if (extentPanel->visible()) {
        // An extent 2000 wide and 1000 high gives 0.5. One that is empty or turned round falls
        // through to `aspect`, and an unusable `aspect` to a square.
        const double w = extentPanel->x2() - extentPanel->x1();
        const double h = extentPanel->y2() - extentPanel->y1();
        if (w > 0 && h > 0)
            return h / w;
    }
    return aspect > 0 && std::isfinite(aspect) ? aspect : 1.0;
}

bool TterOptions::widthFits(int64_t width, std::string& why) const {
    // Reckoned in double so that a huge width cannot overflow before it is compared. A width of
    // 1000 at proportions 0.5 needs 1000 x 500 pixel records; the height counts as at least 1.
    // `why` is written only on refusal.
    const double w = static_cast<double>(width);
    const double h = std::max(1.0, std::nearbyint(pictureAspect() * w));
    if (w * h * static_cast<double>(sizeof(pixRec)) <= static_cast<double>(Tslope::modelLimit))
        return true;
    why = "A picture " + std::to_string(width) + " pixels wide needs more memory than the " +
          std::to_string(Tslope::modelLimit >> 20) + " MB the terrain renderer may take.";
    return false;
}

// One handler for all the controls, told apart by the sender. onSave receives importBut for an
// import and this panel for a save, which is how its receiver can tell them apart.
void TterOptions::doClick(plat::TObject* sender) {
    if (importBut && sender == importBut) {
        if (onSave)
            onSave(importBut);
    } else if (sender == saveBut) {
        if (onSave)
            onSave(this);
    } else if (sender == spaceEdit) {
        // Text that is not a number above zero is passed over: spacing keeps its last value and
        // onChange is not called.
        double v = 0;
        if (pages::typedNumber(spaceEdit->gettext(), v) && v > 0) {
            spacing = v;
            if (onChange)
                onChange(spaceEdit);
        }
    } else if (sender == pixelEdit) {
        // A width is stored only after both tests; a refused one leaves pixelwidth alone and sets
        // the note that paint shows in place of the label.
        int32_t v = 0;
        if (!Tos::StrToInt(pixelEdit->gettext(), v) || v <= 0) {
            refusePixelWidth("not a pixel width");
            return;
        }
        std::string why;
        if (!widthFits(v, why)) {
            refusePixelWidth("too wide");
            message(why);
            return;
        }
        refusePixelWidth({});
        // Stored before the handlers run, so that onChange already finds the new width.
        pixelwidth = v;
        if (slopeOpt && slopeOpt->updateBut)
            slopeOpt->updateBut->setEnabled(true);
        if (onChange)
            onChange(this);
    } else if (sender == singleBox || sender == zeroBox) {
        // The two boxes report as spaceEdit, so a receiver handles a contour flag just as it
        // handles a new spacing.
        if (onChange)
            onChange(spaceEdit);
    }
}

void TterOptions::refusePixelWidth(const std::string& why) {
    // Repaints only when the note changes, not on each keystroke of a width that stays refused.
    if (why == fpixelNote)
        return;
    fpixelNote = why;
    invalidate();
}

void TterOptions::doSlopeSave(plat::TObject* sender) {
    // Hands on the sender it was given, so onSave can also receive a control of the rendering
    // options.
    if (onSave)
        onSave(sender);
}

void TterOptions::doSlopeUpdate(plat::TObject* sender) {
    if (onPreview)
        onPreview(sender);
}

void TterOptions::saveGB() {
    // Whole metres, halves to the even neighbour.
    auto metres = [](double v) {
        // 100.5 becomes 100 and 101.5 becomes 102. A value that is not finite is written as 0,
        // because converting it to an integer is undefined.
        return std::to_string(static_cast<int64_t>(std::nearbyint(std::isfinite(v) ? v : 0)));
    };
    r_base::settings().writestring("preferences", "GB focus",
                                   metres(extentPanel->x1()) + "," + metres(extentPanel->y1()) +
                                       "," + metres(extentPanel->x2()) + "," +
                                       metres(extentPanel->y2()));
}

bool TterOptions::loadGB() {
    std::string text = r_base::settings().readString("preferences", "GB focus", "");
    if (text.empty())
        return false;
    // In the order saveGB writes: x1, y1, x2, y2. A part that does not read becomes 0, and the
    // result is still true.
    double v[4];
    for (double& d : v)
        d = settingNumber(Tos::getnext(text), 0);
    extentPanel->setExtent(v[0], v[1], v[2], v[3]);
    return true;
}

void TterOptions::resize() {
    TQVcontrol::resize();
    doResize();
}

void TterOptions::doResize() {
    const int32_t w = width();
    // The top of the code's own rows: 0, or the height of the extent editor when it lies above
    // them. Code 7 is left out because its editor goes below the projection options.
    int32_t y = 0;
    if (extentPanel->visible() && foption != 7) {
        extentPanel->setBounds(0, 0, w, extentPanel->height());
        y = extentPanel->height();
    }
    auto listAt = [&](TcomboBox* box, int32_t top) {
        if (box)
            box->setBounds(w / 2, top, w / 2 - gp(4), gp(20));
    };
    switch (foption) {
    case 2:
        spaceEdit->setBounds(w / 2, y + gp(4), gp(60), gp(20));
        break;
    case 4:
        spaceEdit->setBounds(w / 3, y + gp(4), gp(60), gp(20));
        singleBox->setBounds(w / 3, y + gp(28), w - w / 3, gp(16));
        zeroBox->setBounds(w / 3, y + gp(48), w - w / 3, gp(16));
        break;
    case 5:
        pixelEdit->setBounds(w / 2 + gp(10), y + gp(4), gp(60), gp(20));
        if (slopeOpt)
            slopeOpt->setBounds(0, y + gp(28), w, slopeOpt->height());
        break;
    case 6:
        if (slopeOpt)
            slopeOpt->setBounds(0, y, w, slopeOpt->height());
        break;
    case 7:
        if (po) {
            po->setBounds(0, 0, w, po->height());
            extentPanel->setBounds(0, po->height(), w, extentPanel->height());
        }
        break;
    case 8:
        spaceEdit->setBounds(w / 2, y + gp(4), gp(60), gp(20));
        listAt(xBox, y + gp(28));
        break;
    case 22:
        listAt(xBox, y + gp(4));
        listAt(yBox, y + gp(32));
        listAt(zBox, y + gp(60));
        break;
    default:
        break;
    }
    // Both buttons take the same corner. They do not meet, since setOption shows importBut only
    // for code 22 and hides saveBut for it.
    const int32_t buttonTop = height() - gp(24);
    saveBut->setBoundsR(w - gp(4), buttonTop);
    if (importBut)
        importBut->setBoundsR(w - gp(4), buttonTop);
}

void TterOptions::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    // Captions are drawn without a filled box behind them; the solid style is put back at the end.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    auto leftOf = [&](const plat::ui::TControl* ctl, const std::string& caption) {
        if (!ctl || !ctl->visible())
            return;
        // Right-aligned: the caption ends gp(4) before its control. Missing and hidden controls
        // were passed over, so the calls below need not look at the code.
        const std::string text = uword(caption);
        c.textOut(ctl->left() - c.textWidth(text) - gp(4), ctl->top() + gp(3), text);
    };
    leftOf(spaceEdit, foption == 4 ? "contour spacing" : "grid spacing");
    if (spaceEdit->visible())
        c.textOut(spaceEdit->left() + spaceEdit->width() + gp(2), spaceEdit->top() + gp(3),
                  uword("m"));
    if (pixelEdit->visible() && !fpixelNote.empty()) {
        // In the label's place: the width typed is not used, the picture keeps the last one.
        const TColor was = c.font().color();
        c.font().setColor(kRefusedColour);
        const std::string text =
            uword(fpixelNote) + ": " + std::to_string(pixelwidth) + " " + uword("kept");
        c.textOut(pixelEdit->left() - c.textWidth(text) - gp(4), pixelEdit->top() + gp(3), text);
        c.font().setColor(was);
    } else {
        leftOf(pixelEdit, "pixel width");
    }
    leftOf(xBox, foption == 8 ? "field containing height" : "X field");
    leftOf(yBox, "Y field");
    leftOf(zBox, "Z field");
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv::r_utility
