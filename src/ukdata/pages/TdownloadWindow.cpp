/*
 * Runs a download on the calling thread while keeping its own window alive. run shows the window,
 * disables the others and passes doProgress to the installer as the progress event. The button and
 * Esc do no more than set a flag; doProgress handles the waiting messages, then carries that flag
 * over to the HTTP client. A stop therefore takes effect at a progress event, not at the key press
 * itself.
 */
#include "ukdata/pages/TdownloadWindow.h"

#include "controls/TQVbutton.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "ukdata/r_UKpage.h"
#include "web/Thttp.h"

#include <algorithm>
#include <vector>

namespace qv {

namespace {

constexpr TColor kBar = 0x00A05A;
constexpr TColor kTrough = 0xE8E8E8;

int32_t gp(double v) {
    return os ? os->gp(v) : static_cast<int32_t>(v);
}

std::string wd(const std::string& term) {
    return os ? os->wd("gb", term) : term;
}

// The other windows take no input for the life of the object, as those under a modal window.
class TinputHeld {
public:
    explicit TinputHeld(const plat::ui::TCustomForm* except) {
        if (!plat::ui::hasApplication())
            return;
        plat::ui::TScreen& screen = plat::ui::application().screen();
        // Forms that are hidden or already disabled are passed over, so the destructor does not
        // enable one that was disabled before.
        for (int i = 0; i < screen.formCount(); ++i)
            if (plat::ui::TCustomForm* f = screen.forms(i);
                f && f != except && f->visible() && f->enabled()) {
                // Handles are kept instead of pointers: messages are handled during the download
                // and a form may be gone by its end, in which case findControl gives null.
                disabled_.push_back(f->handle());
                f->setEnabled(false);
            }
    }
    ~TinputHeld() {
        if (!plat::ui::hasApplication())
            return;
        for (const plat::ui::HWND h : disabled_)
            if (plat::ui::TWinControl* c = plat::ui::application().findControl(h))
                c->setEnabled(true);
    }
    TinputHeld(const TinputHeld&) = delete;
    TinputHeld& operator=(const TinputHeld&) = delete;

private:
    std::vector<plat::ui::HWND> disabled_;
};

} // namespace

TdownloadWindow::TdownloadWindow(plat::ui::TComponent* owner) : plat::ui::TForm(owner) {
    setBorderStyle(plat::ui::TFormBorderStyle::bsNone);
    setFormStyle(plat::ui::TFormStyle::fsStayOnTop);
    keyPreview = true;
    setBounds(0, 0, gp(360), gp(96));
    stopBut = new TQVbutton(this);
    stopBut->setParent(this);
    stopBut->setCaption(wd("Stop"));
    // The right margin is 92 - 80 = 12 units, the same as that of the bar.
    stopBut->setBounds(width() - gp(92), height() - gp(32), gp(80), gp(24));
    stopBut->onClick = {this, &TdownloadWindow::doClick};
}

TdownloadWindow::~TdownloadWindow() = default;

void TdownloadWindow::place() {
    if (!plat::ui::hasApplication())
        return;
    plat::ui::Application& app = plat::ui::application();
    TRect over{0, 0, app.screen().width(), app.screen().height()};
    if (const plat::ui::TCustomForm* main = app.mainForm(); main && main->visible())
        over = main->boundsRect();
    // Centred across, but with a third of the spare height above. Over a main window at left 100,
    // top 50, sized 1000 by 800, a 360 by 96 window goes to 420, 284.
    setBounds(over.left + (over.width() - width()) / 2, over.top + (over.height() - height()) / 3,
              width(), height());
}

bool TdownloadWindow::run(TukData& uk, const std::string& url, const std::string& archiveName,
                          std::string& error) {
    // Both are reset here, so that a second run does not start out stopped.
    percent = 0;
    stopped = false;
    place();
    show();
    bool ok = false;
    {
        // This scope ends before hide, so the other windows are enabled again while this one is
        // still up.
        const TinputHeld held(this);
        ok = r_UKpage::downloadAndInstall(uk, url, archiveName, error,
                                          {this, &TdownloadWindow::doProgress});
    }
    hide();
    // The Esc that stopped the download has done its work: its key messages still queued would
    // close the message that tells of the stop before it could be read.
    if (stopped && plat::ui::hasApplication()) {
        plat::ui::Application& app = plat::ui::application();
        // Polled first, so that key events it brings in are caught by the removal too.
        app.backend().pollKeyEvents();
        (void)app.removeMessages([](const plat::ui::TMsg& m) {
            // Other keys stay queued. WM_CHAR carries a character code, but Esc is 27 both as
            // character and as key.
            return (m.message == plat::ui::WM_KEYDOWN || m.message == plat::ui::WM_KEYUP ||
                    m.message == plat::ui::WM_CHAR) &&
                   m.wParam == plat::ui::VK_ESCAPE;
        });
    }
    return ok;
}

void TdownloadWindow::doProgress(plat::TObject* sender) {
    auto* http = dynamic_cast<Thttp*>(sender);
    if (!http)
        return;
    // A repaint and a call of onPercent follow a changed whole percentage, not every read.
    if (const int32_t now = std::clamp(http->percent(), 0, 100); now != percent) {
        percent = now;
        invalidate();
        if (onPercent)
            onPercent(percent);
    }
    // Handling messages here paints the new percentage and lets doClick or keyDown set the flag,
    // so the flag is tested afterwards.
    if (plat::ui::hasApplication())
        plat::ui::application().processMessages();
    // The program's own abort flag is a second way to stop.
    if (os && os->getabort())
        stopped = true;
    if (stopped)
        http->abort = true;
}

void TdownloadWindow::doClick(plat::TObject* sender) {
    if (sender == stopBut)
        stopped = true;
}

void TdownloadWindow::keyDown(uint16_t& key, plat::ui::TShiftState shift) {
    if (key == plat::ui::VK_ESCAPE) {
        stopped = true;
        // A zeroed key counts as handled.
        key = 0;
        return;
    }
    plat::ui::TForm::keyDown(key, shift);
}

void TdownloadWindow::paint() {
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.fillRect(clientRect());
    c.pen().setColor(0x808080);
    // A clear brush makes the rectangle a border alone and leaves the fill beneath it.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.rectangle(clientRect());
    c.font().setName(os && !os->fontname().empty() ? os->fontname() : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 9);
    c.font().setColor(0);
    const std::string caption = wd("downloading");
    c.textOut(gp(12), gp(10), caption);
    const std::string share = std::to_string(percent) + "%";
    c.textOut(width() - gp(12) - c.textWidth(share), gp(10), share);
    const TRect bar{gp(12), gp(34), width() - gp(12), gp(48)};
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(kTrough);
    c.fillRect(bar);
    c.brush().setColor(kBar);
    // Multiplied before dividing, as percent / 100 would be 0 up to 99. A bar 336 wide at 45
    // percent fills 151.
    c.fillRect({bar.left, bar.top, bar.left + bar.width() * percent / 100, bar.bottom});
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(0x505050);
    c.textOut(gp(12), height() - gp(26), wd("Press Esc to stop"));
}

} // namespace qv
