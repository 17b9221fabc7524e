#pragma once

#include "controls/TmodalControl.h"
#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/ui/Form.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

namespace plat {
class TStringList;
}
class TDelayedEvent;

// The dark red yes/no question and key/value pop-up. Made for one use and freed by its caller
// (AreYouSure does both). OK is "Yes" (or "Clear" for a key/value list), Cancel is "No".
class TpopMessage2 : public TmodalControl {
public:
    QV_CLASS_NAMES(TpopMessage2, "r_edit2")

    TpopMessage2();

    // The caller's "key=value" lines while a key/value list is shown (not owned); none for a
    // question.
    const plat::TStringList* list = nullptr;
    // The right edge of the key column, from the pop-up's left edge.
    int32_t x1 = 0;
    // Drawn bold at the top left: the question's heading (empty for `question`). Kept apart from
    // the base's own `title`, which stays empty so that the heading is not drawn twice.
    std::string heading;
    // The question, drawn centred (the control's `caption` is the platform's own).
    std::string text;
    TColor fontcolour = 0;

    // The heading "Are you sure?" over the text; true for "Yes". A screen x below 1 centres the
    // pop-up at a third of the screen's height.
    bool areYouSure(int32_t screenx, int32_t screeny, const std::string& atext);
    // At the control's top right corner; without one, 120 pixels left of the screen's centre
    // at a third of its height.
    bool areYouSure(const plat::ui::TControl* control, const std::string& atext);
    // The same without the heading.
    bool question(int32_t screenx, int32_t screeny, const std::string& atext);
    bool question(const plat::ui::TControl* control, const std::string& atext);
    // The lines in two columns with a single "Clear" button; returns when it is closed.
    void showKeyValueList(int32_t screenx, int32_t screeny, const plat::TStringList& alist);
    // Puts the pointer on the "Yes" button so that a click without moving answers yes.
    void doPreShow(plat::TObject* sender);

protected:
    void paint() override;

private:
    bool ask(int32_t screenx, int32_t screeny, const std::string& atext, bool withHeading);
    static TPoint controlPoint(const plat::ui::TControl* control);
    void setTextFont(bool bold);
};

// A yes/no question at a screen point; true for "Yes".
bool AreYouSure(int32_t screenx, int32_t screeny, const std::string& text);
// A yes/no question at the control's top right corner (none: near the screen's centre).
bool AreYouSure(const plat::ui::TControl* control, const std::string& text);

// A borderless, stay-on-top notice of one or more lines that closes on a click anywhere.
class TmessageBox2 : public plat::ui::TForm {
public:
    QV_CLASS_NAMES(TmessageBox2, "r_edit2")

    TmessageBox2();
    ~TmessageBox2() override;

    // One entry a line; the caller fills it before execute.
    std::unique_ptr<plat::TStringList> lines;
    // 0 left, 2 right, 6 centred.
    uint32_t alignment = 6;

    // Sizes, centres and shows the notice modally; nothing happens without lines.
    void execute();

protected:
    void paint() override;

private:
    void doMouseUp(plat::TObject* sender, plat::ui::TMouseButton button,
                   plat::ui::TShiftState shift, int32_t x, int32_t y);
    void setLineFont();
};

// A floating panel with a caption band and a close cross that hosts one other control, which
// goes back to its earlier parent when the panel closes.
class TchildPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TchildPanel, "r_edit2")

    explicit TchildPanel(plat::ui::TComponent* aowner);
    ~TchildPanel() override;

    plat::ui::TControl* fwin = nullptr;
    plat::ui::TWinControl* priorParent = nullptr;
    // 1 while the pointer is over the close box.
    int32_t hit = 0;
    int32_t capH = 0;
    // Raised about 20 ms after the panel closed, with the hosted control as sender. A control
    // freed in the meantime is never reached: the call is dropped.
    plat::TNotifyEvent onclose;

    // Hosts the control (none: gives the hosted one back).
    void setwin(plat::ui::TControl* control);
    // Shows the panel with its top left corner at the screen point, and the hosted control in it.
    void place(int32_t screenx, int32_t screeny);
    // Hides the panel and gives the hosted control back when onclose is set.
    void hide();

    void doresize(plat::TObject* sender);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doclick(plat::TObject* sender);

protected:
    void paint() override;
    void notification(plat::ui::TComponent* acomponent, plat::ui::TOperation operation) override;

private:
    void release();
};

} // namespace qv
