#pragma once

#include "controls/Tpick.h"
#include "controls/Tsidemenu.h"
#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv {

class TLLoptions;
class TQVbutton;
class TcanvasBitmap;
class TcheckBox;
class TcoordPanel;
class Tedit;
class TgobArray;
class TlatLong;
class TprojOptions2;
class TsideItem;
class TsidePopOut;
class TviewPanel;
class TviewScroll;

// The Latitude and Longitude group of the Utilities tab: a side menu of three utilities, each
// with its options in the page's pop-out beside the menu and its result in the page's preview
// area. "Generate world map" draws land, sea and a 15 degree graticule in one of six projections
// and saves them as a drawing; "Change projection of file" opens a drawing, KML, GPX or
// georeferenced image and hands it to the change-of-projection panel; "Convert coordinate" shows
// the coordinate converter.
//
// The host gives the menu its side item (`si`), the preview area and the page's pop-out, and has
// the side item's close event call doClose.
class TLLpanel : public Tsidemenu {
public:
    QV_CLASS_NAMES(TLLpanel, "r_LLpanel")

    // Menu entries; the world map's sub-entries are projection codes.
    static constexpr int32_t cmdWorld = 1;
    static constexpr int32_t cmdToProjection = 2;
    static constexpr int32_t cmdToLatLong = 3;
    static constexpr int32_t cmdChangeProjection = 5;
    static constexpr int32_t cmdConvert = 6;

    explicit TLLpanel(plat::ui::TComponent* aowner);
    ~TLLpanel() override;
    TLLpanel(const TLLpanel&) = delete;
    TLLpanel& operator=(const TLLpanel&) = delete;

    TsideItem* si = nullptr;
    std::unique_ptr<TlatLong> ll;
    TLLoptions* options = nullptr;
    TprojOptions2* projOptions = nullptr;
    TcoordPanel* coordOptions = nullptr;
    bool withLand = true;
    bool withSea = true;
    bool withGrid = true;
    std::unique_ptr<TgobArray> g;
    std::unique_ptr<TgobArray> sea;
    std::unique_ptr<TgobArray> grid;
    std::unique_ptr<TgobArray> pg;
    std::unique_ptr<TcanvasBitmap> bm;
    double sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0;
    double smp = 0;
    TviewPanel* vp = nullptr;
    TviewScroll* preview = nullptr;
    TsidePopOut* popOut = nullptr;
    // The land file; empty: "llworld_iso3166.dra" in the program folder.
    std::string landFile;
    // Asked for a file in place of the file picker (open or save, the types, the recent-folder
    // group); empty when cancelled. Also used by the world map options' "Save as".
    std::function<std::string(bool save, const TpickTypes& types, const std::string& group)>
        onPickFile;

    // Borrows the host's preview area and pop-out (the menu hears when they are freed).
    void setPreview(TviewScroll* area);
    void setPopOut(TsidePopOut* out);
    // Runs the chosen utility; with the pop-out as sender, closes the open one.
    void doClick(plat::TObject* sender);
    void doClose(plat::TObject* sender);
    // Rebuilds the world map for the projection code of the menu's last sub-entry.
    void Redraw();
    void Redraw(int32_t code);
    void doDraw(plat::TObject* sender);
    // Opens a file for a change of projection (entries 2, 3 and 5) and shows it; false, with the
    // reason shown and the previous file kept, when the file is refused or cannot be read.
    bool openFile(int32_t id, const std::string& file);
    // The projection code of the map last built.
    [[nodiscard]] int32_t mapCode() const { return code_; }
    // The file picker at the menu's click point, or next to `near` when given.
    [[nodiscard]] std::string pickFile(bool save, const TpickTypes& types, const std::string& group,
                                       const plat::ui::TControl* near = nullptr);

protected:
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;

private:
    void showPopOut(plat::ui::TControl* panel, const std::string& caption);
    void showPreview();
    void freeOptions();
    void buildGraticule(int32_t code);
    void buildSea(int32_t code);
    void prepareLunmere();
    void projectLand(int32_t code);
    void addLine(const Txyvalues& line);
    void drawCollection(TgobArray& collection);
    int32_t topId_ = 0;
    int32_t code_ = 100;
};

// The options of the world map: which layers to draw and save, the centre of the orthographic
// map, "Refresh" and "Save as".
class TLLoptions : public TQVcontrol {
public:
    QV_CLASS_NAMES(TLLoptions, "r_LLpanel")

    explicit TLLoptions(plat::ui::TComponent* aowner);
    ~TLLoptions() override;

    TviewPanel* vp = nullptr;
    TLLpanel* llPanel = nullptr;
    int32_t foption = 100;
    Tedit* latEdit = nullptr;
    Tedit* longEdit = nullptr;
    TcheckBox* landBox = nullptr;
    TcheckBox* seabox = nullptr;
    TcheckBox* gridBox = nullptr;
    TQVbutton* saveBut = nullptr;
    TQVbutton* refreshBut = nullptr;

    [[nodiscard]] int32_t option() const { return foption; }
    void setOption(int32_t code);
    void doClick(plat::TObject* sender);
    void doResize();
    // Writes the map's ticked layers (sea, land, graticule) to a drawing; false when it was not
    // written.
    bool save(const std::string& fileName);

protected:
    void paint() override;
    void resize() override;

private:
    void copyBoxes();
    void refresh();
};

} // namespace qv
