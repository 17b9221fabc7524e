#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qv::plat::sys {

// The printing service: the print queues of the CUPS server that CUPS_SERVER (or the user's
// client settings) names, their metrics and the submission of finished jobs. Every call opens its
// own connection, so a server that starts or stops while the program runs is seen at the next
// call; with no server every query answers "no printers".

// One queue's paper and resolution, as its driver describes its defaults. Sizes are in printer
// dots for the portrait paper; the offsets are those of the printable area from the paper's left
// and top edges.
struct PrinterMetrics {
    int dpi = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    int offsetX = 0;
    int offsetY = 0;
    // The paper in portrait orientation, millimetres.
    double widthMM = 0;
    double heightMM = 0;
    // The media name ("iso_a4_210x297mm"), empty when the queue gives none.
    std::string media;
};

// One paper a queue offers: its media name ("iso_a3_297x420mm"), a caption to show ("A3") and
// its size and printable-area margins in millimetres, as the queue describes it.
struct PrinterMedia {
    std::string name;
    std::string caption;
    double widthMM = 0;
    double heightMM = 0;
    double leftMM = 0;
    double topMM = 0;
};

// The queue names in the server's order (instances left out); empty without a server.
[[nodiscard]] std::vector<std::string> printerNames();
// The server's default queue; empty when there is none.
[[nodiscard]] std::string defaultPrinterName();
// The papers the queue offers, in its own order; empty when the queue is unknown.
[[nodiscard]] std::vector<PrinterMedia> printerMedia(const std::string& name);
// The queue's default resolution with the paper named `media` (the queue's default paper when
// empty or when the queue does not offer it; `media` of the answer says which); nothing when the
// queue is unknown or gives neither a resolution nor a paper size.
[[nodiscard]] std::optional<PrinterMetrics> printerMetrics(const std::string& name,
                                                           const std::string& media = {});

// Submits a PDF file as one job of one copy with a title, on the paper named `media` (the
// queue's default when empty), then follows the job until it is printed or fails. Empty when
// the job was printed, or is still waiting in the queue after `waitSeconds`; else why it was
// refused or failed (the server's own message where it gives one). A job held up by a stopped
// printer is a failure, left in the queue to print when the printer is started again.
[[nodiscard]] std::string printPdfFile(const std::string& name, const std::string& file,
                                       const std::string& title, const std::string& media = {},
                                       int waitSeconds = 60);

} // namespace qv::plat::sys
