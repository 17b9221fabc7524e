#pragma once

#include "ukdata/pages/TGBpage.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class ThyperLink;
class TwordWrapLite;
namespace r_pick {
class TopenDirButton;
}

// The page of the UK data panel for the ready-made tile datasets of zip archives: the Open Map
// extras (format 14), the water bodies (15) and the Northern Ireland basemap tiles (23). The
// user points the library at a folder of tiles or unpacks a folder of archives into the
// dataset's folder.
class TGBextraPage : public TGBpage {
public:
    QV_CLASS_NAMES(TGBextraPage, "r_UKpage")

    explicit TGBextraPage(plat::ui::TComponent* aowner);
    ~TGBextraPage() override;

    int32_t fformat = 14;
    r_pick::TopenDirButton* dirBut = nullptr;
    r_pick::TopenDirButton* zipBut = nullptr;
    std::unique_ptr<TwordWrapLite> ww;
    std::unique_ptr<TwordWrapLite> ww1;
    ThyperLink* lab = nullptr;
    ThyperLink* lab1 = nullptr;

    [[nodiscard]] int32_t format() const { return fformat; }
    void setFormat(int32_t value);
    // Unpacks the archives of the folder into the dataset's folder.
    void importExtra(const std::string& folder);
    // The folder written below the folder button.
    [[nodiscard]] std::string folder() const;
    [[nodiscard]] std::string helpText() const;
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;
};

} // namespace qv
