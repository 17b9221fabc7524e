#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <memory>

namespace qv {

class TcheckBox;
class TcolourButton;
class TcomboBox;
class Tedit;
class TfontPick;
class TmicroArray;
class TmicroStyle;
class TsliderLite;
class Ttab;
class Ttabs;
class TwordWrapLite;

// The range editor: changes three or more styles of a style set at once. Every control starts
// "unchanged"; a property is written only once the user sets it, to every style, either as one
// value or graded from a start value on the first style to a finish value on the last. Names
// may be numbered with "#" (and "#+n" to add n). Every write marks the entries and their style
// set changed before onchange is raised.
class TmicroRange : public TQVcontrol {
public:
    QV_CLASS_NAMES(TmicroRange, "r_styleEdit2")

    explicit TmicroRange(plat::ui::TComponent* aowner);
    ~TmicroRange() override;
    TmicroRange(const TmicroRange&) = delete;
    TmicroRange& operator=(const TmicroRange&) = delete;

    // The styles edited (not owned); the style of their set (set by the host).
    TmicroArray* fma = nullptr;
    TmicroStyle* ms = nullptr;
    int32_t obType = 0;

    // The remembered choices, -1 while unchanged.
    int32_t fillType = -1;
    int32_t fillmin = -1, fillMax = -1;
    int32_t lineMin = -1, lineMax = -1;
    int32_t hatchMin = -1, hatchMax = -1;
    int32_t symbolMin = -1, symbolMax = -1;
    int32_t textMin = -1, textMax = -1;
    int32_t linetype = -1;
    int32_t hatchType = -1;
    int32_t symbolType = -1;
    int32_t numMin = -1, numMax = -1;
    // The remembered sizes in millimetres (text heights in metres), -1.0 while unchanged.
    double lineMinMM = -1, lineMaxMM = -1;
    double hatchMinMM = -1, hatchMaxMM = -1;
    double SpaceMinMM = -1, spaceMaxMM = -1;
    double dashMinMM = -1, dashMaxMM = -1;
    double gapMinMM = -1, gapMaxMM = -1;
    double HdashMinMM = -1, HdashMaxMM = -1;
    double HgapMinMM = -1, HgapMaxMM = -1;
    double symbolMinMM = -1, symbolMaxMM = -1;

    TcomboBox* fillStyleBox = nullptr;
    TcomboBox* linestylebox = nullptr;
    TcomboBox* symbolStyleBox = nullptr;
    TcolourButton* fillMinBut = nullptr;
    TcolourButton* fillMaxBut = nullptr;
    TsliderLite* opacityBox = nullptr;
    Tedit* widthMinEdit = nullptr;
    Tedit* widthMaxEdit = nullptr;
    Tedit* spaceMinEdit = nullptr;
    Tedit* spaceMaxEdit = nullptr;
    Tedit* dashMinEdit = nullptr;
    Tedit* dashMaxEdit = nullptr;
    Tedit* gapMinEdit = nullptr;
    Tedit* gapMaxEdit = nullptr;
    Tedit* sizeMinEdit = nullptr;
    Tedit* sizeMaxEdit = nullptr;
    Tedit* nameedit = nullptr;
    Tedit* numMinEdit = nullptr;
    Tedit* numMaxEdit = nullptr;
    // Text styles only, made on the first text array.
    TfontPick* fp = nullptr;
    TcheckBox* boldBox = nullptr;
    TcheckBox* italicBox = nullptr;
    TcheckBox* outlineBox = nullptr;
    Ttabs* tabs = nullptr;
    Ttab* nameT = nullptr;
    Ttab* fillT = nullptr;
    Ttab* hatchT = nullptr;
    Ttab* lineT = nullptr;
    Ttab* symbolT = nullptr;
    Ttab* textt = nullptr;
    std::unique_ptr<TwordWrapLite> ww;
    plat::TNotifyEvent onchange;

    // Binds the styles (at least one); every choice becomes unchanged.
    void setma(TmicroArray* entries);
    // Forgets the styles: called before they are freed or leave their set.
    void letGo();
    void doClick(plat::TObject* sender);
    void dodrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    bool fillListFilled_ = false;
    bool lineListFilled_ = false;
    bool symbolListFilled_ = false;
    bool loading_ = false;
    [[nodiscard]] int32_t common(int32_t code) const;
    [[nodiscard]] Ttab* current() const;
    void fillFillList();
    void fillLineList();
    void fillSymbolList();
    void showTab(Ttab* tab);
    void showColours();
    // Selects the item with the id, the first ("unchanged") for -1.
    static void choose(TcomboBox& box, int32_t id);
    // A choice other than the first entry; -1 for "unchanged".
    [[nodiscard]] static int32_t chosen(const TcomboBox& box);
    void written();
    void writeColours();
    void writeSizes(Tedit* minEdit, Tedit* maxEdit);
    void writeNumbers();
    [[nodiscard]] bool polygonSymbols() const;
};

} // namespace qv
