#pragma once

#include "controls/TmodalControl.h"

#include <string>
#include <vector>

namespace qv {

class TPrint;
class TcheckBox;
class TcomboBox;

// The printer set-up dialog: the print queue and the orientation. The paper is the queue's own
// default paper, shown for reference.
class TprinterDialog : public TmodalControl {
public:
    QV_CLASS_NAMES(TprinterDialog, "r_print")

    explicit TprinterDialog(TPrint& p);
    ~TprinterDialog() override;

    TcomboBox* printerBox = nullptr;
    TcheckBox* landBox = nullptr;

    // Offers the queues; on OK the chosen queue and orientation become the printer's. True when
    // confirmed.
    bool run(int32_t x, int32_t y);
    // The dialog shown in the middle of the screen for the printer's set-up.
    static bool choose(TPrint& p);

protected:
    void paint() override;

private:
    void doLayout(plat::TObject* sender);
    TPrint& print_;
    std::vector<std::string> names;
};

} // namespace qv
