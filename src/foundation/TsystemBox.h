#pragma once

#include "foundation/r_types.h"
#include "platform/ui/Form.h"

#include <cstdint>
#include <string>

namespace qv::plat::ui {
class TLabel;
class TPanel;
} // namespace qv::plat::ui

namespace qv {

// The message box of the desktop's own look, for the reports that must not depend on the
// program's drawing (a failure while freeing objects): a dialog captioned with the program's
// title, a question mark, the text and an OK button, on top of all windows, modal for every
// window of the program, centred over the active window. The OK button, Enter, Esc and the
// window manager's close button close it.
class TsystemBox : public plat::ui::TForm {
public:
    QV_CLASS_NAMES(TsystemBox, "r_base")

    explicit TsystemBox(const std::string& text);

    // Shows the box modally and answers mrOk (mrCancel when the window manager closed it).
    int32_t execute();

    [[nodiscard]] plat::ui::TLabel* textLabel() const { return text_; }
    [[nodiscard]] plat::ui::TPanel* okButton() const { return ok_; }
    // Where the question mark is drawn (client coordinates).
    [[nodiscard]] const TRect& iconRect() const { return icon_; }

protected:
    void paint() override;

private:
    void okClick(TObject* sender);
    void keyDownHandler(TObject* sender, uint16_t& key, plat::ui::TShiftState shift);

    plat::ui::TLabel* text_ = nullptr;
    plat::ui::TPanel* ok_ = nullptr;
    TRect icon_;
    int32_t buttonBarTop_ = 0;
};

} // namespace qv
