/*
 * Turns an office document into a metafile in two conversions, document to PDF and PDF to EMF,
 * inside a temporary folder, and then loads the EMF; a failure along the way ends as an exception
 * that names the file.
 */
#include "bitmap/TosDraw.h"

#include "bitmap/r_office.h"
#include "platform/gfx/Metafile.h"

#include <stdexcept>

namespace qv {

std::unique_ptr<plat::gfx::Metafile> TosDraw::OLEtoMetafile(const std::string& fileName) {
    const std::string work = r_office::makeWorkFolder("qv-ole");
    if (work.empty())
        throw std::runtime_error("cannot make a temporary folder to render " + fileName);
    const std::string profile = work + "/profile";
    std::string error;
    // The document is laid out as PDF pages, whose first page the drawing import turns into a
    // picture.
    const std::string pdf = r_office::convert(fileName, "pdf", work + "/pdf", profile, "", error);
    std::string emf;
    if (!pdf.empty())
        emf = r_office::convert(pdf, "emf", work + "/emf", profile, "draw_pdf_import", error);
    auto mf = std::make_unique<plat::gfx::Metafile>();
    std::string loadError;
    const bool ok = !emf.empty() && mf->loadFromFile(emf, &loadError);
    // Removed before the outcome is tested, so the throw below does not leave the folder behind.
    r_office::removeTree(work);
    if (!ok)
        throw std::runtime_error("cannot render " + fileName + ": " +
                                 (error.empty() ? loadError : error));
    return mf;
}

} // namespace qv
