#pragma once

#include "controls/r_edit.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <string>

namespace qv {

class TQVdlg;
class Tedit;
class TcheckBox;

// One angle, a latitude or a longitude, edited as decimal degrees, as degrees and decimal
// minutes and as degrees, minutes and seconds, with a box for the southern or western
// hemisphere. As a one-line field it shows the angle as text and, when clicked, expands in a
// dialog with its edits and collapses again afterwards; as a panel (withDlg off) the edits are
// always in place and every change is reported at once.
//
// Angles that are not finite, or of 2^31 degrees and more, are ignored.
class TPickLatLong : public TCustomControl {
public:
    QV_CLASS_NAMES(TPickLatLong, "r_edit")

    explicit TPickLatLong(plat::ui::TComponent* aowner);
    ~TPickLatLong() override;

    TQVdlg* dlg = nullptr;
    // 200 decimal degrees, 201 degrees and decimal minutes, 202 degrees, minutes and seconds.
    int32_t fformat = 202;
    // The height the expanded control needs.
    int32_t fh = 0;
    bool fpositive = true;
    // A latitude (else a longitude).
    bool fNS = false;
    // The first non-zero angle given to setangle.
    double original = 0;
    TColor fcolour = 0xFFFFFF;
    // The angle callers read: negative for south or west.
    double fdecdegrees = 0;
    double fdecMinutes = 0;
    double fseconds = 0;
    int32_t fdegrees = 0;
    int32_t fminutes = 0;
    Tedit* degEdit = nullptr;
    Tedit* minedit = nullptr;
    Tedit* secEdit = nullptr;
    TcheckBox* minusBox = nullptr;
    TRect fbounds;
    bool fenabled = true;
    // After the expanding dialog closed, on OK and on Cancel.
    plat::TNotifyEvent onResult;
    // After every accepted edit or hemisphere change.
    plat::TNotifyEvent onChange;
    // 0: 6, 5 and 3 decimals.
    int32_t decplaces = 0;
    double magnify = 1.0;
    bool withDlg = true;
    std::string title;

    // Sets the angle and every edit's text without raising onChange.
    void setangle(double x);
    void setbounds(int32_t aleft, int32_t atop, int32_t awidth, int32_t aheight);
    void setcolour(TColor colour);
    void setEnabled(bool value) override;
    // The angle as the field shows it, with the hemisphere's word.
    [[nodiscard]] std::string angleText() const;

    void doResize(plat::TObject* sender);
    void doClick(plat::TObject* sender);
    void doShow(plat::TObject* sender);

protected:
    void paint() override;

private:
    [[nodiscard]] int32_t sz(double n) const;
    // The angle and its parts, without touching the edits.
    [[nodiscard]] bool setValue(double x);
    void writeTexts(bool degrees, bool minutes, bool seconds, int32_t d, int32_t m, int32_t s);
    [[nodiscard]] int32_t shownDecimals() const;
    void expand();
};

} // namespace qv
