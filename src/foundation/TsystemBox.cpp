/*
 * Builds, places and runs a small modal message dialog. The constructor does the whole layout in
 * scaled pixels: icon square, wrapped text beside it, then a button bar below the lower of the
 * two, with the client size following from the text. execute only centres the finished window and
 * waits; paint draws the background and icon from the stored icon_ and buttonBarTop_. OK is a
 * plain panel, so Enter and Esc go through the form's key handler.
 */
#include "foundation/TsystemBox.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Label.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace qv {

using namespace plat::ui;

namespace {

// Scales design pixels through os; while os is null they are used unscaled.
int32_t G(int32_t pixels) {
    return os ? os->gp(pixels) : pixels;
}

// Layout in design pixels.
constexpr int32_t kMargin = 20;
constexpr int32_t kIcon = 32;
constexpr int32_t kIconGap = 12;
constexpr int32_t kWrap = 400;
constexpr int32_t kMinWidth = 220;
constexpr int32_t kBarHeight = 44;
constexpr int32_t kButtonWidth = 88;
constexpr int32_t kButtonHeight = 26;
constexpr int32_t kButtonMargin = 12;
constexpr int32_t kIconColour = 0xB0621E; // RGB 30, 98, 176

} // namespace

TsystemBox::TsystemBox(const std::string& text) : TForm(nullptr) {
    setBorderStyle(TFormBorderStyle::bsDialog);
    setFormStyle(TFormStyle::fsStayOnTop);
    setCaption(appTitle);
    font().setName(application().screen().menuFontName());
    font().setSize(9);
    onKeyDown = {this, &TsystemBox::keyDownHandler};

    const int32_t m = G(kMargin);
    icon_ = plat::Bounds(m, m, G(kIcon), G(kIcon));

    text_ = new TLabel(this);
    text_->setParent(this);
    text_->setColor(colorToRGB(clWindow));
    text_->font().setColor(colorToRGB(clWindowText));
    // An ampersand in a report shows as itself, not as an underlined shortcut letter.
    text_->setShowAccelChar(false);
    text_->setWordWrap(true);
    text_->setBounds(icon_.right + G(kIconGap), m, G(kWrap), 0);
    text_->setCaption(text);
    // A text lower than the icon stands level with its middle.
    if (text_->height() < icon_.height())
        text_->setTop(icon_.top + (icon_.height() - text_->height()) / 2);

    // Unscaled, the icon spans 20 to 52; a text 16 high is moved to top 28 and ends at 44, so the
    // bar starts at 52 + 20 = 72 and the client height is 116.
    buttonBarTop_ = std::max(icon_.bottom, text_->top() + text_->height()) + m;
    const int32_t bm = G(kButtonMargin);
    const int32_t clientW =
        std::max({text_->left() + text_->width() + m, G(kButtonWidth) + 2 * bm, G(kMinWidth)});
    setClientWidth(clientW);
    setClientHeight(buttonBarTop_ + G(kBarHeight));

    ok_ = new TPanel(this);
    ok_->setParent(this);
    ok_->setCaption("OK");
    ok_->setBounds(clientW - bm - G(kButtonWidth),
                   buttonBarTop_ + (G(kBarHeight) - G(kButtonHeight)) / 2, G(kButtonWidth),
                   G(kButtonHeight));
    ok_->onClick = {this, &TsystemBox::okClick};
}

int32_t TsystemBox::execute() {
    // Over the foreground window when there is one of ours, else in the middle of the screen.
    auto& app = application();
    const TCustomForm* over = app.activeForm();
    const TRect area = over && over != this && over->showing()
                           ? over->boundsRect()
                           : app.screen().primaryMonitor().workareaRect();
    setBounds(area.left + (area.width() - width()) / 2, area.top + (area.height() - height()) / 2,
              width(), height());
    // Centring over a window near the screen's edge can leave part of the box outside.
    makeFullyVisible();
    return showModal();
}

void TsystemBox::paint() {
    plat::gfx::Canvas& c = canvas();
    const plat::TRect client = clientRect();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(colorToRGB(clWindow));
    c.fillRect({client.left, client.top, client.right, buttonBarTop_});
    // The question mark: white on a blue disc.
    c.pen().setColor(kIconColour);
    c.brush().setColor(kIconColour);
    c.ellipse(icon_);
    c.font().assign(font());
    c.font().setStyle(plat::gfx::fsBold);
    // A negative height asks for the character height without internal leading: -32 * 3 / 4 gives
    // -24 for the unscaled icon.
    c.font().setHeight(-icon_.height() * 3 / 4);
    c.font().setColor(0xFFFFFF);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const plat::gfx::TSize size = c.textExtent("?");
    c.textOut(icon_.left + (icon_.width() - size.cx) / 2,
              icon_.top + (icon_.height() - size.cy) / 2, "?");
}

void TsystemBox::okClick(TObject* /*sender*/) {
    setModalResult(mrOk);
}

void TsystemBox::keyDownHandler(TObject* /*sender*/, uint16_t& key, TShiftState /*shift*/) {
    if (key == VK_RETURN || key == VK_ESCAPE) {
        // Zeroing the key marks it as used up, so it gets no further handling.
        key = 0;
        setModalResult(mrOk);
    }
}

} // namespace qv
