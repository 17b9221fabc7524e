#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class TapplyStyle2;
class TbackUpDB;
class TbackUpLive;
class TcutterPopOut;
class TdataLinkLite;
class Tgob;
class TgobArray;
class TgobSelectPage2;
class TlabelPopOut;
class TstyleChoice;
class Tsidemenu;
class Tsidemenuitem;

// The Actions section of the selection panel: a menu of commands on the selected objects. Some
// change the objects at once (delete, transform, amend labels and texts, cut, crop, restore);
// others record their id in `action` and raise onRefreshMap so that the owner does the map-side
// work (zoom to `x1`..`y2` for 3, redraw). "copy selection to the live layer" (4) makes the copies
// itself and leaves them as the selection on the live layer: the owner's part of 4 is only to
// redraw and to remember the live layer as the query layer. Every command that changes the live
// layer stores a back-up version before and an undo snapshot after.
//
// The host hands over the selection, the query layer's objects (and whether they are the live
// layer's), the live layer's objects, the Criteria page, the back-up and undo stores and its
// events; the pop-ups and pickers go through replaceable hooks.
class TactionPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TactionPage, "r_select")

    // Menu entry ids.
    static constexpr int32_t cmdSaveAs = 1;
    static constexpr int32_t cmdDelete = 2;
    static constexpr int32_t cmdGoTo = 3;
    static constexpr int32_t cmdCopyToLive = 4;
    static constexpr int32_t cmdExport = 5;
    static constexpr int32_t cmdDeselect = 6;
    static constexpr int32_t cmdApplyStyle = 7;
    static constexpr int32_t cmdTransform = 8;
    static constexpr int32_t cmdLabels = 9;
    static constexpr int32_t cmdCut = 10;
    static constexpr int32_t cmdCrop = 11;
    static constexpr int32_t cmdEditAttributes = 12;
    static constexpr int32_t cmdTexts = 13;
    static constexpr int32_t cmdRestore = 20;

    // File kinds asked of onPickFile.
    static constexpr int32_t pickDrawing = 1;
    static constexpr int32_t pickAttributes = 2;

    // wwwKey: whether a three-word address key was set when the panel was made.
    explicit TactionPage(plat::ui::TComponent* aowner, bool wwwKey = false);
    ~TactionPage() override;

    Tsidemenu* sm = nullptr;
    // The selection (shared, never owning its objects).
    TgobArray* fg = nullptr;
    // The query layer's objects and whether they are the live layer's.
    TgobArray* query = nullptr;
    bool fisLive = false;
    // The live layer's objects, its style choice and the query layer's data link.
    TgobArray* live = nullptr;
    TstyleChoice* liveStyle = nullptr;
    TdataLinkLite* dataLink = nullptr;
    // The project's projection code and, for 10000, its EPSG code.
    int32_t projection = 0;
    int32_t epsg = 27700;
    // The Criteria page: its rows and manual selection (not owned).
    TgobSelectPage2* gsp = nullptr;
    TbackUpDB* backups = nullptr;
    TbackUpLive* bul = nullptr;
    // The pop-out of the running amendment, if any.
    TlabelPopOut* labelPanel = nullptr;
    TcutterPopOut* cutterPanel = nullptr;

    plat::TNotifyEvent onRefreshMap;
    plat::TNotifyEvent onRedrawLive;
    plat::TNotifyEvent onEditAttributes;
    // The selection changed (the Selected objects page updates).
    plat::TNotifyEvent onSelChange;

    // The map view as it is now: its edges in map metres, scale and metres per pixel.
    struct Tview {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        double scale = 0;
        double metresPerPixel = 0;
    };
    std::function<Tview()> onView;

    // Modal input, each answering false (or an empty name) for Cancel. The defaults show the
    // program's pickers and pop-ups at the last command's screen point.
    std::function<std::string(int32_t kind)> onPickFile;
    std::function<bool(const std::string& title, const std::string& units, double scale,
                       double& value)>
        onPickValue;
    std::function<bool(double metresPerPixel, double& metres)> onPickDistance;
    std::function<bool(TlabelPopOut&)> onLabelPopOut;
    std::function<bool(TcutterPopOut&)> onCutterPopOut;
    std::function<bool(TapplyStyle2&)> onApplyStyle;
    std::function<void(const std::string&)> onMessage;
    // The "DONE" badge.
    std::function<void()> onDone;

    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t action = 0;
    int32_t screenx = 0;
    int32_t screeny = 0;
    // The collection that held the first object of the last deleted selection.
    TgobArray* holder = nullptr;

    void setLive(bool value);
    // Enables each entry for the selection as it is now.
    void reenter();
    // A clear from outside a command (the panel hiding): acts as "de-select the selection".
    void clearSelection(bool refresh);
    void doClearSelection(bool refresh, bool restore);
    // The section closes: an open amendment pop-out ends as cancelled.
    void doClose();
    // A menu choice: the entry's id and the chosen sub-entry's id (the same for a plain entry).
    void command(int32_t topId, int32_t id);
    [[nodiscard]] bool entryEnabled(int32_t id) const;
    [[nodiscard]] std::string entryCaption(int32_t id) const;

    void doClick(plat::TObject* sender);
    void doPopulateTransform(plat::TObject* sender);
    // The menu fills the page's width.
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    bool wwwKey_ = false;
    Tsidemenuitem* textHeightEntry_ = nullptr;

    [[nodiscard]] int32_t selCount() const;
    [[nodiscard]] bool holdsType(int32_t obtype) const;
    [[nodiscard]] bool liveHasObjects() const;
    void raise(const plat::TNotifyEvent& event);
    void message(const std::string& text);
    void snapshot(const std::string& clue);
    void emptySelection();
    // The collection that holds the first selected object.
    [[nodiscard]] TgobArray* holderOfSelection() const;
    // Removes the selected objects from their collection in one pass.
    void deleteSelection(TgobArray* from);
    void copyToLive();
    void cut();
    void crop();
    void saveAs();
    void exportAttributes();
    void applyStyle();
    void transform(int32_t code);
    void amendLabels(int32_t code);
    void amendTexts(int32_t id);
    bool runLabelPopOut(int32_t code);
    // Each selected object's caption from the three-word address of its seed point.
    bool threeWordCaptions();
};

} // namespace qv
