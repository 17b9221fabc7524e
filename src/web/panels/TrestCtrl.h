#pragma once

#include "platform/ui/ListBox.h"
#include "web/panels/TwebToolPanel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TQVbutton;
class TcomboBox;
class Tedit;
class TlistBox;
class TopenFileButton;
class TsaveFileButton;

// The editor of the user's XYZ tile services ("WMTS.ini"): a list of entries, each a name, a URL
// template and a highest zoom level, with buttons to add and delete services and to import and
// export service files (".wmts", the same form). Each list row holds name "=" template "|" level.
//
// The list goes back to "WMTS.ini" when the panel is freed, and only when the person changed it,
// so that a file the panel could not read is never replaced by an empty list.
class TrestCtrl : public TwebToolPanel {
public:
    QV_CLASS_NAMES(TrestCtrl, "r_wmts")

    static constexpr int32_t kServiceFile = 217;

    explicit TrestCtrl(plat::ui::TComponent* aowner);
    ~TrestCtrl() override;
    TrestCtrl(const TrestCtrl&) = delete;
    TrestCtrl& operator=(const TrestCtrl&) = delete;

    std::vector<std::string> names;
    TlistBox* listBox = nullptr;
    Tedit* nameEdit = nullptr;
    Tedit* urlEdit = nullptr;
    TcomboBox* levelBox = nullptr;
    TQVbutton* newBut = nullptr;
    TQVbutton* delBut = nullptr;
    TopenFileButton* importBut = nullptr;
    TsaveFileButton* exportBut = nullptr;
    int32_t xdivide = 250;
    // The list differs from what was last read from or written to "WMTS.ini".
    bool changed = false;

    // The parts of a list row: the name ends at the first "=", the template at the next "|"
    // (a template holding "|" is cut there), and the level is what follows the last "|".
    struct Tentry {
        std::string name;
        std::string url;
        std::string level;
    };
    [[nodiscard]] static Tentry split(const std::string& row);
    [[nodiscard]] static std::string join(const Tentry& e);
    [[nodiscard]] int32_t count() const;
    [[nodiscard]] Tentry entry(int32_t index) const;

    // Appends the services of a service file, each name made unique against those listed.
    void load(const std::string& file);
    // Writes the list as a service file (replacing it whole); false when it was not written.
    bool saveAs(const std::string& file);
    // Whether a name is taken by an entry other than `except` (letter case ignored).
    [[nodiscard]] bool nameTaken(const std::string& text, int32_t except) const;
    // The name made unique: as it is, or with " (n)" for the first free n from 1.
    [[nodiscard]] std::string uniqueName(const std::string& text) const;

    void doClick(plat::TObject* sender);
    void doResize();

protected:
    void paint() override;
    void resize() override;

private:
    void doDrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);
    void selectEntry();
    void editEntry();
    void enableEditing(bool on);
    bool filling_ = false;
};

} // namespace qv
