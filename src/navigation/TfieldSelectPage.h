#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class Tgob;
class TgobArray;
class TlistBox;
class Tmemo;

// The field choice page of the extract panel's "separate by value": the user picks a field of
// the objects, sees the distinct values it takes, and save writes one drawing file per value
// holding the objects with that value.
//
// Listing and writing compare value texts exactly (letter case counts), so every object lands
// in the file of its own value. A value is made safe for a file name (see fileNameOf) and two
// values that come to the same name are told apart with " (2)", " (3)", ...
class TfieldSelectPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TfieldSelectPage, "r_select")

    explicit TfieldSelectPage(plat::ui::TComponent* aowner);
    ~TfieldSelectPage() override;

    // The collection holds at least one text object.
    bool withText = false;
    // The objects (not owned).
    TgobArray* fg = nullptr;
    // The fields; each row's id is a column identifier.
    TlistBox* fieldBox = nullptr;
    // The distinct values of the chosen field, read-only.
    Tmemo* valueBox = nullptr;

    // Fills the field list for the collection, chooses "default style number" and shows its
    // values.
    void setg(TgobArray* collection);
    // Writes one drawing file per listed value into the folder, named prefix, "-", the value
    // and ".dra". False, with the files that failed reported, when any file could not be written
    // (the others are written all the same).
    bool save(const std::string& folder, const std::string& prefix);

    // The chosen field's column identifier; -1 before setg.
    [[nodiscard]] int32_t field() const;
    // The values listed, in the order first met.
    [[nodiscard]] const std::vector<std::string>& values() const { return values_; }
    // An object's value text under a field: "blank" (through the word lookup) for an empty one.
    [[nodiscard]] static std::string valueText(Tgob& gob, int32_t field);
    // The file name (without folder) for a value, prefix "-" value ".dra", with " (copy)" before
    // the extension when copy is above 1: "/", NUL and control characters become "_", and the
    // value is cut (at a character boundary) so that the name fits in 255 bytes.
    [[nodiscard]] static std::string fileNameOf(const std::string& prefix, const std::string& value,
                                                int32_t copy = 1);

    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    // Lists the distinct values of the chosen field.
    void showValues();
    // The objects by value, in the order their values are first met (one pass).
    void group(std::vector<std::string>& values, std::vector<std::vector<Tgob*>>& members) const;
    void layout();

    std::vector<std::string> values_;
};

} // namespace qv
