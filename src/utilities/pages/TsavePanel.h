#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/sys/TStringList.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TcomboBox;
class TepsgPanel;
class TGobCsv;
class TlistBox;
class TQVbutton;
class TsaveFileButton;
class TsidePopOut;

namespace r_utility {

// The option panel of "Import vector file" on the vector page: which features of the file to
// keep, how a CSV or workbook file's columns are read, into which projection latitude and
// longitude are converted, and the drawing file that the page writes. The panel converts and
// writes nothing itself: a chosen name raises onResult (the page writes and tells onResult's
// outcome through `saved`), "Update preview" raises onUpdate.
class TsavePanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TsavePanel, "r_utility")

    // Numeric format ids (the CSV importer's numFormat).
    static constexpr int32_t kEpsgEntry = 10000;

    explicit TsavePanel(plat::ui::TComponent* aowner);
    ~TsavePanel() override;
    TsavePanel(const TsavePanel&) = delete;
    TsavePanel& operator=(const TsavePanel&) = delete;

    int32_t ftype = 0;
    TsidePopOut* sidePopOut = nullptr;
    // The CSV importer of the CSV and workbook routes; freed by the page at every new import.
    std::unique_ptr<TGobCsv> csv;
    TsaveFileButton* saveBut = nullptr;
    // The name the save button offers (without folder and extension).
    std::string suggestedName;
    std::string fname;
    bool fisLL = false;
    int32_t originalFtype = 0;
    int32_t projType = 0;
    int32_t epsgcode = 27700;
    // The selected features: text and tag (the id each carries).
    plat::TStringList fsel;
    TQVbutton* updateBut = nullptr;
    TQVbutton* allBut = nullptr;
    TQVbutton* NoneBut = nullptr;
    TlistBox* listBox = nullptr;
    // The CSV's field names (not owned), or none.
    const plat::TStringList* ffields = nullptr;
    bool valid = false;
    // The CSV column lists: x, east/west, y, north/south, numeric format, z, caption, style
    // number and three-word address.
    TcomboBox* xBox = nullptr;
    TcomboBox* EWbox = nullptr;
    TcomboBox* yBox = nullptr;
    TcomboBox* NSbox = nullptr;
    TcomboBox* formatBox = nullptr;
    TcomboBox* zBox = nullptr;
    TcomboBox* capBox = nullptr;
    TcomboBox* styleBox = nullptr;
    TcomboBox* w3wBox = nullptr;
    TcomboBox* projBox = nullptr;
    TepsgPanel* epsgBox = nullptr;
    // Raised with the panel as sender when a save name was chosen; the page writes the file and
    // sets `saved` (and `failure` when it could not).
    plat::TNotifyEvent onResult;
    plat::TNotifyEvent onUpdate;
    int32_t state = 4;
    bool saved = false;
    std::string failure;
    // Shows a message; the program's information box when not set.
    std::function<void(const std::string&)> onMessage;
    // Shows the "DONE" notice; the program's badge when not set.
    std::function<void()> onDone;

    void setPopOut(TsidePopOut* popOut);
    // The CSV column choices from a field list, or none (nullptr).
    void setcols(const plat::TStringList* fields);
    // The feature choice: each entry's tag is its id (a GeoPackage entry's object type).
    void setfeat(const plat::TStringList* features);
    void setLL(bool value);
    void UpdateHeight();
    void updateProj();
    void doClick(plat::TObject* sender);
    void doResize();
    // The line a GeoPackage feature entry shows for its object type.
    [[nodiscard]] static std::string gpkgLine(const std::string& entry, int32_t obType);
    // Whether the feature list holds a line of this text (what a preview draws and saves).
    [[nodiscard]] bool isSelected(const std::string& text) const;
    [[nodiscard]] bool isSelectedId(int32_t id) const;

protected:
    void paint() override;
    void resize() override;
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;

private:
    [[nodiscard]] std::array<TcomboBox*, 9> columnLists() const;
    void freeColumnLists();
    void readPreference();
    void columnChosen(TcomboBox* box);
    void enableCoordinateLists();
    void message(const std::string& text);
    // Tags of the feature list's lines, in line order.
    std::vector<intptr_t> lineTags_;
    // The feature entries of the lines, in line order.
    std::vector<std::string> lineEntries_;
    // The delayed scroll after a new feature list.
    plat::TObject scrollEvent_;
};

} // namespace r_utility
} // namespace qv
