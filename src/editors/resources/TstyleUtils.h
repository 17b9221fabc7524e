#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv {

class Tedit;
class TlistBox;
class TmicroLibrary;
class TmicroStyle;
class TQVbutton;

// The style utilities page beside the Utilities tab's styles menu: lists the styles of one style
// set with their previews and, by its option, saves chosen styles of a CSV style list as a style
// file (2), saves chosen styles of a style file as a CSV list (3), or deletes, moves, renames and
// sorts the styles of a style file (5), which is written back when the page lets go of it.
//
// The rows leave out the four default entries every set starts with, so row i is the i-th style
// after them.
class TstyleUtils : public TQVcontrol {
public:
    QV_CLASS_NAMES(TstyleUtils, "r_UtilityStyle")

    static constexpr int32_t optImportCsv = 2;
    static constexpr int32_t optExportCsv = 3;
    static constexpr int32_t optCodes = 4;
    static constexpr int32_t optSort = 5;

    explicit TstyleUtils(plat::ui::TComponent* aowner);
    ~TstyleUtils() override;
    TstyleUtils(const TstyleUtils&) = delete;
    TstyleUtils& operator=(const TstyleUtils&) = delete;

    int32_t foption = 0;
    std::string fstyles;
    Tedit* nameEdit = nullptr;
    TQVbutton* delBut = nullptr;
    TQVbutton* upBut = nullptr;
    TQVbutton* downBut = nullptr;
    TQVbutton* alphaBut = nullptr;
    TQVbutton* allBut = nullptr;
    TQVbutton* saveBut = nullptr;
    TlistBox* styleBox = nullptr;
    // The style file's set (options 3 and 5), written back when freed; the CSV list's (option 2).
    std::unique_ptr<TmicroStyle> ms;
    std::unique_ptr<TmicroStyle> ms2;

    // Asked in place of the file picker for the file "Save as" writes (type 104 or 27); empty
    // when cancelled.
    std::function<std::string(int32_t type)> onPickFile;
    std::function<void(const std::string&)> onMessage;
    std::function<void()> onDone;

    [[nodiscard]] int32_t option() const { return foption; }
    // Lets go of the style file (writing it back) and lays the page out for the option.
    void setOption(int32_t option);
    [[nodiscard]] const std::string& stylefile() const { return fstyles; }
    void setstyles(const std::string& file);
    // Writes the chosen styles to a CSV list (27) or a style file (104); other types write
    // nothing. False when nothing was written.
    bool exportStyles(const std::string& file);
    void execute() {}

    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    void doDrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);

protected:
    void paint() override;

private:
    [[nodiscard]] TmicroStyle* listed() const;
    [[nodiscard]] TmicroLibrary* set() const;
    // The index in the set of the first row's entry.
    [[nodiscard]] int32_t first() const;
    void message(const std::string& text);
    void updateButtons();
    void fillRows();
    void moveRows(bool up);
};

} // namespace qv
