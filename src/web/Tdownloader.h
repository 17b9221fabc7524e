#pragma once

#include "platform/base/Geometry.h"
#include "platform/ui/Form.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace plat::gfx {
class Bitmap;
}
class Tdownload;

// The download window: a small borderless stay-on-top window with the caption "Downloading "
// and the word for the items, a bar with a running strip and the percentage, and the hint that
// Escape aborts. It runs one download, a numbered series (one `execute` per index, the window
// staying up) or a list of "address=target" lines. Escape, held or pressed, stops the download
// under way at its next progress event.
class Tdownloader : public plat::ui::TForm {
public:
    QV_CLASS_NAMES(Tdownloader, "r_download")

    explicit Tdownloader(plat::ui::TComponent* owner = nullptr);
    ~Tdownloader() override;

    std::unique_ptr<Tdownload> dw;
    int32_t cnt = 0;
    int32_t fcnt = 0;
    int32_t numberOfFiles = 1;
    int32_t fpercent = 0;
    std::unique_ptr<plat::gfx::Bitmap> bm;
    std::unique_ptr<plat::gfx::Bitmap> rb;
    std::unique_ptr<plat::gfx::Bitmap> progress;
    plat::TRect box;
    std::string fileStr = "file";

    // File number `index` (from 0) of a series of `count`; the window comes up with index 0.
    bool execute(int32_t index, int32_t count, const std::string& url, const std::string& target);
    // One file with the window shown; the window hides afterwards.
    bool execute(const std::string& url, const std::string& target);
    // Each "address=target" line until the list ends or the user aborts; true when every line
    // ran and succeeded.
    bool execute(const std::vector<std::string>& lines);

    // The caption of the window for the current series.
    [[nodiscard]] std::string caption() const;
    // The overall percentage of the series for the downloader's share of the current file.
    [[nodiscard]] int32_t overallPercent(int32_t filePercent) const;

    void doClick(plat::TObject* sender);
    void redraw();
    void doResize();

protected:
    void paint() override;
    void wndProc(plat::ui::TMessage& message) override;

private:
    void placeAndShow();
};

} // namespace qv
