#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class Tbutton;
class Tedit;
class TlistBox;
class TsaveFileButton;
namespace r_pick {
class TopenDirButton;
}

// Rescales one image, or reduces the images of a set from one folder, by one factor, writing
// each in the chosen format with a world file whose pixel size follows the factor.
class TsizeOptions : public TQVcontrol {
public:
    QV_CLASS_NAMES(TsizeOptions, "r_utilityBm")

    explicit TsizeOptions(plat::ui::TComponent* aowner);
    ~TsizeOptions() override;

    Tedit* multedit = nullptr;
    double f = 1;
    std::string targetdir;
    std::string sourcedir;
    std::string fname;
    TlistBox* formatBox = nullptr;
    Tbutton* cancelBut = nullptr;
    Tbutton* okBut = nullptr;
    r_pick::TopenDirButton* dirBut = nullptr;
    TsaveFileButton* saveBut = nullptr;
    std::vector<std::string> files;
    plat::TNotifyEvent onFinish;
    // Shows that every file was written (the "DONE" badge by default).
    std::function<void()> onDone;

    // The folder (ending in "/") and the chosen names in it.
    void setSource(const std::string& folder, const std::vector<std::string>& names);
    void doClick(plat::TObject* sender);
    // The file type of the selected format (4 TIFF, 5 JPEG, 3 BMP).
    [[nodiscard]] int32_t format() const;
    // Resizes one image into the target; false with the reason in `why`.
    bool resizeOne(const std::string& source, const std::string& target, std::string& why);
    // The target of a name of the set: the target folder, the name with the format's extension,
    // "(1)" before the extension when that would be the source itself.
    [[nodiscard]] std::string targetFor(const std::string& file) const;

protected:
    void paint() override;
    void resize() override;

private:
    void readFactor();
    void runSet();
    void runOne(const std::string& target);
    void finished();
};

} // namespace qv
