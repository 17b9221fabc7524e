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

// The queue names in the server's order (instances left out); empty without a server.
[[nodiscard]] std::vector<std::string> printerNames();
// The server's default queue; empty when there is none.
[[nodiscard]] std::string defaultPrinterName();
// The queue's default paper and resolution; nothing when the queue is unknown or gives neither a
// resolution nor a paper size.
[[nodiscard]] std::optional<PrinterMetrics> printerMetrics(const std::string& name);

// Submits a PDF file as one job of one copy with a title. Empty when the server took the whole
// document, else why it was refused (the server's own message).
[[nodiscard]] std::string printPdfFile(const std::string& name, const std::string& file,
                                       const std::string& title);

} // namespace qv::plat::sys
