#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TlistBox;
class TVantorForm;

// A pop-up list over the main window of the recent projects and the recent layer files. A
// choice hides the list and, once the click is over, opens the project or adds the layer
// through the macro language, with redraws held back while the macro lines run. The main window
// frees it when a click lands outside it. Needs the services object.
class TstartList : public TQVcontrol {
public:
    QV_CLASS_NAMES(TstartList, "VantorMain")

    // The ids of the list's items.
    static constexpr int32_t kRecentProject = 0;
    static constexpr int32_t kBrowse = 1;
    static constexpr int32_t kHeading = 2;
    static constexpr int32_t kRecentLayer = 3;
    static constexpr int32_t kMaxProjects = 16;
    static constexpr int32_t kMaxLayers = 10;

    // Hidden on the main window, above its other controls.
    explicit TstartList(TVantorForm& form);
    ~TstartList() override;
    TstartList(const TstartList&) = delete;
    TstartList& operator=(const TstartList&) = delete;

    TlistBox* lb = nullptr;
    // The macro lines of the last choice.
    std::vector<std::string> lastLines;
    // A choice is being carried out (its picker or its macro lines are running).
    bool busy = false;

    // Fills the list and shows it centred on the main window, a third down; shows nothing when
    // there is no recent project.
    void display();
    // The window: hidden. The list: a choice, handled 10 ms later. The deferred event: the
    // choice made.
    void doClick(plat::TObject* sender);
    void doChangeOver(plat::TObject* sender);
    void dodrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    TVantorForm& fform;
    // The height of the heading strip above the list.
    [[nodiscard]] int32_t headingHeight() const;
    // What the chosen item asks for, as macro lines (none when the picker was cancelled).
    [[nodiscard]] std::vector<std::string> linesOfChoice();
    void runLines(const std::vector<std::string>& lines);
};

} // namespace qv
