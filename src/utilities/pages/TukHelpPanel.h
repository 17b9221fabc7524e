#pragma once

#include "foundation/TQVcontrol.h"

#include <functional>
#include <memory>
#include <string>

namespace qv {

class TdownloadWindow;
class ThyperLink;
class TwordWrapLite;

// The help tab's offer to users in the UK of the two free datasets that make the built-in
// basemaps useful: the GB terrain database and the Zoomstack GeoPackage. Only what is missing is
// shown, and a link downloads the dataset's archive and unpacks it into the UK data folder.
class TukHelpPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TukHelpPanel, "r_utility")

    explicit TukHelpPanel(plat::ui::TComponent* aowner);
    ~TukHelpPanel() override;

    bool needTerrain = false;
    bool needZoomstack = false;
    ThyperLink* terrainLink = nullptr;
    ThyperLink* zoomLink = nullptr;
    std::unique_ptr<TwordWrapLite> wwT;
    std::unique_ptr<TwordWrapLite> wwZ;
    // The note below the Zoomstack link, wrapped like the texts above the links: on one line it
    // runs past the panel's edge.
    std::unique_ptr<TwordWrapLite> wwZ2;
    // The last download's failure, empty after a success.
    std::string lastError;
    // Raised when the "DONE" badge is shown after a download.
    std::function<void()> onDone;
    // Given the progress window of a download before it starts (tests watch it).
    std::function<void(TdownloadWindow&)> onDownloadWindow;

    // Works out again what is missing, the height, and whether the panel shows.
    void reenter();
    // In the UK, with both datasets missing.
    [[nodiscard]] bool needtoshow() const;
    // A link: downloads and installs its dataset.
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    // Downloads and unpacks one archive; true after showing "DONE".
    bool download(const std::string& url, const std::string& archiveName);

protected:
    void paint() override;
};

} // namespace qv
