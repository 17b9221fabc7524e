#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TcheckBox;
class TclickChoice;
class Tedit;
class Tlayer;
class TlistBox;
class TopenFileButton;

// The "Click options" page of a layer: what a click on one of the layer's objects does (show its
// attributes, open a document, a web page, run a program or open another project), with one
// command text shared by every action in which tokens between "<" and ">" stand for the clicked
// object's values. The page writes the layer's click choice at once; only a text the choice
// accepts is stored, an invalid one stays in its edit marked invalid. Each edit marks the
// project changed, though the map needs no redraw.
class TclickPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TclickPage, "r_layers")

    explicit TclickPage(plat::ui::TComponent* aowner);

    Tlayer* flayer = nullptr;
    TopenFileButton* openBut = nullptr;
    TcheckBox* multiBox = nullptr;
    TcheckBox* attBox = nullptr;
    TcheckBox* docBox = nullptr;
    TcheckBox* webBox = nullptr;
    TcheckBox* exeBox = nullptr;
    TcheckBox* projBox = nullptr;
    Tedit* docEdit = nullptr;
    Tedit* webEdit = nullptr;
    Tedit* exeEdit = nullptr;
    Tedit* projEdit = nullptr;
    // The edit of the current action, or null for options 0 and 5.
    Tedit* ed = nullptr;
    TlistBox* tokenBox = nullptr;
    // Never raised: a click action needs no map redraw.
    plat::TNotifyEvent onChange;

    void setLayer(Tlayer* layer);
    void updateButtons();
    void updateEdit();
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);

    // The tokens offered for the layer's current action, in list order.
    [[nodiscard]] std::vector<std::string> tokens() const;

protected:
    void paint() override;

private:
    [[nodiscard]] TclickChoice* choice() const;
    [[nodiscard]] Tedit* editOf(uint32_t option) const;
    [[nodiscard]] TcheckBox* boxOf(uint32_t option) const;
    // The bottom of the last check box, for the note of legacy links.
    int32_t lastBoxBottom_ = 0;
};

} // namespace qv
