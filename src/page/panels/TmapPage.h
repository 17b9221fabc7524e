#pragma once

#include "page/panels/TboxPage.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

namespace plat {
class TStringList;
}
class TcheckBox;
class TcolourButton;
class Tedit;
class TmenuItem3;
class TopenFileButton;
class TQVbutton;
class TtemplatePanel;
class TtemplateView;

// The "Map" page of a map box: what the box shows (the main map or a project file), whether its
// centre and scale follow the main map or are typed in, gazetteer locations to go to or to save,
// the live preview, and the box as a location map of the page's other map boxes.
//
// Unlike the other pages it redraws its own box in the design view (`Tfurniture::DrawMapItem`)
// instead of raising onChange. While bound it answers the map data's onSpecifyCentre and
// onChangeCentre and the box's onChangeBox; binding another box takes them from the box bound
// before.
class TmapPage : public TboxPage {
public:
    QV_CLASS_NAMES(TmapPage, "r_Page")

    // Menu ids of the gazetteer menu: system gazetteers from 100, entries from 300.
    static constexpr int32_t idMore = 99;
    static constexpr int32_t idProjectGaz = 100;
    static constexpr int32_t idEntry = 300;
    // Entries of a gazetteer listed in the menu at most.
    static constexpr int32_t menuEntries = 21;

    explicit TmapPage(plat::ui::TComponent* aowner);
    ~TmapPage() override;
    TmapPage(const TmapPage&) = delete;
    TmapPage& operator=(const TmapPage&) = delete;

    TtemplatePanel* tp = nullptr;
    bool astemplate = false;
    TtemplateView* tv = nullptr;
    std::string gazName;

    TcheckBox* projectBox = nullptr;
    TcheckBox* fileBox = nullptr;
    TopenFileButton* openBut = nullptr;
    TcheckBox* defaultBox = nullptr;
    TcheckBox* specifyBox = nullptr;
    Tedit* xedit = nullptr;
    Tedit* yedit = nullptr;
    TcheckBox* scaleBox = nullptr;
    TcheckBox* scaleSpecifyBox = nullptr;
    Tedit* scaleEdit = nullptr;
    TQVbutton* gazBut = nullptr;
    TQVbutton* saveGazBut = nullptr;
    TcheckBox* previewBox = nullptr;
    TQVbutton* previewBut = nullptr;
    TcheckBox* locBox = nullptr;
    TcolourButton* colourBut = nullptr;
    Tedit* widEdit = nullptr;

    // Asked in place of the pop-up menu: the chosen node, null when dismissed.
    std::function<TmenuItem3*(TmenuItem3& root)> onPopUp;
    // Asked in place of the gazetteer dialog: the chosen line of the list, empty when cancelled.
    std::function<std::string(const std::vector<std::string>& lines)> onPickLocation;
    // Asked in place of the one-line editor for a location's name: false when cancelled.
    std::function<bool(std::string& text)> onAskName;
    // Tells the user why something was refused; the plain message box unless set.
    std::function<void(const std::string&)> onMessage;
    // The "DONE" flash; the control library's unless set.
    std::function<void()> onDone;

    void setP(Tpageitem* item) override;
    void release(const std::vector<Tpageitem*>& freed) override;
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    // The "Map" tab was clicked again.
    void reenter();
    void doSpecifyCentre(plat::TObject* sender);
    void doChangeCentre(plat::TObject* sender);
    void doChangeBox(plat::TObject* sender);

    // The gazetteer menu's tree under `root`.
    void buildGazMenu(TmenuItem3& root);
    // Acts on a node chosen from the gazetteer menu.
    void gazChosen(const TmenuItem3& item);
    // The project's gazetteer lines, or none.
    [[nodiscard]] plat::TStringList* projectGaz() const;

protected:
    void paint() override;

private:
    void unhook();
    void redrawBox();
    void redrawLocations();
    void previewRule();
    void enablePreviewBox();
    void refresh();
    void showPosition(double x, double y, double scale);
    void applyPosition();
    void locationGiven(const std::string& location);
    void showGazMenu();
    void pickLocation(int32_t listId);
    void saveLocation();
    void message(const std::string& text);
    [[nodiscard]] bool followsMainMap() const;
    [[nodiscard]] bool hasGazetteers() const;
    [[nodiscard]] std::string lookUpName() const;

    Tpageitem* hooked_ = nullptr;
};

} // namespace qv
