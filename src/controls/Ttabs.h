#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace qv::plat::gfx {
class Bitmap;
class Canvas;
} // namespace qv::plat::gfx

namespace qv {

class TcanvasBitmap;
class Tgradient;
class TPopHint;
class TQVbutton;
class Tbutton;
class Ttabs;

// An event with a canvas to draw on.
using TcanvasEvent = plat::Delegate<void(plat::TObject* sender, plat::gfx::Canvas& canvas)>;

// One tab of a strip: a name, an id and usually a page (any windowed control) shown under the
// tabs while the tab is selected, optionally with its own strip of sub-tabs.
class Ttab : public plat::TObject {
public:
    QV_CLASS_NAMES(Ttab, "r_tabs")

    explicit Ttab(Ttabs* host);
    ~Ttab() override;

    int32_t leftx = 0;
    plat::ui::TWinControl* fpage = nullptr;
    Ttabs* fhost = nullptr;
    Ttabs* fsub = nullptr; // made on the strip (its owner and parent), freed with the tab
    bool fwithsubtabs = false;
    TRect tabbox{};
    plat::TNotifyEvent onResize;
    plat::TNotifyEvent onPreDisplay; // sender: the page
    plat::TNotifyEvent onLeave;
    plat::TNotifyEvent onIcon;
    plat::TNotifyEvent onNeedPage;
    TcanvasEvent onPostPaint;
    plat::TNotifyEvent onMenu;
    bool selected = false;
    bool enabled = true;
    bool grayed = false;
    bool openedFromMenu = false;
    Tbutton* menuBut = nullptr;
    TColor fontcolour = 0;
    TColor baseLineColour = -1;
    TColor tabcolour = 0xFFFAF5; // (245, 250, 255)
    TColor selectColour = -1;
    int32_t id = 0;
    bool isMenu = false;
    int32_t maxwidth = 0;
    int32_t index = 0;
    int32_t group = 0;
    int32_t leftIndent = 0;
    int32_t topEdge = 0;
    TRect iconRect{};
    const plat::gfx::Bitmap* hoverBm = nullptr;
    bool alwaysShowHint = false;
    std::string hoverCaption;
    std::string dynaCaption;

    [[nodiscard]] plat::ui::TWinControl* page() const { return fpage; }
    [[nodiscard]] Ttabs* tabs() const { return fhost; }
    [[nodiscard]] Ttabs* subTabs() const { return fsub; }
    [[nodiscard]] bool withSubTabs() const { return fwithsubtabs; }
    void setPage(plat::ui::TWinControl* value);
    void setwithsub(bool value);
    // The name shown: the name, with " [dynaCaption]" when that is set.
    [[nodiscard]] std::string shownName() const;

    // The menu button's click: raises onMenu.
    void menuClick(plat::TObject* sender);

private:
    void placeSub();
};

// The owner-drawn tab strip. See the tab for what each tab holds. Selecting runs, in order:
// onNeedPage (when the tab has no page), the old tab's onLeave, onPreSelect, onTab, the tab's
// onResize, onPageShown. A selection asked for while one runs (the selection lets pending
// messages run, so a click can start one) waits until the running one ends.
class Ttabs : public TQVcontrol {
public:
    QV_CLASS_NAMES(Ttabs, "r_tabs")

    // The library's rescale message.
    static constexpr uint32_t kRescale = 32769;

    explicit Ttabs(plat::ui::TComponent* aowner);
    ~Ttabs() override;

    std::unique_ptr<Tgradient> g;
    std::vector<std::unique_ptr<Ttab>> list; // in order; the names are the tabs' names
    std::vector<std::string> names;
    Ttab* fsel = nullptr;
    Ttab* foldsel = nullptr;
    Ttab* hit = nullptr;
    Ttab* fcentre = nullptr;
    bool fenabled = true;
    int32_t showing = 0;
    TRect helpbox{};
    TRect dropBox{};
    std::unique_ptr<TcanvasBitmap> helpbm;
    bool fHideSingle = false;
    TQVbutton* leftBut = nullptr;
    TQVbutton* rightBut = nullptr;
    int32_t ffontsize = 8;
    int32_t fextent = 0;
    TPopHint* ph = nullptr;
    TcanvasEvent onPostDraw;
    TcanvasEvent onPostPaint;
    plat::TNotifyEvent onPreSelect;
    int32_t maxWidth = 0;
    bool tight = false;
    bool suppressProcessmessages = false;
    bool withDropDown = false;
    TColor selTabColour = 0;
    bool grayed = false;
    bool ischoice = false;
    bool DrawOnly = false;
    std::unique_ptr<TcanvasBitmap> bm;
    plat::TNotifyEvent onTab;
    plat::TNotifyEvent onPageShown;
    int32_t firstTab = 0;
    bool centred = false;
    int32_t centreIndent = 0;
    int32_t leftIndent = 0;
    int32_t pageIndent = 0;
    std::string caption;
    std::string helptopic;
    bool withCentreVtab = false;
    TColor baseLineColour = -1;
    TColor highLightColour = 0xFF0000; // (0, 0, 255)
    TColor backcolour = 0xFFFFFF;
    TColor backcolour2 = 0xFAFAFA;
    bool closeOnMouse = false;
    TRect rightRect{};
    TRect leftRect{};

    Ttab* add(const std::string& name);
    Ttab* add(const std::string& name, int32_t id);
    Ttab* add(const std::string& name, const std::string& hint, int32_t id);
    // Frees every tab (pages are detached, not freed); no selection, scroll position 0.
    void clear();
    [[nodiscard]] Ttab* gettab(int32_t index) const;
    [[nodiscard]] Ttab* getIDtab(int32_t id) const;
    [[nodiscard]] int32_t getcount() const { return static_cast<int32_t>(list.size()); }
    [[nodiscard]] std::string getname(int32_t index) const;
    void setname(int32_t index, const std::string& name);
    [[nodiscard]] int32_t IndexOfID(int32_t id) const;
    [[nodiscard]] int32_t indexOf(const Ttab* tab) const;
    [[nodiscard]] int32_t getid() const;
    void setid(int32_t id);
    [[nodiscard]] Ttab* selected() const { return fsel; }
    [[nodiscard]] Ttab* previouslySelected() const { return foldsel; }
    [[nodiscard]] Ttab* centreTab() const { return fcentre; }
    void setSel(Ttab* tab);
    void setEnabled(bool value) override;
    [[nodiscard]] int32_t gettabheight() const;
    // Full layout again.
    void redraw();
    // The tab band only.
    void redrawtabs();
    void setCentre(Ttab* parentTab);
    void setBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
    void scrollLeft(plat::TObject* sender);
    void scrollRight(plat::TObject* sender);

    void wndProc(plat::ui::TMessage& message) override;

protected:
    void paint() override;

private:
    friend class Ttab;
    void doSetSel(Ttab* tab);
    void doResize(plat::TObject* sender);
    void setPagesize(Ttab* tab);
    void placeSubStrip(Ttab* tab);
    [[nodiscard]] bool fixedWidth(const Ttab* tab) const;
    [[nodiscard]] int32_t scrollButtonsRoom() const;
    void scrollToSelected(int32_t limit);
    void paintTabs();
    void mouseMoved(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);
    void mousePressed(plat::TObject* sender, plat::ui::TMouseButton button,
                      plat::ui::TShiftState shift, int32_t x, int32_t y);
    void mouseLeft(plat::TObject* sender);
    void hintClicked(plat::TObject* sender);
    void copyData(plat::ui::TMessage& message);
    void rescale(plat::ui::TMessage& message);
    void pump();
    // The steps of redrawtabs.
    struct Tband;
    [[nodiscard]] Ttab* firstShownTab() const;
    [[nodiscard]] int32_t tabTextWidth(plat::gfx::Canvas& c, const Ttab* t, int32_t iconRoom) const;
    void measureCentring(plat::gfx::Canvas& c, const Tband& b);
    void drawBandBackground(plat::gfx::Canvas& c, const Tband& b);
    int32_t layOutAndDrawRow(plat::gfx::Canvas& c, const Tband& b, Ttab*& lastShownTab);
    void drawTab(plat::gfx::Canvas& c, const Tband& b, Ttab* t, const TRect& box, bool named);
    void drawCaptionAndHelp(plat::gfx::Canvas& c, const Tband& b, int32_t rowRight);
    void drawCentreName(plat::gfx::Canvas& c, const Tband& b);
    void updateScrollButtons();
    void drawDropBox(plat::gfx::Canvas& c, const Tband& b);

    bool selecting_ = false;
    std::deque<Ttab*> queued_;
    Ttab* hintTab_ = nullptr;
    std::string shownHint_;
    const plat::gfx::Bitmap* shownHintBm_ = nullptr;
};

} // namespace qv
