#pragma once

#include "controls/TcomboBox.h"
#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

class Tedit;

// A drop-down list of the installed fonts; each entry shows "Abc" in its own face and then the
// name. While the list is open the user's recent fonts (at most six, most recent first) stand
// at the top, tinted, with a line under the last of them. Each entry's id is its tag: 0 an
// entry of the full list, 1 a recent font, 2 the last recent font.
class TfontPick : public TcomboBox {
public:
    QV_CLASS_NAMES(TfontPick, "r_edit")

    explicit TfontPick(plat::ui::TComponent* aowner);
    ~TfontPick() override;

    std::string ffontname;
    TColor fbackColour = 0xFFFFFF;
    // A font was chosen and onClick is not set.
    plat::TNotifyEvent onChange;
    // A font was chosen.
    plat::TNotifyEvent onClick;
    // When set, the fonts offered instead of all installed fonts.
    std::optional<std::vector<std::string>> reducedList;

    [[nodiscard]] const std::string& fontname() const { return ffontname; }
    // Fills the list on first use and selects the font; a font that is not in the list selects
    // Arial, and without Arial the first font. An empty list selects nothing.
    void setname(const std::string& fontName);
    // The tag of an entry (-1 outside the list).
    [[nodiscard]] int32_t tag(int32_t index) const { return getID(index); }

    void wndProc(plat::ui::TMessage& message) override;

protected:
    void drawItem(int32_t index, const TRect& rect, plat::ui::TOwnerDrawState state) override;
    void dropDown() override;
    void click() override;

private:
    void fill();
    void selectFont(const std::string& fontName);
    [[nodiscard]] int32_t find(const std::string& fontName) const;
};

// A font picker with a size box in millimetres below it, captioned.
class TfontSimple : public TQVcontrol {
public:
    QV_CLASS_NAMES(TfontSimple, "r_edit")

    explicit TfontSimple(plat::ui::TComponent* aowner);
    ~TfontSimple() override;

    std::string fname;
    double fsize = 2.7;
    TfontPick* fp = nullptr;
    Tedit* edit = nullptr;
    plat::TNotifyEvent onChange;
    bool withBorder = false;
    TColor backColour = 0;

    [[nodiscard]] const std::string& fontname() const { return fname; }
    void setname(const std::string& fontName);
    [[nodiscard]] double sizeMM() const { return fsize; }
    // Shown with at most 2 decimals.
    void setSize(double millimetres);

protected:
    void paint() override;
    void resize() override;

private:
    void doChange(plat::TObject* sender);
    void layout();
};

} // namespace qv
