#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <string>

namespace qv {

class TGBextraPage;
class TGBfilesPage;
class TGBterpage;
class TGBwoodpage;
class TsideItem;
class TsidePage;
class TsidePopOut;
class Tsidemenu;

// The resources tab's "UK basemap library": a menu of the installable UK datasets. An entry
// opens the dataset's page in the side page's fly-out panel; "OS ZoomStack" opens a file picker
// for the GeoPackage instead.
class TgbPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TgbPanel, "r_UKpage")

    // One menu entry: its caption, its id (the library code) and the fly-out's caption.
    struct Tentry {
        const char* caption;
        int32_t id;
        const char* flyCaption;
    };
    static const Tentry kEntries[11];

    explicit TgbPanel(plat::ui::TComponent* aowner);
    ~TgbPanel() override;

    Tsidemenu* sidemenu = nullptr;
    // The pages, each made on first choice and kept; one terrain page serves codes 13 and 24.
    TGBterpage* terPage = nullptr;
    TGBwoodpage* woodPage = nullptr;
    // The extra-feature pages of formats 14, 15 and 23.
    TGBextraPage* extraPage = nullptr;
    TGBextraPage* waterPage = nullptr;
    TGBextraPage* niPage = nullptr;
    // The dataset-file pages of formats 10, 11, 12 and 20.
    TGBfilesPage* openMapPanel = nullptr;
    TGBfilesPage* vmPage = nullptr;
    TGBfilesPage* mmPage = nullptr;
    TGBfilesPage* regpage = nullptr;
    // Set by the resources page: the side-bar item and the side page whose fly-out shows pages.
    TsideItem* si = nullptr;
    TsidePage* sidePage = nullptr;
    void setSidePage(TsidePage* page);

    void doClick(plat::TObject* sender);
    void doClose(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    // Opens the page of an entry as a menu choice does; false for an id that is no entry.
    bool choose(int32_t id);
    // Stores a Zoomstack GeoPackage chosen by the user and drops the library's renderer, so that
    // the next drawing opens it.
    static void zoomstackChosen(const std::string& file);
    // The page the fly-out shows now (none before a choice).
    [[nodiscard]] plat::ui::TControl* shownPage() const { return shown_; }
    [[nodiscard]] const std::string& shownCaption() const { return shownCaption_; }

protected:
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;

private:
    void pickZoomstack();
    plat::ui::TControl* pageFor(int32_t id);
    // The side page's fly-out, followed by free notification: the side page usually owns this
    // panel, and is half destroyed by the time the panel goes.
    TsidePopOut* fout_ = nullptr;
    plat::ui::TControl* shown_ = nullptr;
    std::string shownCaption_;
};

} // namespace qv
