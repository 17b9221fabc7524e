#pragma once

#include "controls/Tpick.h"
#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"
#include "utilities/r_utilityVec.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TcheckBox;
class TcomboBox;
class Tedit;
class TgobArray;
class TlistBox;
class TopenFileButton;
class TQVbutton;
class TquickButton;
class TsaveFileButton;
class TsidePopOut;
class TsliderLite;
class Tview;
class TviewPanelBox;

// The option panel of one vector operation on the vector page: a button to change the source,
// the operation's own controls, and the buttons that refresh the preview or save the result.
// Every control reports to doClick, which writes the engine's parameters, runs its steps and
// asks the page for a redraw; a save writes a drawing file and shows "DONE" only when the file
// was written, else the reason.
class TvecParam : public TQVcontrol, public TvecPanelLink {
public:
    QV_CLASS_NAMES(TvecParam, "r_vecParam")

    // Ids of the hierarchy save menu: the links as lines, the outline, then 10 + each level.
    static constexpr int32_t kSaveBoundaries = 1;
    static constexpr int32_t kSaveOutline = 10;

    TvecParam(plat::ui::TComponent* aowner, TutilityVec& engine);
    ~TvecParam() override;
    TvecParam(const TvecParam&) = delete;
    TvecParam& operator=(const TvecParam&) = delete;

    TutilityVec* utilVec = nullptr;
    Tview* fview = nullptr;
    bool supress = false;
    int32_t fstep = 0;
    TopenFileButton* openBut = nullptr;
    TopenFileButton* secondBut = nullptr;
    TsaveFileButton* saveBut = nullptr;
    TlistBox* fieldBox = nullptr;
    TlistBox* fieldBox2 = nullptr;
    TcomboBox* duplicateBox = nullptr;
    TcomboBox* numBox = nullptr;
    // The value source of 1101, 1105, 1603 and 1604, or the arrow type of 1111.
    TcomboBox* fieldCombo = nullptr;
    TcomboBox* Hcombo = nullptr;
    TcomboBox* Vcombo = nullptr;
    TsliderLite* lineslider = nullptr;
    TsliderLite* percentSlider = nullptr;
    Tedit* fEdit = nullptr;
    Tedit* Redit = nullptr;
    Tedit* xedit = nullptr;
    Tedit* yedit = nullptr;
    Tedit* x2edit = nullptr;
    Tedit* y2edit = nullptr;
    Tedit* widEdit = nullptr;
    Tedit* minEdit = nullptr;
    Tedit* maxEdit = nullptr;
    Tedit* narrowEdit = nullptr;
    Tedit* snapEdit = nullptr;
    TcheckBox* firstBox = nullptr;
    TcheckBox* lastBox = nullptr;
    TcheckBox* allbox = nullptr;
    TcheckBox* bothBox = nullptr;
    TcheckBox* Abox = nullptr;
    TcheckBox* Bbox = nullptr;
    TcheckBox* notAbox = nullptr;
    TcheckBox* notBbox = nullptr;
    TcheckBox* residualBox = nullptr;
    TcheckBox* inheritAbox = nullptr;
    TcheckBox* inheritBbox = nullptr;
    TcheckBox* mergeBox = nullptr;
    TQVbutton* refreshBut = nullptr;
    TquickButton* quickBut = nullptr;
    // The fly-out panel that hosts the panel and the page's box view of the clip to a box; set
    // through setPopOut and setBoxView, which hear when they are freed.
    TsidePopOut* sidepopOut = nullptr;
    TviewPanelBox* vpb = nullptr;
    // Tells the page that the source collection was reloaded (sender: the panel).
    plat::TNotifyEvent onFileChanged;
    // The page's variable that holds the source; the open button reads the new source into it.
    // When not set the panel keeps the reloaded source itself.
    std::unique_ptr<TgobArray>* sourceVar = nullptr;
    // Asked for a file in place of the file picker (open or save, the types, the group); empty
    // when cancelled.
    std::function<std::string(bool save, const TpickTypes& types, const std::string& group)>
        onPickFile;
    // Shows a message; the program's information box when not set.
    std::function<void(const std::string&)> onMessage;
    // Shows the "DONE" notice; the program's badge when not set.
    std::function<void()> onDone;

    [[nodiscard]] int32_t step() const { return fstep; }
    void setStep(int32_t step) override;
    void setView(Tview* view);
    void setPopOut(TsidePopOut* popOut);
    // The box view reports its drags to the panel, and the clip edits move its sides.
    void setBoxView(TviewPanelBox* box);
    // Frees every child control and empties every control field.
    void clear();
    void doClick(plat::TObject* sender);
    // The hierarchy save menu: text and id of each entry.
    [[nodiscard]] std::vector<std::pair<std::string, int32_t>> hierarchyMenu() const;
    // Saves the hierarchy result of a menu id to the file; false with the reason shown when
    // nothing was written.
    bool saveHierarchy(int32_t menuId, const std::string& file);
    // Group 13's column list: the shared columns of the two files, or the first file's.
    void LoadFields(TlistBox& list);
    void refreshFields();
    void doResize();

protected:
    void paint() override;
    void resize() override;
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;

private:
    // Writes the collection to the file: true and "DONE" when it was written completely, else
    // the reason shown.
    bool writeResult(TgobArray& g, const std::string& file);
    void message(const std::string& text);
    void redraw();
    [[nodiscard]] std::string pickFile(bool save, const TpickTypes& types, const std::string& group,
                                       const plat::ui::TControl* near);
    void buildStep1();
    // Step 1's controls, placed from the top down at buildY_.
    TopenFileButton* addOpenButton(const std::string& caption, const std::string& group);
    Tedit* addEdit(const std::string& text, const std::string& caption, const std::string& unit,
                   int32_t delay = 0);
    TlistBox* addList(const std::string& caption, bool checkList);
    TcheckBox* addBox(const std::string& caption, bool checked, bool radio);
    TQVbutton* addButton(const std::string& caption, bool enabled);
    TQVbutton* addRefreshButton(const std::string& caption, bool enabled);
    TcomboBox* addCombo(const std::string& caption);
    TsliderLite* addSlider(const std::string& caption, double lo, double hi, double pos);
    void addSaveButton(bool enabled);
    void belowList(const TlistBox& list);
    // Each group's controls; the panel's height in design pixels, or 0 to fit the controls.
    int32_t buildTopology();
    int32_t buildClip();
    int32_t buildOverlay();
    int32_t buildAttributeTransfer();
    int32_t buildBuffer();
    int32_t buildDuplicates();
    int32_t buildAppend();
    int32_t buildTransform();
    int32_t buildCaptionChanges();
    int32_t buildTextChanges();
    void enableStep2();
    void openSource(const std::string& file);
    void readSecond(const std::string& file);
    void save(const std::string& file);
    void editChanged(Tedit* edit);
    void clipEdit(Tedit* edit);
    void refresh();
    void applyBuffer();
    // The current collection made a copy of the source as step 1 read it.
    void restoreOriginal();
    void comboChanged(TcomboBox* combo);
    void sliderChanged();
    // Group 16's height and angle as the edit and the value source stand, shown at once.
    void previewTexts();
    // Reads the edits into the engine and runs the operation before a save.
    void prepareSave();
    void radioClick(TcheckBox* box);
    void fillColumns(TlistBox& list, std::initializer_list<std::pair<const char*, int32_t>> words,
                     const char* group, TgobArray* columnsOf);
    [[nodiscard]] TiList checkedIds(const TlistBox& list) const;
    void doQuick(plat::TObject* sender);
    void doPopulate(plat::TObject* sender);
    // The edits and boxes with the caption painted beside them.
    struct Caption {
        plat::ui::TControl* control;
        std::string text;
        std::string unit;
        bool above;
    };
    std::vector<Caption> captions_;
    std::unique_ptr<TgobArray> ownSource_;
    int32_t design_ = 300;
    int32_t buildY_ = 0;
};

// Installs TvecParam as the panel of the vector operations engines created with an owner.
void installVecParam();

} // namespace qv
