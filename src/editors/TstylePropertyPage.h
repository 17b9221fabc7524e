#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TcanvasBitmap;
class TcheckBox;
class TcolourButton;
class TcomboBox;
class Tgob;
class TmicroArray;
class TmicroLibraryItem;
class TmicroStyle;
class TsliderLite;

// The one source a style property page (or a control of one) edits, and the rules by which
// style properties are read from it and written to it.
//
// The source is exactly one of: one style set entry, several entries (read through the first
// entry, written to every entry), or one map object (through the style object's own-list rules).
// With no source every property reads 0. A property is "various" only with several entries, when
// the entries differ in it.
//
// Real properties are stored as integers in hundredths (of millimetres on paper, of metres on the
// ground when property 20004 is 1). A value whose hundredths are not finite or do not fit a
// 32-bit integer is refused, and the stored value stays.
class TstyleSource {
public:
    // The style object whose style set and symbols are worked with (not owned).
    TmicroStyle* ms = nullptr;
    // One entry, or the first of several entries (not owned).
    TmicroLibraryItem* mli = nullptr;
    // Several entries (not owned); null unless they are bound.
    TmicroArray* microArray = nullptr;
    // One object (not owned).
    Tgob* gob = nullptr;
    // The object type of the bound entry or object (the first entry's with several).
    int32_t obType = 0;

    // The value of a property in the source; 0 without one.
    [[nodiscard]] int32_t getValue(int32_t code) const;
    // Writes a property to the source: every entry of several, the entry, or the object.
    void setValue(int32_t code, int32_t value);
    // True only with several entries that differ in the property.
    [[nodiscard]] bool isVarious(int32_t code) const;
    // Writes round(value x 100); false, writing nothing, when that is not a finite 32-bit value.
    bool setHundredths(int32_t code, double value);
    // Size on ground: property 20004 is 1.
    [[nodiscard]] bool onGround() const;
    [[nodiscard]] bool oneEntry() const { return mli != nullptr && microArray == nullptr; }
    [[nodiscard]] bool severalEntries() const { return microArray != nullptr; }

    // A number typed in the user's format in hundredths; false for text that is no number or
    // whose hundredths do not fit.
    [[nodiscard]] static bool hundredthsOfText(const std::string& text, int32_t& value);

    // The binders: each clears the other two kinds of source. bindArray answers false for no
    // array or an empty one, binding nothing then.
    void bindEntry(TmicroLibraryItem* entry);
    bool bindArray(TmicroArray* entries);
    void bindObject(Tgob* object);
};

// The common ground of the style property pages (fill, dots, lines, symbols, labels): their
// source, the making of their controls, captions, separators and the preview. A control whose
// property is various shows mixed values and takes no value.
class TstylePropertyPage : public TQVcontrol, public TstyleSource {
public:
    QV_CLASS_NAMES(TstylePropertyPage, "r_styleEdit2")

    explicit TstylePropertyPage(plat::ui::TComponent* aowner);
    ~TstylePropertyPage() override;

    // The picture the preview is drawn on (not owned), or none.
    TcanvasBitmap* bm = nullptr;
    // Where the preview is drawn; empty for none.
    TRect previewBox{};
    // Raised with the page as sender after every change a control makes.
    plat::TNotifyEvent onchange;

    // The binders, each followed by a refresh of the page: one entry, several entries (nothing
    // for no array or an empty one), one object.
    void setmli(TmicroLibraryItem* entry);
    void setMicroArray(TmicroArray* entries);
    void setgob(Tgob* object);

protected:
    // Shows a source just bound; `entryBinding` is set for one entry bound by setmli.
    virtual void showBinding(bool entryBinding) = 0;
    // No array or an empty one was given to setMicroArray.
    virtual void emptyArray(TmicroArray* /*entries*/) {}

    // Where a caption is written beside its control.
    enum class Side { above, left, right };

    // Control makers: each control is a child of the page with its change event on `handler`.
    // A caption, when given, is written at the slider's left.
    TsliderLite* makeSlider(plat::TNotifyEvent handler, double min, double max, int32_t decimals,
                            double step, const std::string& units, bool logarithmic,
                            const std::string& caption = {}, Side side = Side::left);
    TcomboBox* makeCombo(plat::TNotifyEvent handler, int32_t dropDown = 8);
    TcheckBox* makeBox(plat::TNotifyEvent handler, const std::string& caption);
    TcolourButton* makeColourButton(plat::TNotifyEvent handler, const std::string& caption);

    struct Caption {
        plat::ui::TControl* control = nullptr;
        std::string text;
        Side side = Side::above;
    };
    // Captions written by paintCaptions beside their visible controls.
    std::vector<Caption> captions;
    void addCaption(plat::ui::TControl* control, const std::string& text, Side side);
    void setCaptionText(plat::ui::TControl* control, Side side, const std::string& text);
    void paintCaptions();
    // A dotted mid-grey line across the page at y.
    void paintSeparator(int32_t y);
    // With one entry bound and a preview box: the picture at the box's top left, then the
    // entry's sample in the box shrunk by 8 pixels, drawn as an oval for polygons.
    void paintPreview();
    // The page's changes reach the host.
    void changed();
    // The preview box: with a picture, the picture's size 12 pixels from the left and bottom
    // edges, else `plain`; empty when it has no room.
    void placePreview(const TRect& plain);

    // Sets a slider up for a range and scale.
    static void setRange(TsliderLite& s, double min, double max, int32_t decimals, double step,
                         const std::string& units, bool logarithmic, bool higher);
    // Enables or disables any of the page's controls through its own switch.
    static void enable(plat::ui::TControl* control, bool on);
    // Loads a slider with a stored value divided by `divisor` unless the property is various.
    void loadSlider(TsliderLite& s, int32_t code, double divisor);
    void loadBox(TcheckBox& b, int32_t code);
    void loadColour(TcolourButton& b, int32_t code);
    // Selects the item with the stored id; an id not in the list clears the selection.
    void loadCombo(TcomboBox& c, int32_t code);

    void paint() override;
};

// The word of a caption through the translation table of a group.
[[nodiscard]] std::string styleWord(const std::string& group, const std::string& term);

} // namespace qv
