#pragma once

#include "foundation/TQVcontrol.h"
#include "shell/TbaseForm.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

namespace plat::ui {
class TTimer;
}

class TtabForm;

// A tab in the caption bar of a tabbed form: it stands for one page of the window. The page is
// made by the form's onNeedpage handler when the tab is first selected; the tab only refers to
// it (and forgets it when the page is freed).
class TformTab : public TQVcontrol {
public:
    QV_CLASS_NAMES(TformTab, "r_baseForm")

    // A tab of the form, in the program's sans font, gp(18) high, as wide as its caption plus
    // gp(16), with the hand cursor.
    explicit TformTab(TtabForm* aform);
    ~TformTab() override;

    TtabForm* form = nullptr;
    // The tab's picture, painted at (0, 0).
    std::unique_ptr<r_baseForm_p::TcaptionBitmap> bm;
    std::string fname;
    bool fshort = false;
    plat::ui::TWinControl* page = nullptr;
    int32_t id = 0;
    // Extra pixels after the tab in the row.
    int32_t spacer = 0;
    // The form's status text when the tab was last left.
    std::string currentStatusStr;
    // The colour of the cut-off corners: the form's caption colour.
    TColor backcolour = 0;
    // (`colour`, inherited: a pale tint of selcolour that the main window sets; the tab does not
    // draw with it.)
    TColor selcolour = 0;
    TColor nonselcolour;
    TColor nonSelFontColour = 0;

    [[nodiscard]] const std::string& name() const { return fname; }
    // The caption; the tab takes the caption's width.
    void setname(const std::string& value);
    [[nodiscard]] bool isShort() const { return fshort; }
    // A lower tab (gp(16) high) or a full one.
    void setshort(bool value);
    // Draws the picture again and repaints.
    void redraw();

protected:
    void paint() override;
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;
};

// A small button in the caption bar, left of the divide. Types 1 and 5 show a plus, 2 and 6 a
// minus, 3 a right-pointing and 4 a left-pointing triangle.
class TformButton : public TQVcontrol {
public:
    QV_CLASS_NAMES(TformButton, "r_baseForm")

    explicit TformButton(TtabForm* aform);
    ~TformButton() override;

    TtabForm* form = nullptr;
    // The owner is active.
    bool active = false;
    std::unique_ptr<r_baseForm_p::TcaptionBitmap> bm;
    int32_t ftype = 0;
    std::string fname;
    int32_t id = 0;
    // (`colour`, inherited: the owner's caption colour.)

    [[nodiscard]] const std::string& name() const { return fname; }
    void setname(const std::string& value);
    [[nodiscard]] int32_t butType() const { return ftype; }
    void setButType(int32_t value);
    void redraw();

protected:
    void paint() override;

private:
    void fitWidth();
};

// The base form with a row of tabs in its caption bar. Each tab's page is made on its first
// selection and then shown while the tab is selected. The row starts just right of a movable
// divide position (xDivide); the status line follows the last tab, and each tab keeps the
// status text it had when it was left.
//
// xDivide is in design pixels (96 DPI): it is kept within its limits as it stands, and the grip,
// the tab row and the left buttons place it on the screen through gp. The divide drag turns the
// mouse position back into design pixels, so both agree on any screen.
class TtabForm : public TbaseForm {
public:
    QV_CLASS_NAMES(TtabForm, "r_baseForm")

    explicit TtabForm(plat::ui::TComponent* owner);
    // Frees the tabs and the left buttons, then the base form.
    ~TtabForm() override;

    // The tabs and the left buttons in the order they were added (owned by the form).
    std::vector<TformTab*> a;
    std::vector<TformButton*> b;
    TformTab* fsel = nullptr;
    int32_t fx = 200;
    std::string fleft;
    int32_t maxXdivide = 400;
    int32_t minXdivide = 200;
    // The tab of the last completed selection.
    TformTab* priorTab = nullptr;
    // Background of unselected tabs while the form is inactive or the tab disabled.
    TColor disabledColour = 0xFFFFFF;
    // A tab was selected and its page shown (sender: the tab).
    TNotifyEvent onSelect;
    // The selected tab is about to be left (sender: that tab).
    TNotifyEvent onLeaveTab;
    // The tab has no page yet: the handler makes it and stores it in the tab's page.
    TNotifyEvent onNeedpage;
    // The divide was dragged: the form while dragging, nullptr on release.
    TNotifyEvent onXdivide;
    // The form was activated or deactivated (sender: the form).
    TNotifyEvent onActivateForm;
    // A left button was clicked (sender: the button).
    TNotifyEvent onButton;

    // The base form's start, then the divide's limits 200 and 400, xDivide 200, capH gp(22),
    // and the handlers of the divide, resizing and painting.
    void start();
    TformTab* add(const std::string& caption, int32_t id);
    TformButton* addLeftButton(const std::string& caption, int32_t id);
    // Selects the tab at the index as a click would; other indexes do nothing.
    void selectTab(int32_t index);
    // The tab at the index, which the caller keeps in range.
    [[nodiscard]] TformTab* getTab(int32_t index) const {
        return a[static_cast<std::size_t>(index)];
    }
    [[nodiscard]] int32_t tabCount() const { return static_cast<int32_t>(a.size()); }
    // The last tab with the id, or nullptr.
    [[nodiscard]] TformTab* find(int32_t id) const;
    [[nodiscard]] TformTab* selected() const { return fsel; }
    // The selected tab without the rest of a selection (no pages, no events).
    void setSel(TformTab* tab);
    // Lays the row out again; selectFirst selects the first tab when none is selected.
    void redrawtabs(bool selectFirst = true);
    void RefreshButtons();
    [[nodiscard]] int32_t xDivide() const { return fx; }
    // Moves the divide, kept within minXdivide and maxXdivide.
    void setx(int32_t value);
    [[nodiscard]] const std::string& leftStatus() const { return fleft; }
    void setLeftStatus(const std::string& value);

    // The handlers start wires: a click of a tab or a left button, the divide drag, size changes,
    // the internal paint, activation.
    void doClick(TObject* sender);
    void doMoveX(TObject* sender);
    void doResize(TObject* sender);
    void doResize2(TObject* sender);
    void doPaint2(TObject* sender);
    void doActivate(TObject* sender);
    void doDeActivate(TObject* sender);

protected:
    // The tabs follow the form's activation: the window layer has no application-wide activation
    // events, and the form is what the user sees go active and inactive.
    void activate() override;
    void deactivate() override;

private:
    // The page's re-layout 20 ms after a maximise or restore; owned by the form, so that it
    // never runs on a form that is gone.
    std::unique_ptr<plat::ui::TTimer> resizeTimer_;
    void resizeTimerFired(TObject* sender);
};

} // namespace qv
