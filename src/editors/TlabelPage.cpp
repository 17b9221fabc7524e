/*
 * Edits label or text style properties by moving numbers between controls and property codes.
 * updatevalues loads the controls from the codes, doClick writes the control that was changed back
 * to its code, and updateButtons then enables what the current values allow. The same controls
 * serve both groups: code() shifts the property numbers, and doResize and doTab decide which
 * controls are seen. While updatevalues runs, filling_ is set so that loading a control does not
 * write to the style. Edits that are refused leave doClick before changed() is called.
 */
#include "editors/TlabelPage.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TfontPick.h"
#include "controls/TsliderLite.h"
#include "controls/Ttabs.h"
#include "controls/r_edit.h"
#include "editors/r_styleEdit2_p.h"
#include "foundation/Tos.h"
#include "platform/gfx/Canvas.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "styles/r_fancyStyle.h"

namespace qv {

using r_styleEdit2::gp;
using r_styleEdit2::styles;

namespace {

// Looks a term up in the "style" section, unlike styles(), which the other captions use.
std::string style(const std::string& term) {
    return styleWord("style", term);
}

// Callout tip and arrow types.
constexpr int32_t kArrowEnumeration = 97;

} // namespace

// Group 1201 gives an offset of 0 and group 7201 one of 6000, so 1210 becomes 7210 on the text
// page. The codes listed first pass through unchanged: 1301 is shared by both groups, and 7204,
// 7217 and 7218 are already text codes that a second shift would turn into 13204 and so on.
int32_t TlabelPage::code(int32_t labelCode) const {
    switch (labelCode) {
    case 1301:
    case 7204:
    case 7217:
    case 7218:
        return labelCode;
    default:
        return labelCode + (group - 1201);
    }
}

TlabelPage::TlabelPage(plat::ui::TComponent* aowner, int32_t agroup)
    : TstylePropertyPage(aowner), group(agroup) {
    // The label page starts with no object type; the text page is fixed to type 20.
    obType = isText() ? 20 : 0;
    const plat::TNotifyEvent click{this, &TlabelPage::doClick};
    // Makes a number edit whose changes arrive in doClick. It captures click by reference, which
    // holds because the lambda is used only inside this constructor.
    const auto edit = [this, &click]() {
        auto* e = new Tedit(this);
        e->setParent(this);
        e->onChange = click;
        return e;
    };
    tabs = new Ttabs(this);
    tabs->setParent(this);
    tabs->backcolour = colour;
    tabs->add(styles("Text"), 1);
    tabs->add(styles("Background panel"), 2);
    tabs->add(styles("Arrow"), 3);
    fontPick = new TfontPick(this);
    fontPick->setParent(this);
    fontPick->onClick = click;
    addCaption(fontPick, styles("font"), Side::above);
    colourBut = makeColourButton(click, styles("Font colour"));
    sizeEdit = edit();
    addCaption(sizeEdit, styles("font height"), Side::left);
    addCaption(sizeEdit, styleWord("units", "mm"), Side::right);
    boldBox = makeBox(click, style("bold"));
    italicBox = makeBox(click, style("italic"));
    hJustify = makeCombo(click);
    vJustify = makeCombo(click);
    // The second argument is the id that getselId returns and doClick stores. These choices never
    // change, so they are added once here, while those of hJustify and panelType are refilled in
    // updatevalues.
    vJustify->add(style("top justified"), 0);
    vJustify->add(style("centre justified"), 6);
    vJustify->add(style("bottom justified"), 8);
    addCaption(hJustify, styles("default horizontal justification"), Side::above);
    addCaption(vJustify, styles("default vertical justification"), Side::above);
    neverBox = makeBox(click, style("Never display a label for objects using this style"));
    panelType = makeCombo(click);
    addCaption(panelType, styles("panel style"), Side::above);
    panelColour = makeColourButton(click, styles("Colour"));
    panelOpacity = makeSlider(click, 0, 100, 0, 1, "%", false, styles("opacity"), Side::above);
    margin = makeSlider(click, 10, 100, 0, 1, "%", false, styles("margin"), Side::above);
    shadow = makeSlider(click, 0, 6, 1, 0.1, "mm", false, styles("shadow"), Side::above);
    arrowColour = makeColourButton(click, styles("Colour"));
    arrowSize = edit();
    addCaption(arrowSize, styles("size"), Side::left);
    addCaption(arrowSize, styleWord("units", "mm"), Side::right);
    arrowWidth = edit();
    addCaption(arrowWidth, styles("line width"), Side::left);
    addCaption(arrowWidth, styleWord("units", "mm"), Side::right);
    arrowType = makeCombo(click);
    // The ids are listed in display order, not numeric order, and are the stored values. Id 7
    // follows separately because its caption comes from style() and not from the enumeration.
    for (int32_t id : {8, 1, 3, 4, 5, 6})
        arrowType->add(r_fancyStyle::codeToEnumerationStr(kArrowEnumeration, id), id);
    arrowType->add(style("grocer's label"), 7);
    addCaption(arrowType, styles("default arrow type"), Side::left);
    spacing = makeSlider(click, 0, 50, 0, 1, "%", false, styles("extra inter-character spacing"),
                         Side::above);
    haloBox = makeBox(click, style("with text halo"));
    outlineBox = makeBox(click, style("outline"));
    autoHeightBox = makeBox(click, style("automatic height for new text objects"));
    fixedHeight = edit();
    addCaption(fixedHeight, styles("fixed height"), Side::left);
    addCaption(fixedHeight, styleWord("units", "metres"), Side::right);
    copyButton = new Tbutton(this);
    copyButton->setParent(this);
    copyButton->setCaption(style("Use these label settings for all the styles"));
    copyButton->onClick = click;
    for (TsliderLite* s : {panelOpacity, margin, shadow, spacing})
        s->rightMargin = gp(40);
    // The handlers are attached after the last control has been created, since doTab and doResize
    // use all of them, copyButton included.
    tabs->onTab = {this, &TlabelPage::doTab};
    onResize = {this, &TlabelPage::doResize};
    setBounds(0, 0, gp(320), gp(400));
    tabs->setSel(tabs->gettab(0));
    updatevalues();
}

TlabelPage::~TlabelPage() = default;

// The split circle and the circle are offered for polygons (type 6) alone, so the list must be
// refilled whenever obType may have changed.
void TlabelPage::fillPanels() {
    panelType->clear();
    panelType->add(styles("no background"), 0);
    panelType->add(styles("panel"), 1);
    panelType->add(styles("panel with border"), 2);
    panelType->add(styles("text with halo"), 3);
    if (obType == 6) {
        panelType->add(styles("split circle"), 5);
        panelType->add(styles("circle"), 4);
    }
}

// Stretch, id 32, is a choice for text objects and not for labels.
void TlabelPage::fillHJustify() {
    hJustify->clear();
    hJustify->add(style("left justified"), 0);
    hJustify->add(style("centre justified"), 6);
    hJustify->add(style("right justified"), 2);
    if (isText())
        hJustify->add(style("stretch justified"), 32);
}

// Stored numbers are hundredths: 250 is shown as 2.5. When the selected entries differ, the edit
// is only marked as various and no number is set. Without os the UK number format is used.
void TlabelPage::loadEdit(Tedit& e, int32_t c, bool various) {
    e.setVarious(various);
    if (!various)
        e.settext(os ? os->DoubleToStr(2, getValue(c) / 100.0)
                     : Tos::DoubleToStrUK(2, getValue(c) / 100.0));
}

// The text page puts its type back to 20 on a new binding, before updatevalues reads obType for
// the panel list.
void TlabelPage::showBinding(bool /*entryBinding*/) {
    if (isText())
        obType = 20;
    updatevalues();
}

// Reloads all values from the current source. Setting a control can raise its click event, so
// filling_ stays true until the last value is in; without it doClick would write values back while
// they are being shown.
void TlabelPage::updatevalues() {
    filling_ = true;
    // The panel choices are refilled before loadCombo, because the stored id can be selected only
    // if its row exists. fillHJustify and the load after it follow the same order.
    fillPanels();
    loadCombo(*panelType, 1301);
    loadBox(*neverBox, code(1220));
    loadColour(*panelColour, code(1302));
    loadColour(*colourBut, code(1206));
    loadSlider(*panelOpacity, code(1303), 1);
    loadSlider(*margin, code(1307), 1);
    // The unit follows onGround(): sizes are metres on the ground and millimetres on paper.
    shadow->units = onGround() ? "m" : "mm";
    // The shadow is kept in hundredths, so its factor is 100 where the percentages use 1; a stored
    // 150 stands for 1.5.
    loadSlider(*shadow, code(1306), 100);
    loadEdit(*sizeEdit, code(1210), isVarious(code(1210)));
    loadSlider(*spacing, code(1215), 1);
    loadBox(*boldBox, code(1202));
    loadBox(*italicBox, code(1203));
    loadBox(*haloBox, code(1216));
    loadBox(*outlineBox, 7204);
    loadBox(*autoHeightBox, 7217);
    loadEdit(*fixedHeight, 7218, isVarious(7218));
    const bool fontVarious = isVarious(code(1201));
    fontPick->setVarious(fontVarious);
    // With mixed fonts the name is left alone, as no single font would be true of all entries.
    if (!fontVarious)
        fontPick->setname(r_fancyStyle::fontNameOfId(getValue(code(1201))));
    fontPick->setFontColour(static_cast<TColor>(getValue(code(1206))));
    fillHJustify();
    loadCombo(*hJustify, code(1211));
    loadCombo(*vJustify, code(1212));
    // The arrow has no mixed-values state: the first entry's values are shown.
    arrowColour->setcolour(static_cast<TColor>(getValue(code(1402))), 100);
    loadEdit(*arrowSize, code(1404), false);
    loadEdit(*arrowWidth, code(1403), false);
    arrowType->setselid(getValue(code(1401)));
    filling_ = false;
    // These three edits were captioned "mm" in the constructor and change with onGround().
    // fixedHeight is not in the list and keeps its metres.
    const std::string units = styleWord("units", onGround() ? "metres" : "mm");
    for (plat::ui::TControl* c :
         std::initializer_list<plat::ui::TControl*>{sizeEdit, arrowSize, arrowWidth}) {
        setCaptionText(c, Side::right, units);
    }
    // The layout comes first because it also settles visibility; updateButtons then works out what
    // is enabled from the values just loaded.
    doResize(this);
    updateButtons();
}

// Enables in three passes: everything by whether there is a source, then single controls by panel
// type and the automatic height box, then on the label page everything again by the never box. A
// later pass can only switch a control off.
void TlabelPage::updateButtons() {
    const std::initializer_list<plat::ui::TControl*> controls = {
        fontPick,    colourBut,     sizeEdit,    boldBox,      italicBox, hJustify,
        vJustify,    panelType,     panelColour, panelOpacity, margin,    shadow,
        arrowColour, arrowSize,     arrowWidth,  arrowType,    spacing,   haloBox,
        outlineBox,  autoHeightBox, fixedHeight, copyButton};
    // With no source there is nothing to edit.
    const bool on = bound();
    for (plat::ui::TControl* c : controls)
        enable(c, on);
    const int32_t p = getValue(1301);
    // Panel type 0 has no background to colour. Types 1 to 5 use the colour, type 3 for the halo
    // around the letters, hence its other caption.
    enable(panelColour, on && p >= 1 && p <= 5);
    panelColour->fcaption = styles(p == 3 ? "Text halo colour" : "Colour");
    // While the colours are mixed the button keeps the caption it has; the new one waits in
    // fcaption.
    if (!panelColour->fvarious)
        panelColour->setCaption(panelColour->fcaption);
    // Opacity applies to the panels and circles but not to the halo, type 3. Margin and shadow
    // below are narrower still and need panel type 1 or 2.
    enable(panelOpacity, on && (p == 1 || p == 2 || p == 4 || p == 5));
    enable(boldBox, on && p != 4 && p != 5);
    enable(italicBox, on && p != 4 && p != 5);
    enable(margin, on && (p == 1 || p == 2));
    enable(shadow, on && (p == 1 || p == 2));
    enable(fixedHeight, on && !autoHeightBox->checked());
    if (!isText()) {
        const bool never = neverBox->checked();
        tabs->setEnabled(!never);
        tabs->redrawtabs();
        // The present state is combined with the never box, so a control switched off above, such
        // as the margin under panel type 3, stays off when never is clear.
        for (plat::ui::TControl* c : controls)
            enable(c, c->enabled() && !never);
        // The never box is not in the list and depends on the source alone; otherwise it could not
        // be cleared once it was checked.
        enable(neverBox, on);
        doTab(tabs);
    }
    invalidate();
}

// Hides all the controls and then shows those of the selected tab, so a new control must be added
// to the list here as well as to its tab. The text page has no tabs and leaves visibility to
// doResize.
void TlabelPage::doTab(plat::TObject* /*sender*/) {
    if (isText())
        return;
    const std::initializer_list<plat::ui::TControl*> all = {
        fontPick,    colourBut,     sizeEdit,    boldBox,      italicBox, hJustify,
        vJustify,    panelType,     panelColour, panelOpacity, margin,    shadow,
        arrowColour, arrowSize,     arrowWidth,  arrowType,    spacing,   haloBox,
        outlineBox,  autoHeightBox, fixedHeight, copyButton};
    for (plat::ui::TControl* c : all)
        c->setVisible(false);
    neverBox->setVisible(!hideneverBox);
    // With no tab selected the text tab, id 1, is shown.
    const int32_t tab = tabs->selected() ? tabs->selected()->id : 1;
    const bool entries = mli != nullptr;
    switch (tab) {
    case 2:
        for (plat::ui::TControl* c : std::initializer_list<plat::ui::TControl*>{
                 panelType, panelColour, panelOpacity, shadow, margin})
            c->setVisible(true);
        break;
    case 3:
        for (plat::ui::TControl* c : std::initializer_list<plat::ui::TControl*>{
                 arrowColour, arrowSize, arrowWidth, arrowType})
            c->setVisible(true);
        break;
    default:
        for (plat::ui::TControl* c : std::initializer_list<plat::ui::TControl*>{
                 colourBut, fontPick, sizeEdit, boldBox, italicBox})
            c->setVisible(true);
        // Justification is shown only when a style set entry is bound, not for a single object.
        hJustify->setVisible(entries);
        vJustify->setVisible(entries);
        copyButton->setVisible(asStyleSet);
        break;
    }
    invalidate();
}

// Turns the typed text into hundredths, so 2.5 is written as 250. With positive set, zero is
// refused too, which the font and fixed heights need; the arrow's size and line width accept zero.
// A refused text stays in the edit while the stored value is unchanged.
bool TlabelPage::writeEdit(Tedit& e, int32_t c, bool positive) {
    int32_t h = 0;
    // A text that is no number, or a height of none or below, is left alone.
    if (!hundredthsOfText(e.gettext(), h) || h < 0 || (positive && h == 0))
        return false;
    setValue(c, h);
    return true;
}

// On the text page code(1208) is 7208, which is kept equal to the font colour while the outline
// box is checked. It is therefore called after a change of colour and after a change of the box.
void TlabelPage::writeOutlineColour() {
    if (isText() && outlineBox->checked())
        setValue(code(1208), static_cast<int32_t>(colourBut->getcolI()));
}

// Writes the sender's value to its code and reports one change at the end. Branches that return
// early have stored nothing, so no change is reported for them.
void TlabelPage::doClick(plat::TObject* sender) {
    if (filling_)
        return;
    if (sender == fontPick) {
        setValue(code(1201), r_fancyStyle::fontIdOfName(fontPick->fontname()));
    } else if (sender == colourBut) {
        setValue(code(1206), static_cast<int32_t>(colourBut->getcolI()));
        fontPick->setFontColour(colourBut->getcolI());
        writeOutlineColour();
    } else if (sender == sizeEdit) {
        if (!writeEdit(*sizeEdit, code(1210), true))
            return;
    } else if (sender == boldBox) {
        setValue(code(1202), boldBox->checked() ? 1 : 0);
    } else if (sender == italicBox) {
        setValue(code(1203), italicBox->checked() ? 1 : 0);
    } else if (sender == hJustify) {
        setValue(code(1211), hJustify->getselId());
    } else if (sender == vJustify) {
        setValue(code(1212), vJustify->getselId());
    } else if (sender == neverBox) {
        setValue(code(1220), neverBox->checked() ? 1 : 0);
        updateButtons();
    } else if (sender == panelType) {
        // The value must be stored before updateButtons runs, as that reads the panel type back
        // through code 1301 and not from the combo box.
        setValue(1301, panelType->getselId());
        updateButtons();
    } else if (sender == panelColour) {
        setValue(code(1302), static_cast<int32_t>(panelColour->getcolI()));
    } else if (sender == panelOpacity) {
        setValue(code(1303), panelOpacity->getPosi());
    } else if (sender == margin) {
        setValue(code(1307), margin->getPosi());
    } else if (sender == shadow) {
        // When the value is refused the slider goes back to the stored one, divided by 100 to undo
        // the hundredths.
        if (!setHundredths(code(1306), shadow->getPos())) {
            shadow->setPos(getValue(code(1306)) / 100.0);
            return;
        }
    } else if (sender == arrowColour) {
        setValue(code(1402), static_cast<int32_t>(arrowColour->getcolI()));
    } else if (sender == arrowSize) {
        if (!writeEdit(*arrowSize, code(1404), false))
            return;
    } else if (sender == arrowWidth) {
        if (!writeEdit(*arrowWidth, code(1403), false))
            return;
    } else if (sender == arrowType) {
        setValue(code(1401), arrowType->getselId());
    } else if (sender == spacing) {
        setValue(code(1215), spacing->getPosi());
    } else if (sender == haloBox) {
        setValue(code(1216), haloBox->checked() ? 1 : 0);
    } else if (sender == outlineBox) {
        setValue(7204, outlineBox->checked() ? 1 : 0);
        writeOutlineColour();
    } else if (sender == autoHeightBox) {
        setValue(7217, autoHeightBox->checked() ? 1 : 0);
        updateButtons();
    } else if (sender == fixedHeight) {
        if (!writeEdit(*fixedHeight, 7218, true))
            return;
    } else if (sender == copyButton) {
        // The entry's own style set is preferred and the page's set is used when the entry has
        // none. Both an entry to copy from and a set to copy into are needed.
        TmicroLibrary* set = mli && mli->ms && mli->ms->microLibrary ? mli->ms->microLibrary.get()
                             : ms                                    ? ms->microLibrary.get()
                                                                     : nullptr;
        if (!mli || !set)
            return;
        set->setAllLabels(*mli);
        r_edit::done();
    } else {
        return;
    }
    changed();
    // A preview box without width means that no preview was placed.
    if (previewBox.width() > 0)
        invalidate();
}

// Places everything from the top down, with y as the running edge. The text page is one column
// without tabs. On the label page the three tabs share the same area, so their controls overlap by
// position and doTab keeps all but one group hidden. Rows with a caption above them first move
// down by capH.
void TlabelPage::doResize(plat::TObject* /*sender*/) {
    const int32_t m = gp(8);
    const int32_t W = clientWidth();
    const int32_t H = clientHeight();
    const int32_t half = W / 2;
    const int32_t rowH = gp(22);
    const int32_t capH = gp(16);
    const bool text = isText();
    int32_t y = m;
    neverBox->setVisible(!text && !hideneverBox);
    tabs->setVisible(!text);
    if (!text) {
        if (!hideneverBox) {
            neverBox->setBounds(m, y, neverBox->width(), neverBox->height());
            y += neverBox->height() + gp(4);
        }
        tabs->setBounds(0, y, W, tabs->gettabheight() + gp(2));
        y += tabs->gettabheight() + gp(6);
    }
    // Remembered as the common starting edge for the text, panel and arrow layouts.
    const int32_t top = y;
    y += capH;
    const int32_t left = text ? W - 2 * m : W / 2;
    fontPick->setBounds(m, y, left - m, rowH);
    y += rowH + gp(4);
    colourBut->setBounds(m, y, left - m, rowH);
    sizeEdit->setVisible(!text);
    spacing->setVisible(text);
    autoHeightBox->setVisible(text);
    fixedHeight->setVisible(text);
    // y already stands at the colour button's row, so one row and its gap are taken off to bring
    // the size edit level with the font control.
    if (!text)
        sizeEdit->setBounds(W - m - gp(84), y - rowH - gp(4), gp(44), rowH);
    y += rowH + gp(6);
    if (text) {
        y += capH;
        spacing->setBounds(m, y, W - 2 * m, gp(24));
        y += gp(24) + gp(4);
        autoHeightBox->setBounds(m, y, autoHeightBox->width(), autoHeightBox->height());
        y += autoHeightBox->height() + gp(4);
        fixedHeight->setBounds(m + gp(80), y, gp(60), rowH);
        y += rowH + gp(6);
    }
    boldBox->setBounds(m, y, boldBox->width(), boldBox->height());
    y += boldBox->height() + gp(2);
    italicBox->setBounds(m, y, italicBox->width(), italicBox->height());
    y += italicBox->height() + gp(2);
    haloBox->setVisible(text);
    outlineBox->setVisible(text);
    if (text) {
        haloBox->setBounds(m, y, haloBox->width(), haloBox->height());
        outlineBox->setBounds(half, y, outlineBox->width(), outlineBox->height());
        y += haloBox->height() + gp(4);
    }
    // Without an entry the two justification boxes are hidden and take up no height.
    const bool entries = mli != nullptr;
    hJustify->setVisible(entries);
    vJustify->setVisible(entries);
    if (entries) {
        y += capH;
        hJustify->setBounds(m, y, half - 2 * m, rowH);
        vJustify->setBounds(half, y, half - m, rowH);
        y += rowH + m;
    }
    // The panel and the arrow have tabs of their own, laid out from the top of the tab area.
    int32_t py = top + capH;
    panelType->setBounds(m, py, W - 3 * m - gp(120), rowH);
    panelColour->setBounds(W - m - gp(120), py, gp(120), rowH);
    py += rowH + m + capH;
    // Each step adds the slider, a gap and the height of the next slider's caption, 24 + 4 + 16 =
    // 44 before scaling.
    for (TsliderLite* s : {panelOpacity, margin, shadow}) {
        s->setBounds(m, py, W - 2 * m, gp(24));
        py += gp(24) + gp(4) + capH;
    }
    int32_t ay = top;
    arrowColour->setBounds(m, ay, gp(140), rowH);
    ay += rowH + gp(6);
    arrowSize->setBounds(m + gp(70), ay, gp(50), rowH);
    ay += rowH + gp(4);
    arrowWidth->setBounds(m + gp(70), ay, gp(50), rowH);
    ay += rowH + gp(4);
    arrowType->setBounds(m + gp(110), ay, W - 2 * m - gp(110), rowH);
    // doTab returns at once for the text page, so the panel and arrow controls must be hidden
    // here.
    for (plat::ui::TControl* c : std::initializer_list<plat::ui::TControl*>{
             panelType, panelColour, panelOpacity, margin, shadow, arrowColour, arrowSize,
             arrowWidth, arrowType})
        if (text)
            c->setVisible(false);
    // Placed below the longer of the text and panel columns.
    copyButton->setBounds(m, std::max(y, py), W - 2 * m, rowH);
    copyButton->setVisible(asStyleSet && !text);
    // The preview is tied to the bottom edge, 130 high with a margin of 12 before scaling,
    // whatever the rows above take up.
    placePreview(TRect{gp(12), H - gp(12) - gp(130), W - gp(12), H - gp(12)});
    // Comes last because the calls above show controls without regard to the selected tab.
    doTab(this);
}

// The captions are chosen at each paint because mli and hideneverBox can change after
// construction. They are set before the base class paints. "default" is dropped when the host
// edits a single label style, and no preview is drawn then.
void TlabelPage::paint() {
    const std::string h = !mli           ? "horizontal justification"
                          : hideneverBox ? "horizontal"
                                         : "default horizontal justification";
    const std::string v = !mli           ? "vertical justification"
                          : hideneverBox ? "vertical"
                                         : "default vertical justification";
    setCaptionText(hJustify, Side::above, styles(h));
    setCaptionText(vJustify, Side::above, styles(v));
    TstylePropertyPage::paint();
    if (!hideneverBox)
        paintPreview();
}

} // namespace qv
