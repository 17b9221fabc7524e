#pragma once

#include "ukdata/pages/TGBpage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TQVbutton;
class TdownloadWindow;
class ThyperLink;
class TwordWrapLite;
namespace r_pick {
class TopenDirButton;
}

// The terrain page of the UK data panel, one object for GB terrain (dataset 13) and Northern
// Ireland terrain (24): the one-step download of the GB terrain database, the folder of terrain
// tiles, and tiles built from plain or zipped ESRI ASCII grids; the tiles of a folder are
// outlined on the locator picture and counted with their extent.
class TGBterpage : public TGBpage {
public:
    QV_CLASS_NAMES(TGBterpage, "r_UKpage")

    explicit TGBterpage(plat::ui::TComponent* aowner);
    ~TGBterpage() override;

    // The dataset's folder.
    std::string dir;
    // One grid box per tile of a GB tile folder; empty over the terrain database.
    struct Tbox {
        double x1, y1, x2, y2;
    };
    std::vector<Tbox> g;
    TQVbutton* downBut = nullptr;
    r_pick::TopenDirButton* dirBut = nullptr;
    r_pick::TopenDirButton* ascBut = nullptr;
    r_pick::TopenDirButton* zascBut = nullptr;
    std::unique_ptr<TwordWrapLite> ww;
    ThyperLink* lab = nullptr;
    int32_t dataset = 13;
    // The last download's failure, empty after a success.
    std::string lastError;
    // Raised when the "DONE" badge is shown after a download.
    std::function<void()> onDone;
    // Given the progress window of a download before it starts (tests watch it).
    std::function<void(TdownloadWindow&)> onDownloadWindow;

    void setDataset(int32_t value);
    // Reads the set again: controls enabled by its kind, the tile outlines.
    void refresh();
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    // Downloads and installs the GB terrain database; true with the "DONE" badge shown.
    bool download();
    [[nodiscard]] bool overDatabase() const;
    [[nodiscard]] std::string helpText() const;

protected:
    void paint() override;

private:
    bool pictureTried_ = false;
};

} // namespace qv
