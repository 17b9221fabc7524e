#pragma once

#include "foundation/TqvObject.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace qv {

class TgenericGML;
class TgobArray;
class TMasterMap;
class TOpenMap;
class TVectorMapLocal;
namespace plat {
class TStringList;
}

// Opens a GML file, tells from its opening tags which of the national mapping agency's products
// it holds, and reads it with that product's importer when the caller accepts the product. The
// caller then takes the collection and the feature list with releaseGandFeatures.
class Tgml2 : public TqvObject {
public:
    QV_CLASS_NAMES(Tgml2, "r_osGml")

    // Product codes.
    static constexpr int32_t fmtPlainGml = 0;
    static constexpr int32_t fmtOpenMap = 1;
    static constexpr int32_t fmtVectorMap = 2;
    static constexpr int32_t fmtMasterMap = 3;

    // What a caller takes over.
    struct Taken {
        std::unique_ptr<TgobArray> fg;
        std::unique_ptr<plat::TStringList> features; // none for plain GML
    };

    // Detects the product and, when `allowed` is empty or holds it, imports the file. A file that
    // cannot be opened raises the reader's error.
    Tgml2(const std::string& filename, const std::set<int32_t>& allowed = {});
    ~Tgml2() override;

    int32_t fformat = fmtPlainGml;
    // Set when the file was imported; owned here until released.
    std::unique_ptr<TgobArray> fg;
    std::unique_ptr<plat::TStringList> ffeatures;

    // The importer that read the file; at most one is set.
    std::unique_ptr<TOpenMap> openMap;
    std::unique_ptr<TVectorMapLocal> vectorMap;
    std::unique_ptr<TMasterMap> masterMap;
    std::unique_ptr<TgenericGML> generic;

    // The product a file's opening tags name: the second opening tag read decides (a declaration
    // counts as one, so a file that has one is decided by its root element).
    [[nodiscard]] static int32_t detect(const std::string& filename);

    // Hands the collection and the feature list to the caller and frees the importer; both are
    // empty when nothing was imported.
    [[nodiscard]] Taken releaseGandFeatures();

private:
    void import(const std::string& filename);
};

} // namespace qv
