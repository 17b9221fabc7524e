#pragma once

#include "controls/r_edit.h"
#include "foundation/r_types.h"
#include "platform/ui/ScrollBar.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qv::plat {
class TStringList;
}
namespace qv::plat::ui {
class TCustomEdit;
}

namespace qv {

class TDelayedEvent;
class TQVbutton;
class TcharPickLt;
class Tedit;
class Tmemo;

// The predefined-text picker: it runs modally under the button and answers the chosen one of the
// texts offered, or nothing when the user chose none. Without a hook of its own the button shows
// the texts as the program's pop-up list.
using TtextPickHook = std::function<std::optional<std::string>(const plat::TStringList& items,
                                                               plat::ui::TControl& under)>;

// A text field with small side buttons: a one-line Tedit (created by this class) or a multi-line
// Tmemo (TMemoPlus), a character-pick button, a predefined-text button, a status colour against a
// list of prohibited names, and one change event and one finish event for the page. The
// multi-line form has its own vertical scroll bar and optional line numbers.
//
// A picked character or predefined text goes into the field at the caret, over the selection;
// the user's clipboard is left alone.
class TeditPlus : public TCustomControl {
public:
    QV_CLASS_NAMES(TeditPlus, "r_edit")

    // The single-line form.
    explicit TeditPlus(plat::ui::TComponent* aowner);
    ~TeditPlus() override;

    int32_t customIndent = 0;
    plat::ui::TScrollBar* scroll = nullptr;
    TQVbutton* tokenBut = nullptr;
    int32_t fsize = 0;
    int32_t ftopline = 0;
    int32_t fhighlit = -1;
    int32_t fstatus = 0;
    plat::ui::TCustomEdit* ce = nullptr;
    bool fenabled = true;
    bool flineNum = false;
    TDelayedEvent* de = nullptr;
    bool fvalid = true;
    Tmemo* memo = nullptr;
    Tedit* edit = nullptr;
    int32_t delay = 0;
    TQVbutton* button = nullptr;
    plat::TNotifyEvent onChange;
    plat::TNotifyEvent onClick;
    plat::TNotifyEvent onFinish;
    // Borrowed lists the page keeps alive while the field lives.
    const plat::TStringList* prohibited = nullptr;
    const plat::TStringList* pickList = nullptr;
    bool singleChar = false;
    bool withCharPick = true;
    bool emptyallowed = true;
    std::string permitted;

    // The character picker while it is open.
    TcharPickLt* charPick = nullptr;

    static TtextPickHook textPicker;

    // Multi-line form: the lines each followed by CR LF; single-line form: the edit's text.
    [[nodiscard]] std::string getText() const;
    // Sets the text without raising onChange.
    void setText(const std::string& value);
    // Reports now a change still waiting out `delay`, so that text about to be set again or
    // read from elsewhere does not lose what the user typed.
    void commitPending();
    [[nodiscard]] int32_t fontsize() const { return fsize; }
    void setSize(int32_t size);
    [[nodiscard]] bool getenabled() const { return fenabled; }
    void setenabled(bool value);
    [[nodiscard]] int32_t status() const { return fstatus; }
    void setstatus(int32_t value);
    [[nodiscard]] bool valid() const { return fvalid; }
    [[nodiscard]] plat::gfx::TFont& getFont();
    [[nodiscard]] bool withLineNumbers() const { return flineNum; }
    void setWithLineNumbers(bool value);
    [[nodiscard]] int32_t topLine() const { return ftopline; }
    [[nodiscard]] int32_t highlitLine() const { return fhighlit; }
    void setHighlitLine(int32_t value);
    // The text the multi-line form sets again at the next paint.
    [[nodiscard]] const std::optional<std::string>& pendingText() const { return pending_; }

    // The change handling (on a change, entering the field, key releases).
    void doChange(plat::TObject* sender);
    // Status from `prohibited`, `permitted` and `emptyallowed` (only with `prohibited`).
    void checkColour();
    void dokeyUp(plat::TObject* sender, uint16_t& key, plat::ui::TShiftState shift);
    void doFinish(plat::TObject* sender);
    void doClick(plat::TObject* sender);
    void doBut(plat::TObject* sender);
    void doScroll(plat::TObject* sender, plat::ui::TScrollCode code, int32_t& pos);
    // Puts the text into the field at the caret over the selection and focuses it.
    void insertText(const std::string& value);
    // Places the inner control and the buttons.
    void layout();

protected:
    // The multi-line form (TMemoPlus).
    TeditPlus(plat::ui::TComponent* aowner, bool multiLine);
    void paint() override;
    void resize() override;

private:
    void build(bool multiLine);
    void noPostDraw(plat::TObject*) {}

    std::optional<std::string> pending_;
    bool inLayout_ = false;
    friend class TMemoPlus;
};

// The multi-line form, with line-list access and the "|"-joined text.
class TMemoPlus : public TeditPlus {
public:
    QV_CLASS_NAMES(TMemoPlus, "r_edit")

    explicit TMemoPlus(plat::ui::TComponent* aowner);

    // The lines joined with "|" (empty for no lines).
    [[nodiscard]] std::string getbartext() const;
    // Pieces at "|", trimmed and unquoted; a quoted stretch is not split; a trailing "|" adds
    // no line.
    void setbartext(const std::string& value);
    void setList(const plat::TStringList& list);
    void getLines(plat::TStringList& list) const;
};

} // namespace qv
