#pragma once

#include "controls/Tsidemenu.h"
#include "foundation/TQVcontrol.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TcanvasBitmap;
class TcheckBox;
class TcomboBox;
class Tedit;
class Tmemo;
class TprojPanelLite;
class TQVbutton;
class TsliderLite;
class TukHelpPanel;
class TlatLong2;

// The facts of the computer that the system data lists.
struct TsystemFacts {
    std::string programFile;
    // The program file's last-modified time, local, as "yyyy-mm-dd" and "hh:mm:ss".
    std::string programDate;
    std::string programTime;
    int32_t year = 2000;
    std::string osName;
    bool is64bit = true;
    std::string userName;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    int32_t colourDepth = 24;
    double mmWidth = 0;
    double mmHeight = 0;
    int32_t dpi = 96;
    uint64_t memoryBytes = 0;
    std::string programFolder;
    std::string logFile;
    std::string configFolder;
    std::string tempFolder;
    std::string documents;
    bool administrator = false;
    std::string zoneName;
    double zoneOffsetHours = 0;
    std::string country;
    std::string decimalSeparator = ".";

    // The facts of this computer and this run.
    [[nodiscard]] static TsystemFacts collect();
};

// The Help tab's work area: the option that the system menu chose, as a panel level with the
// chosen menu entry. 1 the computer's details, 2 the screen calibration and interface scaling,
// 4 the preferences, 5 the UK data help. Settings are written as they change; the calibration
// and the preferences take effect at the next start.
class TsystemPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TsystemPage, "r_utility")

    explicit TsystemPage(plat::ui::TComponent* aowner);
    ~TsystemPage() override;

    int32_t foption = 0;
    int32_t topY = 0;
    // The interface magnification and the screen accuracy when the calibration was opened.
    double openingMagnification = 0;
    double openingAccuracy = 100;
    Tmemo* memo = nullptr;
    std::unique_ptr<TcanvasBitmap> bm;
    TQVbutton* copyBut = nullptr;
    TsliderLite* slider = nullptr;
    TsliderLite* slider2 = nullptr;
    Tedit* w3wEdit = nullptr;
    std::string filename;
    TukHelpPanel* ukHelp = nullptr;
    TRect closeBox;
    TcheckBox* maxBox = nullptr;
    TcheckBox* noneBox = nullptr;
    TcheckBox* lastBox = nullptr;
    TcheckBox* namedBox = nullptr;
    TcheckBox* overwriteBox = nullptr;
    TcheckBox* showmenuBox = nullptr;
    std::array<TcomboBox*, 12> fk{};
    TcomboBox* monitorBox = nullptr;
    TprojPanelLite* projPanel = nullptr;
    bool changed = false;
    plat::TNotifyEvent onClose;

    // Hides every control, makes the option's controls on first use, shows them and lays the
    // page out.
    void setOption(int32_t option);
    // The Help tab is shown again: the monitor box only for options 2 and 4, and only with more
    // than one monitor.
    void reenter();
    // The computer's details, one line each.
    void getSystemData(std::vector<std::string>& lines) const;
    [[nodiscard]] static std::vector<std::string> systemDataLines(const TsystemFacts& facts);
    // The change handler of every control; with none it draws the ruler again.
    void doClick(plat::TObject* control);
    void doResize(plat::TObject* sender);

    // One mark of the calibration ruler: its x in the ruler bitmap, its height and its label.
    struct Ttick {
        int32_t x = 0;
        int32_t height = 0;
        std::string label;
    };
    // The ruler's base line end and its marks for `q` pixels a millimetre in a bitmap `width`
    // pixels wide.
    [[nodiscard]] std::vector<Ttick> rulerTicks(double q, int32_t width, int32_t& lineEnd) const;
    // The option's panel on the page.
    [[nodiscard]] TRect panelRect() const;
    // Where the ruler bitmap is drawn.
    [[nodiscard]] TPoint rulerXY() const;

protected:
    void paint() override;
    void mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) override;
    void mouseDown(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                   int32_t y) override;

private:
    std::unique_ptr<TlatLong2> converter_;
    bool filling_ = false;
    void makeSystemData();
    void makeCalibration();
    void makePreferences();
    void showCalibration();
    void showPreferences();
    void layout();
    void drawRuler();
    void fillMonitorBox();
    void writeStartProject(const std::string& value);
    void showStartProject();
    [[nodiscard]] std::string monitorBoxName() const;
    [[nodiscard]] int32_t fkeyTop(std::size_t index) const;
    // The top of what follows the projection chooser on the preferences panel.
    [[nodiscard]] int32_t prefsBelowProjection() const;
    [[nodiscard]] static std::string currentMonitorName();
};

// The Help tab's system menu: the manual, the videos, the computer's details, the calibration,
// the preferences, and whether an update is available (checked when the menu is made).
class TsystemPanel : public Tsidemenu {
public:
    QV_CLASS_NAMES(TsystemPanel, "r_utility")

    explicit TsystemPanel(plat::ui::TComponent* aowner);

    // The program file's last-modified time and the update's date (local date-time values).
    double installDate = 0;
    double dt = 0;
    TsystemPage* systempage = nullptr;
    std::string installFile;

    // The address of the version file: [settings] "update server" + "/v5/version.js"; empty
    // without a server.
    [[nodiscard]] static std::string versionAddress();
    // A menu entry, or the page's close cross (the page as sender).
    void doClick(plat::TObject* sender);

private:
    void checkForUpdate();
    void openWeb(const std::string& page);
};

} // namespace qv
