#pragma once

#include "bitmap/TbmSmooth.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace qv {

class Tlayer;
class TgobArray;
class TQVini;

// How a layer's pixels are toned when they are put on the map: the mask settings record and,
// optionally, mask polygons read from a drawing file. With polygons, pixels inside and outside
// them get separate settings (a site in full colour, its surroundings faded or grey).
class Tmask {
public:
    explicit Tmask(Tlayer* owner);
    ~Tmask();
    Tmask(const Tmask&) = delete;
    Tmask& operator=(const Tmask&) = delete;

    Tlayer* layer = nullptr;
    // The mask polygons (owned); null for none.
    std::unique_ptr<TgobArray> fpolys;
    std::string fname;
    std::filesystem::file_time_type datewhenloaded{};
    int32_t projectVersion = 5;
    maskRec m;

    // Whether drawing needs the mask: inside settings below full, grey or tinted, white made
    // transparent on a bitmap layer; with polygons also any outside setting.
    [[nodiscard]] bool requiresmask() const;
    // Frees the old polygons, keeps the new ones and forgets the file name.
    void setPolys(std::unique_ptr<TgobArray> polys);
    // Reads every object of the drawing file as the polygons; a file that is missing or cannot
    // be read leaves no polygons and an empty name.
    void setName(const std::string& filename);
    // Reads the file again when it changed on disk after it was read.
    void UpdateFromFile();

    void savetoIni(const std::string& group, TQVini& ini) const;
    void LoadFromIni(const std::string& group, const TQVini& ini);
};

} // namespace qv
