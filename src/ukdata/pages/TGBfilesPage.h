#pragma once

#include "ukdata/pages/TGBpage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TcheckBox;
class ThyperLink;
class TopenFileButton;
class TvecDir;
class TwordWrapLite;
namespace r_pick {
class TopenDirButton;
}

// The page of the UK data panel for the tile-based vector datasets the user obtains from the
// national mapping agency and the land registries: Open Map Local (format 10), VectorMap Local
// (11), MasterMap (12) and the Land Registry index polygons (20). GML files and Land Registry
// shapefiles become one drawing file each in the library folder; VectorMap Local GeoPackages
// are copied there instead.
class TGBfilesPage : public TGBpage {
public:
    QV_CLASS_NAMES(TGBfilesPage, "r_UKpage")

    explicit TGBfilesPage(plat::ui::TComponent* aowner);
    ~TGBfilesPage() override;

    std::string dir;
    std::unique_ptr<TvecDir> vecDir;
    std::unique_ptr<TwordWrapLite> ww;
    std::unique_ptr<TwordWrapLite> ww2;
    ThyperLink* lab = nullptr;
    ThyperLink* lab2 = nullptr;
    int32_t fformat = 10;
    r_pick::TopenDirButton* dirBut = nullptr;
    TcheckBox* optionBox = nullptr;
    TopenFileButton* openBut = nullptr;
    TopenFileButton* openBut2 = nullptr;

    [[nodiscard]] int32_t format() const { return fformat; }
    void setFormat(int32_t value);
    // Lists the tiles of the folder again.
    void refresh();
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    // Imports the chosen files of openBut (folder and names) into the library folder.
    void importChosen(const std::string& folder, const std::vector<std::string>& names);
    [[nodiscard]] std::string helpText() const;

protected:
    void paint() override;

private:
    [[nodiscard]] bool gpkgTiles() const;
    void makeVecDir();
    void setOpenKind();
};

} // namespace qv
