#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv {

class Tbutton;
class TcheckBox;
class TemptyPage;
class TimportPage;
class TlistBox;
class TmicroArray;
class TmicroLibrary;
class TmicroLibraryItem;
class TmicroNum;
class TmicroPage;
class TmicroRange;
class TmicroStyle;
class TmicroStyleEdit;
class TnumberPage;
class TopenFileButton;
class TsymbolEditPage;
class TsymbolSetEdit;
class TstylesEdit;
class Ttab;
class Ttabs;

// The "Style set" page of the style set editor: the style list on the left; on the right the
// one-style editor, the style numbers and the import page on tabs, with the range editor and
// the empty page in the same place; and "Save as the system style set".
class TstylesEdit : public TQVcontrol {
public:
    QV_CLASS_NAMES(TstylesEdit, "r_styleEdit2")

    TstylesEdit(plat::ui::TComponent* aowner, TmicroStyle* style);
    ~TstylesEdit() override;
    TstylesEdit(const TstylesEdit&) = delete;
    TstylesEdit& operator=(const TstylesEdit&) = delete;

    TmicroStyle* fms = nullptr;
    std::string fcaption;
    // The style set index of the entry shown as edited (-1 none).
    int32_t findex = -1;
    std::unique_ptr<TmicroNum> microNum;
    TmicroPage* listpage = nullptr;
    TmicroStyleEdit* mse = nullptr;
    // The selected entries: the attributes page's array.
    TmicroArray* ma = nullptr;
    TmicroRange* range = nullptr;
    TemptyPage* emptyPage = nullptr;
    TimportPage* importPage = nullptr;
    TnumberPage* numberPage = nullptr;
    Ttabs* tabs = nullptr;
    Ttab* editT = nullptr;
    Ttab* numT = nullptr;
    Ttab* importT = nullptr;
    Tbutton* saveBut = nullptr;
    int32_t capH = 18;
    int32_t xdivide = 300;
    // Shows the "DONE" badge after a save; the badge itself when unset.
    std::function<void()> onDone;

    void setCaption(const std::string& text);
    // An index from the first entry after the defaults; negative: the first polygon entry.
    void setIndex(int32_t index);
    void setMli(TmicroLibraryItem* entry);
    void reenter();
    void setOnChanged(plat::TNotifyEvent value) { onChanged = value; }
    // The system style set file ("styles.ini" of the configuration folder).
    [[nodiscard]] static std::string systemStylesFile();
    // Writes the whole style set as the system style set; false (the reason reported) when the
    // file could not be replaced whole.
    bool saveAsSystem();
    void doChanged(plat::TObject* sender);
    void doDefChange(plat::TObject* sender);
    void doRangeChange(plat::TObject* sender);
    void doNameChange(plat::TObject* sender);
    void doChangeSize(plat::TObject* sender);
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    plat::TNotifyEvent onChanged;
    void showEditors(int32_t selected);
};

// The "Custom symbols" page: where the style set takes its custom symbols from (the system
// default symbols, a style or symbol file, or its own), and the symbol page.
class TsymbolSetEdit : public TQVcontrol {
public:
    QV_CLASS_NAMES(TsymbolSetEdit, "r_styleEdit2")

    TsymbolSetEdit(plat::ui::TComponent* aowner, int32_t option, TmicroStyle* style);
    ~TsymbolSetEdit() override;

    TmicroStyle* fms = nullptr;
    int32_t option = 0;
    std::string fname;
    TcheckBox* sysBox = nullptr;
    TcheckBox* fileBox = nullptr;
    TcheckBox* styleBox = nullptr;
    TopenFileButton* openBut = nullptr;
    TsymbolEditPage* sep = nullptr;
    plat::TNotifyEvent onChanged;

    void doClick(plat::TObject* sender);
    void doAbort(plat::TObject* sender);
    void UpdateButtons();
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    [[nodiscard]] TmicroLibrary* library() const;
    void tick(TcheckBox* box);
    // Opens the file button's picker (a seam for tests, which answer it themselves).
public:
    std::function<void()> pickFile;
};

// The style set editor panel: a framed panel with a title bar and close cross, the tabs
// "Style set" and "Custom symbols" and, where the host asks for it, "Refresh map". It changes
// the style set in place; every change reaches the host through the changed handler. Hiding it
// (the cross) raises onHide; the host saves the set and frees the editor.
class TstyleSetEdit : public TQVcontrol {
public:
    QV_CLASS_NAMES(TstyleSetEdit, "r_styleEdit2")

    // The set is not owned and must outlive the editor. `withRefresh` gives the editor its
    // "Refresh map" button (the map page's editors have one).
    TstyleSetEdit(plat::ui::TComponent* aowner, TmicroLibrary* set, bool withRefresh);
    ~TstyleSetEdit() override;
    TstyleSetEdit(const TstyleSetEdit&) = delete;
    TstyleSetEdit& operator=(const TstyleSetEdit&) = delete;

    // The edited style set (not owned) and the style whose set it is.
    TmicroLibrary* set = nullptr;
    TmicroStyle* fms = nullptr;
    std::string fcaption;
    // The symbol option handed to the symbol page (set before "Custom symbols" is first chosen).
    int32_t option = 0;
    Ttabs* tabs = nullptr;
    Ttab* setT = nullptr;
    Ttab* symbolsT = nullptr;
    TstylesEdit* se = nullptr;
    TsymbolSetEdit* sye = nullptr;
    // "Refresh map", or none.
    Tbutton* refreshBut = nullptr;
    int32_t capH = 18;
    // 1 while the pointer is over the close cross.
    int32_t hit = 0;
    // The entry last chosen through setMli.
    TmicroLibraryItem* fmli = nullptr;
    // The style list's list.
    TlistBox* listBox = nullptr;
    plat::TNotifyEvent onHide;
    plat::TNotifyEvent onNeedRefreshMap;

    void setCaption(const std::string& value);
    // Shows the editor in front of its siblings.
    void show();
    void setMli(TmicroLibraryItem* value);
    void setOnChanged(plat::TNotifyEvent value);
    [[nodiscard]] const plat::TNotifyEvent& getOnChanged() const { return onChanged; }
    // The close cross, in client pixels.
    [[nodiscard]] TRect closeBox() const;
    // Shows the set again after the host replaced its entries: the editors let go of the old
    // ones and the list is filled anew.
    void refill();
    void doChanged(plat::TObject* sender);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    plat::TNotifyEvent onChanged;
    // A style made for a set that no style owns: it borrows the set and gives it back.
    std::unique_ptr<TmicroStyle> ownMs_;
};

} // namespace qv
