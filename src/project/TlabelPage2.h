#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/ui/ListBox.h"
#include "project/TstyleChoice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Tbutton;
class TcheckBox;
class TcomboBox;
class Tedit;
class Tlayer;
class TlabelPage;
class TlistBox;
class TmicroLibraryItem;

// The "Labels" page of a vector layer's properties: which values make up the labels of the
// layer's objects and in which order, whether and between which scales labels show, their
// offset, and the label style (each object's own, a circle or split circle for polygons, or one
// style edited here). Every edit goes straight into the layer's style choice and raises onChange.
class TlabelPage2 : public TQVcontrol {
public:
    QV_CLASS_NAMES(TlabelPage2, "r_layers")

    explicit TlabelPage2(plat::ui::TComponent* aowner);
    ~TlabelPage2() override;

    // Label style ids of backBox (TstyleChoice::labelBackground).
    static constexpr int32_t kOwnStyle = 1;
    static constexpr int32_t kCircle = 2;
    static constexpr int32_t kSplitCircle = 3;
    static constexpr int32_t kOneStyle = 4;

    // How a row of either list looks.
    struct RowLook {
        TColor background = 0xFFFFFF;
        TColor text = 0;
        std::string caption;
    };
    // The look of a row holding option `id` with the stored `text`.
    [[nodiscard]] static RowLook rowLook(int32_t id, const std::string& text, bool selected,
                                         bool enabled);

    Tlayer* flayer = nullptr;
    std::unique_ptr<TmicroLibraryItem> mli;
    TlabelPage* styleTabs = nullptr;
    bool circleMode = false;
    Tbutton* delbut = nullptr;
    Tbutton* upbut = nullptr;
    Tbutton* downBut = nullptr;
    TlistBox* listBox = nullptr;
    TlistBox* listBox2 = nullptr;
    TcomboBox* backBox = nullptr;
    TcomboBox* metresBox = nullptr;
    TcheckBox* HideBox = nullptr;
    TcheckBox* blueBox = nullptr;
    TcheckBox* showBox = nullptr;
    TcheckBox* dupBox = nullptr;
    TcheckBox* OSgapBox = nullptr;
    Tedit* dropInEdit = nullptr;
    Tedit* dropOutEdit = nullptr;
    Tedit* offXedit = nullptr;
    Tedit* offYedit = nullptr;
    Tedit* diaEdit = nullptr;
    plat::TNotifyEvent onChange;
    // The project is on the British National Grid: grid-reference options are offered.
    bool isUK = false;

    // Fills the page from the layer (null empties it).
    void setLayer(Tlayer* layer);
    // Fills the page again from the layer shown.
    void reenter();
    void updateButtons();
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    void dodrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);

protected:
    void paint() override;

private:
    bool filling = false;
    bool combosFilled = false;
    // The rows of listBox and listBox2.
    std::vector<TstyleChoice::TlabelOption> available;
    std::vector<TstyleChoice::TlabelOption> chosen;

    [[nodiscard]] TstyleChoice* choice() const;
    void fillAvailable();
    void showChosen(int32_t selected);
    void updateBack();
    void updateList();
    void cutToCircle();
    [[nodiscard]] bool OSpresent() const;
    void numberEdit(Tedit* edit);
};

} // namespace qv
