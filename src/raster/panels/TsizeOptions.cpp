/*
 * Runs the resize panel from one handler, doClick, which reacts according to the control that sent
 * the event. setSource decides the mode: one name shows the save button and leads to runOne,
 * several names show the directory and OK buttons and lead to runSet. Both runs pass each image
 * through resizeOne, which borrows or loads it through the image manager, scales it by `f` and
 * writes it. `f` is shared by all of this and changes only when readFactor accepts the typed
 * number, so setSource must come before a run. Success ends in finished(); a failure shows its
 * reasons and leaves the panel open.
 */
#include "raster/panels/TsizeOptions.h"

#include "bitmap/Tbm24.h"
#include "bitmap/Twic.h"
#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TfileButton.h"
#include "controls/TlistBox.h"
#include "controls/TpickButtons.h"
#include "controls/TwaitCursor.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"
#include "raster/draw/TimageMan.h"
#include "raster/panels/rasterPanels_p.h"
#include "raster/r_BitBase.h"

#include <bitset>
#include <memory>

namespace qv {

namespace {

using rasterPanels::gp;

// These codes serve both as file types and as item IDs of the format list, so a selected ID needs
// no translation.
constexpr int32_t kTiff = 4, kJpeg = 5, kBmp = 3;
// The image manager's resize takes factors up to this.
constexpr double kLargestFactor = 5;

// The name without its extension (what precedes the last point of the file name).
std::string stem(const std::string& name) {
    // A point before the last slash belongs to a folder: "/a.b/c" comes back whole, while
    // "/a/b.tif" gives "/a/b".
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return name;
    return name.substr(0, dot);
}

} // namespace

// The factor text is set before its handler is hooked up, because doClick leads to readFactor,
// which uses buttons that do not exist yet at that moment.
TsizeOptions::TsizeOptions(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    setColor(dlgColour);
    multedit = new Tedit(this);
    multedit->setParent(this);
    multedit->settext(os->DoubleToStr(4, 1.0));
    multedit->onChange = {this, &TsizeOptions::doClick};
    formatBox = new TlistBox(this);
    formatBox->setParent(this);
    for (const int32_t type : {kTiff, kJpeg, kBmp})
        formatBox->add(os->fileDescription(type), type);
    formatBox->setItemID(kTiff);
    formatBox->onClick = {this, &TsizeOptions::doClick};
    cancelBut = new Tbutton(this);
    cancelBut->setParent(this);
    cancelBut->setCaption(word("general", "Cancel"));
    cancelBut->onClick = {this, &TsizeOptions::doClick};
    okBut = new Tbutton(this);
    okBut->setParent(this);
    okBut->setCaption(word("general", "OK"));
    okBut->setEnabled(false);
    okBut->onClick = {this, &TsizeOptions::doClick};
    dirBut = new r_pick::TopenDirButton(this, kTiff, "raster");
    dirBut->setParent(this);
    dirBut->setCaption(word("general", "Choose target directory"));
    dirBut->onResult = {this, &TsizeOptions::doClick};
    std::bitset<256> types;
    types.set(kBmp);
    types.set(kTiff);
    types.set(kJpeg);
    saveBut = new r_pick::TsaveFileButton(this, types, kTiff, "raster");
    saveBut->setParent(this);
    saveBut->setCaption(word("general", "Save as"));
    saveBut->setEnabled(false);
    saveBut->onResult = {this, &TsizeOptions::doClick};
    // The bounds come last because resize() places the child controls and needs them to exist.
    setBounds(left(), top(), gp(240), gp(200));
}

TsizeOptions::~TsizeOptions() = default;

// Any ID other than JPEG or BMP, including that of an empty selection, counts as TIFF, so callers
// get one of the three types the panel can write.
int32_t TsizeOptions::format() const {
    const int32_t id = formatBox->getItemId();
    return id == kJpeg || id == kBmp ? id : kTiff;
}

void TsizeOptions::setSource(const std::string& folder, const std::vector<std::string>& names) {
    files = names;
    targetdir = folder;
    sourcedir = folder;
    // runOne reads the full source path from `fname`; a set leaves it empty and works from `files`
    // and `sourcedir`.
    fname = names.size() == 1 ? folder + names[0] : std::string();
    saveBut->setVisible(names.size() == 1);
    dirBut->setVisible(names.size() > 1);
    okBut->setVisible(names.size() > 1);
    // Must follow the visibility changes, since readFactor takes its limits from whether the save
    // button is visible.
    readFactor();
    invalidate();
}

// Both limits are exclusive. A single image may be given 0.5 or 2, but a set may only shrink, so
// the initial factor 1 leaves OK disabled. A rejected entry disables the button and keeps the
// previous `f`.
void TsizeOptions::readFactor() {
    double v = 0;
    const bool number = rasterPanels::readNumber(multedit->gettext(), v);
    if (saveBut->visible()) {
        const bool ok = number && v > 0.01 && v < 10;
        saveBut->setEnabled(ok);
        if (ok)
            f = v;
    } else {
        const bool ok = number && v > 0.01 && v < 1;
        okBut->setEnabled(ok);
        if (ok)
            f = v;
    }
}

// Cancel and successful runs end here. The notification goes through os->delay rather than being
// called from within the button's own handler.
void TsizeOptions::finished() {
    os->delay(10, onFinish, this);
}

void TsizeOptions::doClick(plat::TObject* sender) {
    if (sender == multedit) {
        readFactor();
    } else if (sender == formatBox) {
        dirBut->defaultext = format();
    } else if (sender == saveBut) {
        if (!saveBut->fname.empty())
            runOne(saveBut->fname);
    } else if (sender == dirBut) {
        if (!dirBut->fname.empty()) {
            targetdir = dirBut->fname;
            // targetFor joins folder and name by plain concatenation, so the folder must end in a
            // slash.
            if (targetdir.back() != '/')
                targetdir += '/';
        }
        invalidate();
    } else if (sender == cancelBut) {
        finished();
    } else if (sender == okBut) {
        runSet();
    }
}

std::string TsizeOptions::targetFor(const std::string& file) const {
    const std::string ext = Tos::getEXT(format());
    const std::string target = targetdir + rasterPanels::withExtension(file, ext);
    // With source and target folder "/a/", "x.tif" saved under the extension "tif" would replace
    // its own source, so the result is "/a/x(1).tif".
    if (target == sourcedir + file)
        return targetdir + stem(file) + "(1)." + ext;
    return target;
}

bool TsizeOptions::resizeOne(const std::string& source, const std::string& target,
                             std::string& why) {
    if (!rasterPanels::accepted(source, false)) {
        why = "not supported";
        return false;
    }
    TimageMan& man = theImageMan();
    int32_t index = man.find(source);
    // Remembers whether this call loaded the image, so that only such an image is dropped again
    // below and one already in use stays with the manager.
    const bool added = index < 0;
    if (added)
        index = man.add(source);
    TimageOb* ob = man.getItem(index);
    if (!ob) {
        why = "not read";
        return false;
    }
    std::unique_ptr<Tbm24> bm;
    // `ok` carries through the steps below: after a failure the later ones are skipped, so `why`
    // keeps the first reason.
    bool ok = man.resize(bm, f, *ob) && bm;
    if (!ok)
        why = "not resized";
    if (ok && !r_wic::BMsave(*bm, target)) {
        ok = false;
        why = "not written";
    }
    // Only a calibrated source gives its result a place.
    if (ok && ob->calibrated && ob->placeable() &&
        !r_BitBase::MakeWorldFile(target, bm->width(), bm->height(), ob->x1, ob->y1, ob->mp / f)) {
        ok = false;
        why = "world file not written";
    }
    if (added)
        man.Delete(ob);
    return ok;
}

void TsizeOptions::runOne(const std::string& chosen) {
    // The edit accepts factors below 10, so 7 enables the save button and is turned down here with
    // a message.
    if (f > kLargestFactor) {
        r_base::yo(word("utility", "An image can be enlarged at most 5 times"));
        return;
    }
    std::string target = chosen;
    // Choosing the source itself as target writes beside it under a "(1)" name instead.
    if (target == fname)
        target = stem(fname) + "(1)." + Tos::getEXT(format());
    std::string why;
    bool ok = false;
    {
        // The inner block ends the wait cursor before any message or badge appears.
        TwaitCursor busy;
        ok = resizeOne(fname, target, why);
    }
    if (!ok) {
        r_base::yo(word("utility", "The image was not written") + ": " + target + " (" + why + ")");
        return;
    }
    rasterPanels::showDone(onDone);
    finished();
}

void TsizeOptions::runSet() {
    std::string failed;
    {
        TwaitCursor busy;
        // A failed image does not stop the set; its name and reason are collected and the
        // remaining files are still written.
        for (const std::string& file : files) {
            std::string why;
            if (!resizeOne(sourcedir + file, targetFor(file), why))
                failed += "\n" + file + " (" + why + ")";
        }
    }
    if (!failed.empty()) {
        r_base::yo(word("utility", "These images were not written:") + failed);
        return;
    }
    rasterPanels::showDone(onDone);
    finished();
}

void TsizeOptions::resize() {
    TQVcontrol::resize();
    const int32_t w = width();
    multedit->setBounds(w - gp(84), gp(6), gp(80), gp(20));
    formatBox->setBounds(gp(4), gp(50), w - gp(8), gp(60));
    dirBut->setBounds(gp(4), gp(116), w - gp(8), gp(20));
    // Shares its rectangle with the directory button, which works because setSource shows at most
    // one of the two.
    saveBut->setBounds(gp(4), gp(116), w - gp(8), gp(20));
    const int32_t bottom = height() - gp(26);
    int32_t right = w - gp(4);
    // Laid out from the right: without a visible OK button, Cancel takes the corner.
    if (okBut->visible())
        right = okBut->setBoundsR(right, bottom) - gp(4);
    cancelBut->setBoundsR(right, bottom);
}

void TsizeOptions::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    // A clear brush keeps the labels from painting a background box; the solid style is put back
    // at the end.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.textOut(gp(4), multedit->top() + gp(3), word("utility", "multiply dimensions by"));
    c.textOut(gp(4), formatBox->top() - gp(16), word("utility", "target file format"));
    if (dirBut->visible()) {
        c.font().setColor(0xFF0000);
        c.textOut(gp(4), dirBut->top() + dirBut->height() + gp(4), targetdir);
        c.font().setColor(0);
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv
