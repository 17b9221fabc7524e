#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class TcanvasBitmap;
class TshortMan;
namespace plat {
class TStringList;
}

// The shortcut bar: the project's shortcuts as a column of buttons under a small title strip in
// the top left corner of the map view, hidden while the list is empty. Pressing a button hands
// its line to the shortcut manager, which carries it out 50 ms later, once the press is over.
//
// Rows: the title strip is `capH` high, then button i from y = i x h + capH, h + 1 pixels high,
// so that neighbouring borders overlap by one pixel. Only the rows inside the parent's client
// area are painted, and a caption is drawn from at most its first 256 bytes.
class TshortGroup : public TQVcontrol {
public:
    QV_CLASS_NAMES(TshortGroup, "r_navigate")

    // A child of the view panel, 12 pixels in from its top left corner.
    explicit TshortGroup(plat::ui::TComponent* viewPanel);
    ~TshortGroup() override;
    TshortGroup(const TshortGroup&) = delete;
    TshortGroup& operator=(const TshortGroup&) = delete;

    // The list shown (not owned) and the manager that carries a shortcut out.
    plat::TStringList* fshortcuts = nullptr;
    TshortMan* shortMan = nullptr;
    int32_t h = 22;
    int32_t capH = 12;
    // The button under the pointer, -1 for none.
    int32_t hit = -1;
    // One button is drawn here before it is copied to the bar.
    std::unique_ptr<TcanvasBitmap> bm;

    // The caption of a line (its name part up to "|") and its hint (the rest of the name part).
    [[nodiscard]] static std::string captionOf(const std::string& line);
    [[nodiscard]] static std::string hintOf(const std::string& line);

    // Shows the list and becomes its change handler.
    void setList(plat::TStringList* list);
    // Applies the current list again.
    void doUpdate(plat::TObject* sender);
    // Repaints the band of one button; nothing for an index outside the list.
    void refresh(int32_t index);
    // The button at a client y, -1 for the title strip and below the last button.
    [[nodiscard]] int32_t buttonAt(int32_t y) const;

    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doMouseDown(plat::TObject* sender, plat::ui::TMouseButton button,
                     plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doMouseLeave(plat::TObject* sender);
    // The list changed: the bar is applied again once the change is over, so that a list
    // filled line by line is measured once.
    void doListChange(plat::TObject* sender);
    void doDeferredUpdate(plat::TObject* sender);

protected:
    void paint() override;

private:
    [[nodiscard]] int32_t count() const;
    void setFont(plat::gfx::Canvas& c, double size, double spacing) const;
    void drawButton(plat::gfx::Canvas& c, int32_t index);
    bool updatePending_ = false;
};

} // namespace qv
