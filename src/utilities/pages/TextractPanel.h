#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class TfieldSelectPage;
class TgobArray;
class TgobSelectPage;
class TsaveFileButton;
class TviewPanelSelect;

// The option panel of "Extract objects" on the vector page: 301 selects objects of a drawing by
// criteria or by hand on the page's selecting view and saves them; 302 writes one drawing file
// per value of a chosen field. "DONE" shows only when every file was written.
class TextractPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TextractPanel, "r_extractPanel")

    explicit TextractPanel(plat::ui::TComponent* aowner);
    ~TextractPanel() override;

    // The drawing's objects (owned by the page).
    TgobArray* fg = nullptr;
    TgobSelectPage* selectPage = nullptr;
    TfieldSelectPage* selectPage2 = nullptr;
    TsaveFileButton* saveBut = nullptr;
    int32_t fcode = 301;
    // The selection changed; the page redraws its selecting view.
    plat::TNotifyEvent onUpdate;
    // Shows a message; the program's information box when not set.
    std::function<void(const std::string&)> onMessage;
    // Shows the "DONE" notice; the program's badge when not set.
    std::function<void()> onDone;

    void setcode(int32_t code);
    void setG(TgobArray* objects);
    // The selecting view's gesture (301).
    void doSelect(plat::TObject* sender);
    void doChanged(plat::TObject* sender);
    // Saves to the save button's file.
    void doClick(plat::TObject* sender);
    void doResize();

protected:
    void resize() override;

private:
    void message(const std::string& text);
    void done();
};

} // namespace qv
