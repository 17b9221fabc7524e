#pragma once

#include "controls/TmodalControl.h"
#include "platform/sys/Printing.h"

#include <string>
#include <vector>

namespace qv {

class TPrint;
class TcheckBox;
class TcomboBox;

// The printer set-up dialog: the print queue, the paper among those the queue offers, and the
// orientation.
class TprinterDialog : public TmodalControl {
public:
    QV_CLASS_NAMES(TprinterDialog, "r_print")

    explicit TprinterDialog(TPrint& p);
    ~TprinterDialog() override;

    TcomboBox* printerBox = nullptr;
    TcomboBox* paperBox = nullptr;
    TcheckBox* landBox = nullptr;

    // Offers the queues; on OK the chosen queue, paper and orientation become the printer's. True
    // when confirmed.
    bool run(int32_t x, int32_t y);
    // Lists the papers of the queue chosen in printerBox, the printer's paper selected when it is
    // that queue's, else the queue's default paper.
    void doPrinterClick(plat::TObject* sender);
    // The papers listed in paperBox, by its item ids.
    [[nodiscard]] const std::vector<plat::sys::PrinterMedia>& papers() const { return media; }
    // The dialog shown in the middle of the screen for the printer's set-up.
    static bool choose(TPrint& p);

private:
    void doLayout(plat::TObject* sender);
    TPrint& print_;
    [[nodiscard]] std::string chosenQueue() const;
    std::vector<std::string> names;
    std::vector<plat::sys::PrinterMedia> media;
};

} // namespace qv
