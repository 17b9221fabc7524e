#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class TbackUpDB;
class TbackUpLive;
class Tbutton;
class TcheckBox;
class TcolourButton;
class Tedit;
class Tlayer;
class TmetaClip;
class TopenFileButton;
class TsliderLite;

// The site mask page of the live layer: the mask file (one or more polygons of a drawing file
// marking the user's property or project area), whether it is active and shown while drawing, the
// fade of the outside, the inner band and boundary line along its outline, a preview with the
// total area, and clipping the live layer to the mask. Every change goes straight into the live
// layer's mask and is reported through onChanged.
class TeditMaskPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TeditMaskPage, "r_layers")

    explicit TeditMaskPage(plat::ui::TComponent* aowner);
    ~TeditMaskPage() override;

    TcheckBox* showBox = nullptr;
    TcheckBox* activeBox = nullptr;
    TopenFileButton* openBut = nullptr;
    TsliderLite* intensitySlider = nullptr;
    // The live layer's mask (not owned).
    TmetaClip* fmeta = nullptr;
    TcheckBox* bShowBox = nullptr;
    TcheckBox* metresBox = nullptr;
    TcolourButton* colourBut = nullptr;
    TcolourButton* BcolourBut = nullptr;
    TsliderLite* BpercentSlider = nullptr;
    Tedit* BwidEdit = nullptr;
    Tedit* widEdit = nullptr;
    plat::TNotifyEvent onChanged;
    // After the live layer was clipped to the mask: the map must show it.
    plat::TNotifyEvent onClipLive;
    Tbutton* clipBut = nullptr;
    // The live layer (not owned).
    Tlayer* livelayer = nullptr;
    // The back-up versions stored before the clip, and the undo history that takes a snapshot
    // after it (either may be absent).
    TbackUpDB* backups = nullptr;
    TbackUpLive* bul = nullptr;
    // Says why a clip could not be made; a message box when unset.
    std::function<void(const std::string&)> onMessage;

    // Takes the live layer: its mask is loaded, the clip button enabled while it holds objects.
    void setlayer(Tlayer* layer);
    // The tab opens again: the page is loaded anew from the mask.
    void reenter();
    // Loads the controls from the mask.
    void setMeta(TmetaClip* meta);
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    // Clips the live layer's objects to the mask's polygons: a back-up version first, an undo
    // snapshot "clip" after. A clip that keeps nothing leaves the live layer as it was and says
    // so. True when the layer was clipped.
    bool clipLive();

    // The total area text of the preview: square metres below 10000, hectares below a square
    // kilometre, square kilometres above, with at most 2 decimals.
    [[nodiscard]] static std::string areaText(double squareMetres);

protected:
    void paint() override;

private:
    void enableBoundary();
    void message(const std::string& text);
    // A width from its edit: only a finite number of at least 0 is taken.
    static void readWidth(const Tedit& edit, double& width);
};

} // namespace qv
