#pragma once

#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/base/Geometry.h"
#include "platform/ui/Form.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace qv {

namespace r_baseForm_p {
class TcaptionBitmap;
}

using plat::TNotifyEvent;
using plat::TObject;

// The base of the program's main window: a form without the window manager's frame that draws
// its own caption bar (icon or menu box, title, status line, window buttons), moves when the
// caption is dragged, resizes from a 4-pixel band along its edges, maximises itself to the work
// area (the window manager's maximised state is never used), remembers its placement in
// settings.ini and reports the exceptions that reach the message loop.
//
// A subclass calls start once before the form is first shown. Sizes are screen pixels; gp(n) is
// the services object's scaling of n design pixels.
//
// The zones under the mouse (`hit`): 0 none, 1 caption, 2 minimise, 3 maximise or restore,
// 4 close, 5 a resize edge, 6 the menu box, 7 the menu box while pressed, 8 the divide grip
// `xBox`, 9 the status line (only while onOverStatus is set), 10 help.
//
// What the last size change was (`sizeStatus`): 0 a button went down or maximized is being set,
// 1 maximised, 2 restored by maximized := false or minimised, 3 restored by the caption button,
// 4 an edge is being dragged, 5 an edge drag ended.
class TbaseForm : public plat::ui::TForm {
public:
    QV_CLASS_NAMES(TbaseForm, "r_baseForm")

    explicit TbaseForm(plat::ui::TComponent* owner);
    // Frees the pictures; the exception handler and `baseform` are let go when they are this
    // form's.
    ~TbaseForm() override;

    // For the subclass: after each maximise, restore and edge resize.
    TNotifyEvent onInternalSizeChanged;
    // For the subclass: at the end of paint, before onPostPaint.
    TNotifyEvent onInternalPaint;
    // Mouse position (form coordinates) at the last button press or release.
    int32_t x0 = 0;
    int32_t y0 = 0;
    // Mouse x while the divide grip is dragged.
    int32_t mouseX = 0;
    // Caption bar height (set through setCapH).
    int32_t capH = 22;
    int32_t hit = 0;
    // gp(120): the first left edge of the status line.
    int32_t leftx = 120;
    // The status line's left edge in the caption bar.
    int32_t statusx = 120;
    // Width of the text part of the menu box.
    int32_t menuW = 0;
    // Width the current status text needs.
    int32_t captionW = 0;
    // The edge being dragged is the right one, the top one.
    bool rightEdge = false;
    bool topedge = false;
    // The caption is drawn in the active colours. (This hides the form's active(), which says
    // whether the window has the activation; the two differ only inside activation changes.)
    bool active = false;
    // The next resize keeps lastBox instead of recording the current box.
    bool firstResize = false;
    // Handler of a click on the menu box (set through setOnmenu).
    TNotifyEvent fonMenu;
    // The client box under the caption bar.
    TRect fclient;
    // The menu box's button rectangle.
    TRect fmenuBox;
    // The restore box, relative to the top-left corner of the work area.
    TRect lastBox;
    // The divide grip in the caption bar (empty unless the tabbed form sets it).
    TRect xBox;
    // The status line's box in the caption bar.
    TRect fstatusRect;
    bool fmaximized = false;
    std::string fstatus;
    std::string frStatus;
    // Text shown in the menu box after the icon.
    std::string menuStr;
    std::string fTitle;
    // A status mode that shows a file name; nothing uses it.
    std::string fname;
    // The program icon, 32 x 32 on pure red (drawn with red transparent).
    std::unique_ptr<r_baseForm_p::TcaptionBitmap> iconbm;
    // The status line, capH - 2 high.
    std::unique_ptr<r_baseForm_p::TcaptionBitmap> statusBm;
    // The title as drawn for the active and for the inactive window.
    std::unique_ptr<r_baseForm_p::TcaptionBitmap> titlebm;
    std::unique_ptr<r_baseForm_p::TcaptionBitmap> titlebm2;
    // After each activation change (the caption's, not the form's onActivate of the window layer,
    // which this hides).
    TNotifyEvent onActivate;
    // The divide grip is being dragged (sender: the form) or was released (sender: nullptr).
    TNotifyEvent onMoveX;
    // Called last in paint.
    TNotifyEvent onPostPaint;
    // After each size change (see sizeStatus 4 for live edge drags).
    TNotifyEvent onSizeChanged;
    // Around maximise and restore.
    TNotifyEvent onMaximized;
    // After an unhandled exception has been reported.
    TNotifyEvent onError;
    // The mouse entered (sender: the form) or left (sender: nullptr) the status line.
    TNotifyEvent onOverStatus;
    // Screen position of the menu box's bottom-left corner, for the menu handler.
    TPoint menuXY;
    // Handler of the help button; the button exists only while this is set.
    TNotifyEvent onHelp;
    // The control that always fills fclient (none by default).
    plat::ui::TControl* main = nullptr;
    // Caption colour: RGB(172, 200, 234) faded 5 % towards black, RGB(163, 190, 222).
    TColor colour;
    TColor iconTransparentColour = 255;
    // Pen of the window-button glyphs while active.
    TColor linecolour = 0;
    TColor statusFontColour = 0;
    int32_t sizeStatus = 0;
    // Lower limits that setBounds applies.
    int32_t minwidth = 0;
    int32_t minheight = 0;
    // Hint over the help button.
    std::string helpHint;
    // Set by start: settings.ini held a usable placement, and it was that of a maximised form.
    bool hasLastBox = false;
    bool lastMaximized = false;

    // Sets the form up: borderless, its own mouse and resize handlers, the monitor and placement
    // of settings.ini, the caption's pictures, the title "QUORVANE", the application's exception
    // handler. Makes the services object when there is none.
    void start();
    // Stores the height, makes the status line capH - 2 high and draws the title again.
    void setCapH(int32_t value);
    [[nodiscard]] const std::string& title() const { return fTitle; }
    void setTitle(const std::string& value);
    [[nodiscard]] bool maximized() const { return fmaximized; }
    // Maximises to, or restores from, the work area.
    void setMaximized(bool value);
    // Places the restored form on the monitor (monitor 0 for an index out of range) in its
    // default box: 1280 x 720, or two thirds of a monitor larger than 1920 x 1080, centred.
    void setMonitor(int32_t index);
    // Forgets the maximised state and puts the form at 100, 100, 1000 x 720.
    void ResetMonitor();
    // The smallest box holding the work areas of all monitors.
    void workArea(TRect& box) const;
    // Width and height are raised to minwidth and minheight first.
    void setBounds(int32_t aleft, int32_t atop, int32_t awidth, int32_t aheight) override;
    [[nodiscard]] const TNotifyEvent& onMenu() const { return fonMenu; }
    // Stores the handler and measures the menu box.
    void setOnmenu(TNotifyEvent handler);
    [[nodiscard]] const std::string& status() const { return fstatus; }
    // The status text of the caption. A last part in square brackets is drawn in bold white
    // while the window is active. Drawing never raises.
    void setStatus(const std::string& value);
    [[nodiscard]] const std::string& rightStatus() const { return frStatus; }
    void setRStatus(const std::string& value);
    [[nodiscard]] const std::string& filename() const { return fname; }
    // -1 maximise, -2 minimise, -3 restore, -4 close; other codes do nothing.
    void doCommand(int32_t code);
    // Writes the placement to settings.ini ([settings] "last box").
    void closedown();
    // A line of the program log (unit name, class name and text joined by "."), while logging.
    void log(const std::string& text) const;
    // The application's exception handler: logs the report, shows it unless the exception arose
    // during a mouse move, clears the procedure stack; the program goes on.
    void MyExceptionHandler(TObject* sender, const std::exception& e);
    // Sets the services object's font magnification and capH to gp(22) again.
    void SimulateMagnification(double magnification);
    // Draws the menu box raised or pressed.
    void DrawMenuBox(bool pressed);

    // The form's own event handlers, wired by start.
    void doMouseDown(TObject* sender, plat::ui::TMouseButton button, plat::ui::TShiftState shift,
                     int32_t x, int32_t y);
    void doMouseMove(TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doMouseUp(TObject* sender, plat::ui::TMouseButton button, plat::ui::TShiftState shift,
                   int32_t x, int32_t y);
    void doMouseLeave(TObject* sender);
    void doDblClick(TObject* sender);
    void doResize(TObject* sender);

    void wndProc(plat::ui::TMessage& message) override;

protected:
    void paint() override;
    // WM_NCACTIVATE: the caption in active or inactive colours. WM_DISPLAYCHANGE: the form
    // maximised again on its monitor. WM_ERASEBKGND: nothing is erased.
    void wm_ncactivate(plat::ui::TMessage& message);
    void wm_displaychange(plat::ui::TMessage& message);
    void wm_EraseBkGnd(plat::ui::TMessage& message);

private:
    // A box (screen coordinates, 64-bit so that no sum of stored numbers overflows) made fit for
    // the screen: on the monitor holding its centre, else on monitor `preferred`, else on the
    // first; no larger than that monitor's work area, no smaller than a usable window, and moved
    // wholly inside the work area.
    [[nodiscard]] TRect fitToScreen(int64_t aleft, int64_t atop, int64_t awidth, int64_t aheight,
                                    int32_t preferred) const;
    // The hit zone (and its cursor, status-line event and hint) at a point of the form, with no
    // button held.
    void updateHit(int32_t x, int32_t y);
    // The edge test of the hit zones; sets the cursor, rightEdge and topedge.
    bool hitedge(int32_t x, int32_t y);
    // The bounds an edge drag gives with the mouse at x, y.
    void edgeBounds(int32_t x, int32_t y);
    void loadIcon();
    void drawIcon(const TRect& box);
    void drawWindowButtons();
    // Copies a picture to the caption bar when the form is on the screen.
    void toCaption(const r_baseForm_p::TcaptionBitmap& picture, int32_t x, int32_t y);
    [[nodiscard]] int32_t measureMenuW() const;
};

// The program's base form, set by start.
extern TbaseForm* baseform;

} // namespace qv
