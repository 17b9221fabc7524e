#pragma once

#include "foundation/TqvObject.h"
#include "platform/ui/Form.h"

#include <memory>
#include <string>

namespace qv {

// A small borderless stay-on-top window with one line of text (its caption), centred on the
// screen: as wide as the text and 60 pixels, 50 pixels high.
class TwaitWnd : public plat::ui::TForm {
public:
    QV_CLASS_NAMES(TwaitWnd, "r_edit")

    explicit TwaitWnd(const std::string& message);

protected:
    void paint() override;
};

// A progress object with a percentage and an abort flag; it can show a TwaitWnd. The one
// instance comes from waitMan().
class TwaitMan : public TqvObject {
public:
    QV_CLASS_NAMES(TwaitMan, "r_edit")

    TwaitMan();
    ~TwaitMan() override;

    // The message window while shown.
    std::unique_ptr<TwaitWnd> ww;
    double fpercent = 0;
    bool faborted = false;
    std::string caption;

    [[nodiscard]] double getPercent() const { return fpercent; }
    // Keeps the value, gives the object's progress the value rounded and tells the services
    // object.
    void setpercent(double value);
    // Percent 0, not aborted.
    void clear();
    void quit() { clear(); }
    void abort() { faborted = true; }
    void addStep(const std::string& text);
    // With a sender (a TqvObject): shows a message window with the sender's key text; without
    // one: hides and frees the window.
    void doShow(plat::TObject* sender);
    void doHide() { doShow(nullptr); }
};

// The one wait manager, made on first use; freed by r_edit::finalization.
TwaitMan& waitMan();

} // namespace qv
