/*
 * Carries style properties between their source and the controls of an editor page. TstyleSource
 * hides whether a code is read from an entry, the first of several entries or a map object, and
 * picks the matching write. The page's binders set the source first and then call showBinding,
 * where a derived page shows it. The load helpers ask isVarious before they read, so a mixed
 * property never appears as the first entry's value. Captions are kept in a list beside the
 * controls and painted after the background.
 */
#include "editors/TstylePropertyPage.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/TcomboBox.h"
#include "controls/TsliderLite.h"
#include "editors/r_styleEdit2_p.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/DragDrop.h"
#include "styles/TmicroArray.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"

#include <cmath>
#include <limits>

namespace qv {

using r_styleEdit2::gp;

std::string styleWord(const std::string& group, const std::string& term) {
    return word(group, term);
}

TstylePropertyPage::TstylePropertyPage(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = dlgColour;
    // A press on the page itself starts a drag at once; only a host that accepts it does more.
    dragMode = plat::ui::TDragMode::dmAutomatic;
}

TstylePropertyPage::~TstylePropertyPage() = default;

// With several entries bound, mli is the first of them, so reading needs no case for the array. An
// object is read only when a style object is set as well.
int32_t TstyleSource::getValue(int32_t code) const {
    if (mli)
        return mli->getvalue(code);
    if (gob && ms)
        return ms->getvalue(*gob, code);
    return 0;
}

void TstyleSource::setValue(int32_t code, int32_t value) {
    // The array has to be tested first: mli is also set while several entries are bound, and
    // testing it first would write to one entry only.
    if (microArray)
        microArray->setValue(code, value);
    else if (mli)
        mli->setvalue(code, value);
    else if (gob && ms)
        ms->setvalue(*gob, code, value);
}

bool TstyleSource::isVarious(int32_t code) const {
    return microArray && ms && ms->isVarious(*microArray, code);
}

namespace {

bool fitsHundredths(double value, int32_t& out) {
    // nearbyint follows the current rounding mode, by default halves to even: 0.125 becomes 12.5
    // and then 12. The range is checked while the number is still a double, because casting one
    // that does not fit is undefined. NaN passes both comparisons, so isfinite is needed. The
    // largest value that fits is 21474836.47, and `out` is untouched on refusal.
    const double h = std::nearbyint(value * 100.0);
    if (!std::isfinite(h) || h > std::numeric_limits<int32_t>::max() ||
        h < std::numeric_limits<int32_t>::min())
        return false;
    out = static_cast<int32_t>(h);
    return true;
}

} // namespace

bool TstyleSource::setHundredths(int32_t code, double value) {
    int32_t h = 0;
    if (!fitsHundredths(value, h))
        return false;
    setValue(code, h);
    return true;
}

// `value` is written only on success. Without the os object the text is read by the fixed
// StrToDoubleUK rule.
bool TstyleSource::hundredthsOfText(const std::string& text, int32_t& value) {
    double v = 0;
    const bool read = os ? os->StrToDouble(text, v) : Tos::StrToDoubleUK(text, v);
    return read && fitsHundredths(v, value);
}

// With several entries the first one decides. Without a source the value reads 0, so the answer is
// false.
bool TstyleSource::onGround() const {
    return getValue(20004) == 1;
}

// A null entry unbinds everything and sets the type to 0. The style object ms is left as it is by
// all the binders.
void TstyleSource::bindEntry(TmicroLibraryItem* entry) {
    mli = entry;
    microArray = nullptr;
    gob = nullptr;
    obType = entry ? entry->obtype : 0;
}

bool TstyleSource::bindArray(TmicroArray* entries) {
    // Leaves before anything is changed, so a refused array keeps the earlier source bound.
    if (!entries || entries->getcount() == 0)
        return false;
    microArray = entries;
    mli = entries->getItem(0);
    gob = nullptr;
    obType = mli ? mli->obtype : 0;
    return true;
}

void TstyleSource::bindObject(Tgob* object) {
    gob = object;
    mli = nullptr;
    microArray = nullptr;
    obType = object ? object->fobtype : 0;
}

void TstylePropertyPage::setmli(TmicroLibraryItem* entry) {
    bindEntry(entry);
    showBinding(true);
}

void TstylePropertyPage::setMicroArray(TmicroArray* entries) {
    // On refusal the page is not shown anew; emptyArray lets a derived page react, and does
    // nothing by default.
    if (!bindArray(entries)) {
        emptyArray(entries);
        return;
    }
    showBinding(false);
}

void TstylePropertyPage::setgob(Tgob* object) {
    bindObject(object);
    showBinding(false);
}

TsliderLite* TstylePropertyPage::makeSlider(plat::TNotifyEvent handler, double min, double max,
                                            int32_t decimals, double step, const std::string& units,
                                            bool logarithmic, const std::string& caption,
                                            Side side) {
    auto* s = new TsliderLite(this);
    s->setParent(this);
    s->backColour = colour;
    setRange(*s, min, max, decimals, step, units, logarithmic, false);
    // Attached after setRange, whose setPos would otherwise be able to reach the page as a change
    // made by the user.
    s->onChange = handler;
    if (!caption.empty())
        addCaption(s, caption, side);
    return s;
}

TcomboBox* TstylePropertyPage::makeCombo(plat::TNotifyEvent handler, int32_t dropDown) {
    auto* c = new TcomboBox(this);
    c->setParent(this);
    c->dropDownCount = dropDown;
    c->onClick = handler;
    return c;
}

TcheckBox* TstylePropertyPage::makeBox(plat::TNotifyEvent handler, const std::string& caption) {
    auto* b = new TcheckBox(this);
    b->setParent(this);
    b->setColour(colour);
    b->setCaption(caption);
    b->onClick = handler;
    return b;
}

TcolourButton* TstylePropertyPage::makeColourButton(plat::TNotifyEvent handler,
                                                    const std::string& caption) {
    auto* b = new TcolourButton(this);
    b->setParent(this);
    b->fcaption = caption;
    b->setCaption(caption);
    b->onSelect = handler;
    return b;
}

void TstylePropertyPage::addCaption(plat::ui::TControl* control, const std::string& text,
                                    Side side) {
    // The list keeps plain pointers that paintCaptions follows, so a control may not be deleted
    // while its caption is still listed.
    captions.push_back({control, text, side});
}

void TstylePropertyPage::setCaptionText(plat::ui::TControl* control, Side side,
                                        const std::string& text) {
    // A control can have captions on several sides, so the side is part of the match. No repaint
    // is requested here.
    for (Caption& c : captions)
        if (c.control == control && c.side == side)
            c.text = text;
}

void TstylePropertyPage::paintCaptions() {
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    for (const Caption& k : captions) {
        if (!k.control || !k.control->visible() || k.control->width() <= 0 || k.text.empty())
            continue;
        c.font().setColor(k.control->enabled() ? 0 : 0x808080);
        const TRect r = k.control->boundsRect();
        const int32_t th = c.textHeight(k.text);
        switch (k.side) {
        case Side::above:
            // Side captions are centred on the control's height: a control at top 100 and 20 high
            // with text 14 high gets its text at 100 + 3 = 103.
            c.textOut(r.left, r.top - th - gp(2), k.text);
            break;
        case Side::left:
            c.textOut(r.left - c.textWidth(k.text) - gp(4), r.top + (r.height() - th) / 2, k.text);
            break;
        case Side::right:
            c.textOut(r.right + gp(4), r.top + (r.height() - th) / 2, k.text);
            break;
        }
    }
}

void TstylePropertyPage::paintSeparator(int32_t y) {
    plat::gfx::Canvas& c = canvas();
    c.pen().setStyle(plat::gfx::TPenStyle::psDot);
    c.pen().setColor(0x808080);
    c.pen().setWidth(1);
    c.moveTo(0, y);
    c.lineTo(clientWidth(), y);
    // The pen goes back to solid, or whatever is drawn next on the same canvas would be dotted.
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
}

void TstylePropertyPage::paintPreview() {
    if (!oneEntry() || !ms || previewBox.width() <= 0 || previewBox.height() <= 0)
        return;
    plat::gfx::Canvas& c = canvas();
    if (bm)
        bm->drawTo(c, previewBox.left, previewBox.top);
    TRect box = previewBox;
    box.inflate(-8, -8);
    // The flag sits on the style object, which is shared with other users, so it is raised for
    // this one drawing only.
    ms->ovalPreview = true;
    // Without the os object the scale is that of a 96 dpi screen, 96 / 25.4 or about 3.78 pixels a
    // millimetre.
    ms->DrawPreview(c, box, false, os ? os->getppmm() : 96 / 25.4, *mli);
    ms->ovalPreview = false;
}

void TstylePropertyPage::placePreview(const TRect& plain) {
    const int32_t H = clientHeight();
    // In a page 400 high, with gp(12) equal to 12, a picture 100 high takes the rows from 288 to
    // 388.
    previewBox =
        bm ? TRect{gp(12), H - gp(12) - bm->height(), gp(12) + bm->width(), H - gp(12)} : plain;
    if (previewBox.bottom <= previewBox.top || previewBox.right <= previewBox.left)
        previewBox = TRect{};
}

void TstylePropertyPage::changed() {
    onchange.raise(this);
}

void TstylePropertyPage::setRange(TsliderLite& s, double min, double max, int32_t decimals,
                                  double step, const std::string& units, bool logarithmic,
                                  bool higher) {
    // The value is taken before the limits change and set again last, so that setPos works with
    // the new range, decimals and scale.
    const double v = s.raw;
    s.min = min;
    s.max = max;
    s.setDec(decimals);
    s.fstep = step;
    s.units = units;
    s.logarithmic = logarithmic;
    s.allowHigher = higher;
    s.setPos(v);
}

void TstylePropertyPage::enable(plat::ui::TControl* control, bool on) {
    // A slider is switched through setEnable, other controls through setEnabled. A null control
    // fails both tests and is ignored.
    if (auto* s = dynamic_cast<TsliderLite*>(control))
        s->setEnable(on);
    else if (control)
        control->setEnabled(on);
}

void TstylePropertyPage::loadSlider(TsliderLite& s, int32_t code, double divisor) {
    const bool various = isVarious(code);
    s.setVarious(various);
    if (!various)
        s.setPos(getValue(code) / divisor);
}

void TstylePropertyPage::loadBox(TcheckBox& b, int32_t code) {
    const bool various = isVarious(code);
    b.setVarious(various);
    // Zero and negative values both show as unticked.
    if (!various)
        b.setchecked(getValue(code) > 0);
}

void TstylePropertyPage::loadColour(TcolourButton& b, int32_t code) {
    const bool various = isVarious(code);
    b.setVarious(various);
    if (!various)
        b.setcolour(static_cast<TColor>(getValue(code)), 100);
}

void TstylePropertyPage::loadCombo(TcomboBox& c, int32_t code) {
    const bool various = isVarious(code);
    c.setVarious(various);
    if (various)
        return;
    const int32_t id = getValue(code);
    // Items are matched by their id and not by their position, and the first match wins.
    for (int32_t i = 0; i < c.count(); ++i)
        if (c.getID(i) == id) {
            c.setIndex(i);
            return;
        }
    c.setIndex(-1);
}

void TstylePropertyPage::paint() {
    // The background comes first, as it would otherwise cover the captions.
    TQVcontrol::paint();
    paintCaptions();
}

} // namespace qv
