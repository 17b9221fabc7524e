#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class TboxPage;
class TcomboBox;
class Tedit;
class Tfurniture;
class TmenuItem3;
class Tpageitem;
class TpanelPage;
class Tproject;
class TsideItem;
class Tsidemenu;
class Tsidemenuitem;
class Ttab;
class Ttabs;
class TtemplatePage;
class TtemplateView;

// The panel beside the page design view: the side menu of page design commands, the paper size
// and snap controls shown while the page itself is selected, and the strip of property pages
// shown while a box is selected. In page mode it edits the project's page; in template mode a
// page template file with a page of the view's own.
//
// Every control, menu, tab, property page and the furniture's selection change end in doClick,
// which tells them apart by sender in a fixed order: the side menu, a tab, a property page, the
// panel itself (the zoom to the page scheduled by every resize), the furniture, the paper list,
// the size edits, the snap list.
//
// Boxes are freed by delete, change of type, new, open, import and the system default: first
// every property page lets go of them (their pending delayed changes then find no box) and the
// view forgets them.
class TtemplatePanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TtemplatePanel, "r_Page")

    // Side menu ids.
    enum : int32_t {
        idOpen = 1,
        idSave = 2,
        idSaveAs = 3,
        idAdd = 4,
        idDelete = 5,
        idZoom = 6,
        idSaveDefault = 8,
        idEditDefault = 9,
        idChangeType = 10,
        idNew = 11,
        idSelect = 12,
        idOrder = 14,
    };
    // Tab ids, in tab order.
    enum : int32_t {
        tabNorth = 1,
        tabScale,
        tabImage,
        tabDoc,
        tabMap,
        tabCollar,
        tabGrid,
        tabEdge,
        tabText,
        tabRtf,
        tabLegend,
        tabArrow,
        tabPanel,
    };
    // The file type of page templates, and of projects.
    static constexpr int32_t templateType = 199;
    static constexpr int32_t projectType = 17;

    TtemplatePanel(plat::ui::TComponent* aowner, bool asTemplate);
    ~TtemplatePanel() override;
    TtemplatePanel(const TtemplatePanel&) = delete;
    TtemplatePanel& operator=(const TtemplatePanel&) = delete;

    Tproject* fproject = nullptr;
    bool asTemplate = false;
    bool aspage = true;
    double mapViewX = 0;
    double mapViewY = 0;
    double mapScale = 0;
    Tpageitem* fp = nullptr;
    std::string fname;
    Tsidemenu* sidemenu = nullptr;
    Tsidemenuitem* zoomsmi = nullptr;
    Tsidemenuitem* openSmi = nullptr;
    TcomboBox* paperBox = nullptr;
    Tedit* widedit = nullptr;
    Tedit* heiedit = nullptr;
    TcomboBox* snapBox = nullptr;
    TtemplatePage* tp = nullptr;
    TtemplateView* tv = nullptr;
    Ttabs* tabs = nullptr;
    TpanelPage* panelPage = nullptr;
    // The pages of the other tabs, made the first time their tab is chosen; null until then.
    TboxPage* northPage = nullptr;
    TboxPage* scalePage = nullptr;
    TboxPage* imagePage = nullptr;
    TboxPage* docPage = nullptr;
    TboxPage* mapPage = nullptr;
    TboxPage* collarPage = nullptr;
    TboxPage* gridPage = nullptr;
    TboxPage* edgePage = nullptr;
    TboxPage* textPage = nullptr;
    TboxPage* rtfPage = nullptr;
    TboxPage* legendPage = nullptr;
    TboxPage* arrowPage = nullptr;
    Ttab* panelT = nullptr;
    Ttab* northT = nullptr;
    Ttab* scaleT = nullptr;
    Ttab* imageT = nullptr;
    Ttab* textT = nullptr;
    Ttab* rtfT = nullptr;
    Ttab* mapT = nullptr;
    Ttab* collarT = nullptr;
    Ttab* edgeT = nullptr;
    Ttab* gridT = nullptr;
    Ttab* legT = nullptr;
    Ttab* docT = nullptr;
    Ttab* arrowT = nullptr;
    plat::TNotifyEvent onGoToLegend;
    // Sender: the panel; raised after the project was saved under a new name.
    plat::TNotifyEvent onNewProject;
    std::string pendingprojectname;
    TsideItem* si = nullptr;

    // Asked in place of the file picker: save or open, the file type, the recent group and the
    // screen point; empty for cancelled. The program's picker unless a test sets it.
    std::function<std::string(bool save, int32_t type, const std::string& group, int32_t x,
                              int32_t y)>
        onPickFile;
    // Shows a text in the right-hand field of the main window's status line.
    std::function<void(const std::string&)> onRStatus;
    // Tells the user why something failed; the plain message box unless a test sets it.
    std::function<void(const std::string&)> onMessage;
    // The "DONE" flash; the control library's unless a test sets it.
    std::function<void()> onDone;

    void setTp(TtemplatePage* host);
    void setP(Tpageitem* item);
    void zoomto(Tpageitem& item);
    void updatemenu();
    void refreshFileList();
    void doPopulate(plat::TObject* sender);
    void doBoxmenu(plat::TObject* sender);
    void doCoord(plat::TObject* sender);
    void doForceTab(plat::TObject* sender);
    void doConvert(plat::TObject* sender);
    void doChangeSize(plat::TObject* sender);
    // The design view's mouse enter (also its box-changed notice) and leave.
    using plat::ui::TWinControl::doEnter;
    void doEnter(plat::TObject* sender);
    void doLeave(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    void doClick(plat::TObject* sender);

    // A side menu command: the top item's id, the chosen entry's id (the top id again for an
    // item without entries) and the entry's hint. doClick runs it for the side menu.
    void command(int32_t topId, int32_t id, const std::string& hint);
    void doZoom(int32_t id);

    [[nodiscard]] Tfurniture* furniture() const;
    // The system default page template's path.
    [[nodiscard]] static std::string defaultTemplate();
    // The zoom percentage shown in the "Zoom" item.
    [[nodiscard]] int32_t zoomPercent() const { return fzoom; }
    // The boxes "Select box" lists, in its order (the page first).
    [[nodiscard]] const std::vector<Tpageitem*>& boxMenuBoxes() const { return boxList; }
    // The page of a tab id, null while it is not made.
    [[nodiscard]] TboxPage* pageOf(int32_t tabId) const;
    // Writes the page's sections from the page down to a file whole, or leaves the old file;
    // with a folder, file names become tokens against it. False, the user told why, on failure.
    bool writeTemplate(const std::string& fileName, const std::string& folder);

protected:
    void paint() override;

private:
    void load(int32_t entry, const std::string& hint);
    void addBox(int32_t type);
    void addTemplateBox();
    void deleteBox();
    void changeType(int32_t type);
    void newDesign(int32_t entry);
    void editDefault();
    void selectBox(int32_t id);
    void changeOrder(int32_t entry);
    void saveProject();
    void tabClicked(Ttab* tab);
    void paperChosen();
    void sizeTyped(bool width);
    void snapChosen();
    void drawAndRepaint();
    void setZoomCaption();
    // Every page lets go of the boxes about to be freed (or whose settings are), the view
    // forgets the boxes it points at, and the panel lets go of its own; releaseAll does so for
    // every box of the page but the page itself.
    void releaseBoxes(const std::vector<Tpageitem*>& freed);
    void releaseAll();
    [[nodiscard]] std::vector<TboxPage*> pages() const;
    TboxPage*& pageSlot(int32_t tabId);
    TboxPage* makePage(int32_t tabId);
    void bindPages(Tpageitem& item);
    [[nodiscard]] std::string pick(bool save, int32_t type, const std::string& group);
    void message(const std::string& text);
    void status(const std::string& text);

    int32_t fzoom = 100;
    std::vector<Tpageitem*> boxList;
    bool filled = false;
};

} // namespace qv
