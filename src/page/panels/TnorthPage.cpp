/*
 * Shows and edits the north point data of the bound box. setP binds the box and copies its data
 * into the controls, applyShown hides those the style has no use for, and doClick is the one
 * handler that writes a control's value back and then calls changed. Both lists are owner-drawn by
 * doDrawItem, which goes by a row's id and not its position. The character list comes from a cache
 * kept per font name, and its selection follows 100 ms later through doClick with the page itself
 * as sender. Without northData the handlers leave everything as it is.
 */
#include "page/panels/TnorthPage.h"

#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TosDraw.h"
#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/TfileButton.h"
#include "controls/TfontPick.h"
#include "controls/TlistBox.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "page/Tnorth.h"
#include "page/Tpageitem.h"
#include "page/panels/TfinishingPages.h"
#include "page/panels/r_printPanels_p.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Metafile.h"
#include "platform/gfx/Region.h"

#include <algorithm>
#include <bitset>
#include <map>

namespace qv {

using plat::gfx::Canvas;
using print_panels::gp;

namespace {

// TColor keeps blue in its high byte, so 0xFF0000 is blue and not red.
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kGrey = 0x808080;

// The style list's ids in order.
constexpr int32_t kStyles[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15};

// A font's character map may list every code point of the plane; no more are looked at.
constexpr uint32_t kMostCharacters = 65536;

bool isRose(int32_t style) {
    return style >= 5 && style <= 12;
}

bool isPicture(int32_t style) {
    return style == 15 || style == 16;
}

std::bitset<256> pictureTypes() {
    std::bitset<256> t;
    t.set(3).set(4).set(5).set(18);
    return t;
}

} // namespace

// The controls share doClick, which tells them apart by sender, so a new control needs its own
// branch there. Bounds are left to doResize, and the style list is filled on the first setP or
// doResize.
TnorthPage::TnorthPage(plat::ui::TComponent* aowner) : TboxPage(aowner) {
    setBounds(0, 0, gp(290), gp(420));
    northBox = new TlistBox(this);
    northBox->setParent(this);
    northBox->setItemHeight(gp(80));
    northBox->onDrawItem = {this, &TnorthPage::doDrawItem};
    northBox->onClick = {this, &TnorthPage::doClick};
    colourBut = new TcolourButton(this);
    colourBut->setParent(this);
    colourBut->setCaption(word("styles", "Colour"));
    colourBut->onSelect = {this, &TnorthPage::doClick};
    fontPick = new TfontPick(this);
    fontPick->setParent(this);
    fontPick->onClick = {this, &TnorthPage::doClick};
    auto check = [this](const std::string& caption) {
        auto* c = new TcheckBox(this);
        c->setParent(this);
        c->setCaption(caption);
        c->onClick = {this, &TnorthPage::doClick};
        return c;
    };
    boldBox = check(word("style", "bold"));
    italicBox = check(word("style", "italic"));
    trueBox = check(word("style", "show true north"));
    // The symbol font and character are shown for the font-symbol style, never changed here.
    fontPick2 = new TfontPick(this);
    fontPick2->setParent(this);
    fontPick2->setEnabled(false);
    charBox = new TlistBox(this);
    charBox->setParent(this);
    charBox->setItemHeight(gp(60));
    charBox->onDrawItem = {this, &TnorthPage::doDrawItem};
    charBox->setEnabled(false);
    openBut = new TopenFileButton(this, pictureTypes(), 3, "north");
    openBut->setParent(this);
    openBut->setCaption(word("print", "Choose image file"));
    openBut->onResult = {this, &TnorthPage::doClick};
    onResize = {this, &TnorthPage::doResize};
}

void TnorthPage::fill() {
    if (northBox->count() > 0)
        return;
    // The id is the style and the text only its number. Position and style part after 12: style 14
    // stands in row 13 and style 15 in row 14, so selections must go through ids.
    for (const int32_t s : kStyles)
        northBox->add(std::to_string(s), s);
}

void TnorthPage::applyShown() {
    // With nothing bound the style counts as -1, which matches no case below, so all four optional
    // controls are hidden.
    const int32_t style = fp && fp->northData ? fp->northData->option : -1;
    fontPick2->setVisible(style == 14);
    charBox->setVisible(style == 14);
    openBut->setVisible(isPicture(style));
    trueBox->setVisible(isRose(style));
}

// An item without northData is still stored in fp, but the controls keep their old values; that is
// why the other methods test both pointers before use.
void TnorthPage::setP(Tpageitem* item) {
    fp = item;
    if (!fp || !fp->northData)
        return;
    fill();
    const Tnorthdata& d = *fp->northData;
    // A style the list does not offer (16) selects nothing.
    northBox->setItemID(d.option);
    fontPick->setname(d.fontname);
    colourBut->setcoli(d.colour);
    boldBox->setchecked(d.bold);
    italicBox->setchecked(d.italic);
    trueBox->setchecked(d.showTrueNorth);
    fontPick2->setname(d.symbolfont);
    applyShown();
    refreshCharList();
    // The samples are drawn with the box's own font, colour, bold and italic, so another box needs
    // them painted afresh even when the selected style is the same.
    northBox->invalidate();
    invalidate();
}

const std::vector<char32_t>& TnorthPage::inkedCharacters(const std::string& font) {
    // References into a std::map stay valid when entries are added, so a list handed out earlier
    // survives the lookup of another font.
    static std::map<std::string, std::vector<char32_t>> known;
    if (const auto it = known.find(font); it != known.end())
        return it->second;
    std::vector<char32_t>& out = known[font];
    namespace g = plat::gfx;
    TcanvasBitmap bm(64, 64);
    Canvas& c = bm.canvas();
    c.font().setName(font);
    c.font().setSize(24);
    g::DC& dc = bm.dc();
    // The font's character map, through the canvas's font selected into the context.
    c.textOut(0, 0, " ");
    g::GlyphSet set;
    if (!g::getFontUnicodeRanges(dc, set))
        return out;
    // With an opaque background a GDI text path takes in the character's cell as well as its
    // outline, and a blank would then seem to leave ink.
    dc.setBkMode(g::TRANSPARENT);
    // Counts over all ranges together, including the codes skipped below, so the limit bounds the
    // whole scan and not one range.
    uint32_t looked = 0;
    for (const g::WcRange& r : set.ranges) {
        for (uint32_t i = 0; i < r.glyphs && looked < kMostCharacters; ++i, ++looked) {
            // A range starting at 0x41 with 3 glyphs yields 0x41, 0x42 and 0x43. Codes 0xD800 to
            // 0xDFFF are surrogate halves, not characters, and are passed over.
            const char32_t ch = static_cast<char32_t>(r.low + i);
            // The north point keeps its character in 16 bits.
            if (ch > 0xFFFF || (ch >= 0xD800 && ch <= 0xDFFF))
                continue;
            std::string text;
            plat::appendUtf8(text, ch);
            TRect box{};
            // Between beginPath and endPath the text is recorded as an outline instead of being
            // drawn. The region made from it has an empty box for a space, so only glyphs with
            // both width and height are kept.
            if (dc.beginPath()) {
                c.textOut(0, 0, text);
                dc.endPath();
                if (auto region = dc.pathToRegion())
                    region->box(box);
            }
            if (box.width() > 0 && box.height() > 0)
                out.push_back(ch);
        }
    }
    return out;
}

void TnorthPage::refreshCharList() {
    charBox->items().beginUpdate();
    charBox->clear();
    // The row text stays empty; the character code travels as the id, which doDrawItem and the
    // delayed selection read back.
    if (fp && fp->northData && !fp->northData->symbolfont.empty())
        for (const char32_t ch : inkedCharacters(fp->northData->symbolfont))
            charBox->add(std::string(), static_cast<int32_t>(ch));
    charBox->items().endUpdate();
    // Passing the page as sender leads to the first branch of doClick, which selects the character
    // once the list has been filled.
    if (os)
        (void)os->delay(100, {this, &TnorthPage::doClick}, this);
}

void TnorthPage::doClick(plat::TObject* sender) {
    if (sender == this) {
        // The delayed selection of the box's character.
        if (!fp || !fp->northData || charBox->count() == 0)
            return;
        charBox->setItemID(fp->northData->ch);
        // The font may lack the stored character. The first row is then selected for show only;
        // the data keeps its own character, since this branch returns before changed.
        if (charBox->itemIndex() < 0)
            charBox->setItemIndex(0);
        return;
    }
    if (!fp || !fp->northData)
        return;
    Tnorthdata& d = *fp->northData;
    if (sender == northBox) {
        if (northBox->getItemId() < 0)
            return;
        d.option = northBox->getItemId();
        applyShown();
        // A new style drops the picture of an earlier one.
        d.loadImage("");
        invalidate();
    } else if (sender == fontPick) {
        // Only the style samples use this font. The character list draws with the symbol font and
        // needs no repaint.
        d.fontname = fontPick->fontname();
        northBox->invalidate();
    } else if (sender == colourBut || sender == boldBox || sender == italicBox) {
        // All three values are taken whichever control was clicked, and both lists are repainted
        // because both draw with them.
        d.colour = colourBut->getcolI();
        d.bold = boldBox->checked();
        d.italic = italicBox->checked();
        northBox->invalidate();
        charBox->invalidate();
    } else if (sender == trueBox) {
        // No repaint of the samples here: doDrawItem draws them with true north switched off
        // whatever the box says.
        d.showTrueNorth = trueBox->checked();
    } else if (sender == openBut) {
        if (openBut->fname.empty())
            return;
        d.loadImage(openBut->fname);
        if (!d.fbm && !d.meta && onMessage)
            onMessage(word("print", "The picture could not be read:") + " " + openBut->fname);
        // Loading can change the style, as a metafile makes it 16, so the selection and the
        // visible controls are set again from the data.
        northBox->setItemID(d.option);
        applyShown();
        invalidate();
    } else {
        return;
    }
    // Reached only after one of the branches above has run through; an empty file name or a list
    // without a selection returns earlier.
    changed();
}

// Each control is placed from the one above it, so the order of these lines matters. Before gp
// scaling, the style list ends at 4 + 100 = 104, the colour button starts at 104 - 22 = 82 to end
// level with it, and the font picker follows at 104 + 36 = 140.
void TnorthPage::doResize(plat::TObject* /*sender*/) {
    const int32_t w = clientWidth();
    const int32_t full = std::max(w - gp(8), 1);
    northBox->setBounds(w - gp(4) - gp(100), gp(4), gp(100), gp(100));
    colourBut->setBounds(gp(4), northBox->top() + northBox->height() - gp(22), gp(100), gp(22));
    fontPick->setBounds(gp(4), colourBut->top() + colourBut->height() + gp(36), full, gp(24));
    boldBox->setBounds(gp(4), fontPick->top() + fontPick->height() + gp(30), gp(100), gp(16));
    italicBox->setBounds(gp(4), boldBox->top() + gp(20), gp(100), gp(16));
    trueBox->setBounds(gp(4), italicBox->top() + gp(20), gp(100), gp(16));
    fontPick2->setBounds(gp(4), trueBox->top() + trueBox->height() + gp(37), full, gp(24));
    charBox->setBounds(w - gp(4) - gp(100), fontPick2->top() + fontPick2->height() + gp(36),
                       gp(100), gp(100));
    // Takes the place of the symbol font picker. The two are never shown together, as one belongs
    // to style 14 and the other to 15 and 16.
    openBut->setBounds(gp(4), fontPick2->top(), gp(140), gp(24));
    fill();
    if (fp && fp->northData) {
        northBox->setItemID(fp->northData->option);
        fontPick->setname(fp->northData->fontname);
        fontPick2->setname(fp->northData->symbolfont);
        refreshCharList();
    }
}

void TnorthPage::doDrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                            plat::ui::TOwnerDrawState state) {
    // One handler serves both lists. The background is filled before the checks below, so a row
    // with no bound box is still painted blank.
    auto* list = control == charBox ? charBox : northBox;
    Canvas& c = list->canvas();
    const bool selected = (state & plat::ui::odSelected) != 0;
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(selected ? 0xE0E0E0 : 0xFFFFFF);
    c.fillRect(rect);
    if (!fp || !fp->northData || index < 0 || index >= list->count())
        return;
    const Tnorthdata& d = *fp->northData;
    // Pixels per millimetre; without os, 96 dots per inch give 96 / 25.4, about 3.78.
    const double P = os ? os->getppmm() : 96 / 25.4;
    const int32_t t = list->getID(index);
    if (list == charBox) {
        if (!north)
            return;
        // The drawer is shared, so the values it may still hold from another drawing are replaced
        // before Draw.
        north->bold = d.bold;
        north->italic = d.italic;
        north->symbolfont = d.symbolfont;
        north->colour = charBox->enabled() ? d.colour : kGrey;
        // The cast loses nothing, because inkedCharacters leaves out codes above 0xFFFF.
        north->ch = static_cast<uint16_t>(t);
        north->Draw(c, 14, P, rect);
        return;
    }
    if (t <= 13) {
        if (!north)
            return;
        north->fontname = d.fontname;
        north->colour = d.colour;
        north->bold = d.bold;
        north->italic = d.italic;
        north->showTrueNorth = false;
        north->Draw(c, t, P, rect);
        return;
    }
    const std::string text = word("general", t == 14 ? "Font symbol" : "Image file");
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setColor(0);
    // A clear brush keeps the text from painting its own background over the row; the solid style
    // is put back afterwards for the next drawing.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.textOut(rect.left + (rect.width() - c.textWidth(text)) / 2,
              rect.top + (rect.height() - c.textHeight(text)) / 2, text);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

TRect TnorthPage::previewBox() const {
    // Before scaling, with the button at left 4, top 287 and 140 wide, the box starts at 148, 307
    // and ends 4 short of the page's right and bottom edges. On a page 152 wide or less it is
    // empty, and paint then leaves the picture out.
    return {openBut->left() + openBut->width() + gp(4), openBut->top() + gp(20),
            clientWidth() - gp(4), clientHeight() - gp(4)};
}

void TnorthPage::paint() {
    TQVcontrol::paint();
    paintPageFace(*this);
    Canvas& c = canvas();
    const auto above = [&c](const plat::ui::TControl& ctl, const std::string& text) {
        captionAbove(c, ctl, text);
    };
    c.textOut(gp(4), northBox->top(), word("print", "North point style"));
    above(*fontPick, word("styles", "Font"));
    above(*fontPick2, word("styles", "Symbol font"));
    if (charBox->visible())
        print_panels::captionLeftOf(c, *charBox, word("print", "Symbol character"));
    if (!openBut->visible() || !fp || !fp->northData || fp->northData->filename.empty())
        return;
    const Tnorthdata& d = *fp->northData;
    c.font().setColor(kBlue);
    c.textOut(openBut->left(), openBut->top() + openBut->height() + gp(2),
              Tos::shortenedFilename(c, clientWidth() - gp(20), d.filename));
    const TRect box = previewBox();
    if (box.isEmpty())
        return;
    c.brush().setColor(dlgColour);
    c.fillRect(box);
    // Only the bitmap needs the osDraw object; the metafile goes through a static call.
    if (d.fbm && !d.fbm->empty() && osDraw) {
        osDraw->BitmapToBox(c, *d.fbm, box, TColor{0xFFFFFF});
    } else if (d.meta && !d.meta->empty()) {
        TRect used{};
        TosDraw::MetafileToBox(c, *d.meta, box, true, used);
    }
}

} // namespace qv
