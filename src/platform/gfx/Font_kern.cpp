#include "platform/base/CodePage.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Font_p.h"

#include <hb-ot.h>
#include <hb.h>

#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>

// Kerning pairs of a face, in design units.
//
// The classic interface lists the pairs of a face's `kern` table; most fonts made since keep
// their kerning only in the kern feature of GPOS, with class-based pairs that cannot be listed
// cheaply. Those are found by shaping: with every other feature that moves or joins glyphs
// switched off, the change the kern feature makes to a glyph's advance when another follows
// it is the pair's amount.

namespace qv::plat::gfx::font {

namespace {

// The characters kerning is listed for: Windows-1252 and Latin Extended-A (Welsh and Irish
// letters included), those the face has.
std::vector<uint32_t> kerningCharacters(const Face& face) {
    std::vector<uint32_t> cps;
    for (int b = 0x20; b <= 0xFF; ++b) {
        if (b == 0x7F)
            continue;
        const std::string s(1, static_cast<char>(b));
        const std::string u = toUtf8(s, CodePage::Cp1252);
        std::size_t pos = 0;
        const auto cp = static_cast<uint32_t>(decodeAt(u, pos));
        if (cp == 0xFFFD || (cp >= 0x80 && cp < 0xA0))
            continue;
        cps.push_back(cp);
    }
    for (uint32_t c = 0x100; c <= 0x17F; ++c)
        cps.push_back(c);
    std::sort(cps.begin(), cps.end());
    cps.erase(std::unique(cps.begin(), cps.end()), cps.end());
    cps.erase(std::remove_if(cps.begin(), cps.end(), [&](uint32_t c) { return !face.hasGlyph(c); }),
              cps.end());
    return cps;
}

bool hasKernTable(FT_Face ft) {
    FT_ULong len = 0;
    return FT_Load_Sfnt_Table(ft, TTAG_kern, 0, nullptr, &len) == 0 && len > 0 &&
           FT_HAS_KERNING(ft);
}

void kernTablePairs(Face& face, const std::vector<uint32_t>& cps, std::vector<KerningPair>& out) {
    std::vector<uint32_t> glyphs;
    for (uint32_t c : cps)
        glyphs.push_back(face.glyphIndex(c));
    for (std::size_t i = 0; i < cps.size(); ++i) {
        for (std::size_t j = 0; j < cps.size(); ++j) {
            FT_Vector v{};
            if (FT_Get_Kerning(face.ft, glyphs[i], glyphs[j], FT_KERNING_UNSCALED, &v) == 0 &&
                v.x != 0)
                out.push_back({cps[i], cps[j], static_cast<int32_t>(v.x)});
        }
    }
}

struct HbFont {
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;
    hb_buffer_t* buf = nullptr;
    ~HbFont() {
        if (buf)
            hb_buffer_destroy(buf);
        if (font)
            hb_font_destroy(font);
        if (face)
            hb_face_destroy(face);
        if (blob)
            hb_blob_destroy(blob);
    }
};

void gposPairs(Face& face, const std::vector<uint32_t>& cps, std::vector<KerningPair>& out) {
    HbFont hb;
    hb.blob = hb_blob_create_from_file(face.file.c_str());
    hb.face = hb_face_create(hb.blob, static_cast<unsigned>(face.index));
    if (!hb_ot_layout_has_positioning(hb.face))
        return;
    hb.font = hb_font_create(hb.face);
    hb_font_set_scale(hb.font, face.unitsPerEm, face.unitsPerEm);
    hb.buf = hb_buffer_create();
    // Everything but kerning off, so that glyphs stay one per character and only pairs move.
    const hb_feature_t features[] = {
        {HB_TAG('k', 'e', 'r', 'n'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('c', 'a', 'l', 't'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('r', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('m', 'a', 'r', 'k'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('m', 'k', 'm', 'k'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('c', 'c', 'm', 'p'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('l', 'o', 'c', 'l'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    };
    std::vector<int32_t> plain;
    for (uint32_t c : cps)
        plain.push_back(face.designAdvance(face.glyphIndex(c)));

    // Shapes the characters in order; false when the glyphs are not one per character.
    std::vector<uint32_t> text;
    auto shape = [&]() {
        hb_buffer_clear_contents(hb.buf);
        hb_buffer_add_utf32(hb.buf, text.data(), static_cast<int>(text.size()), 0,
                            static_cast<int>(text.size()));
        hb_buffer_set_direction(hb.buf, HB_DIRECTION_LTR);
        hb_buffer_set_script(hb.buf, HB_SCRIPT_LATIN);
        hb_buffer_set_language(hb.buf, hb_language_from_string("en", -1));
        hb_shape(hb.font, hb.buf, features, sizeof(features) / sizeof(features[0]));
        return hb_buffer_get_length(hb.buf) == text.size();
    };

    for (std::size_t i = 0; i < cps.size(); ++i) {
        // first, c0, first, c1, ...: each first glyph's advance carries its pair's kern.
        text.clear();
        for (uint32_t c : cps) {
            text.push_back(cps[i]);
            text.push_back(c);
        }
        if (shape()) {
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(hb.buf, nullptr);
            for (std::size_t j = 0; j < cps.size(); ++j) {
                const int32_t d = pos[2 * j].x_advance - plain[i];
                if (d != 0)
                    out.push_back({cps[i], cps[j], d});
            }
            continue;
        }
        for (std::size_t j = 0; j < cps.size(); ++j) {
            text = {cps[i], cps[j]};
            if (!shape())
                continue;
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(hb.buf, nullptr);
            const int32_t d = pos[0].x_advance - plain[i];
            if (d != 0)
                out.push_back({cps[i], cps[j], d});
        }
    }
}

} // namespace

const std::vector<KerningPair>& Face::kerningDesign() {
    if (kerning_)
        return *kerning_;
    std::vector<KerningPair> pairs;
    const std::vector<uint32_t> cps = kerningCharacters(*this);
    if (hasKernTable(ft))
        kernTablePairs(*this, cps, pairs);
    else
        gposPairs(*this, cps, pairs);
    std::sort(pairs.begin(), pairs.end(), [](const KerningPair& a, const KerningPair& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    kerning_ = std::move(pairs);
    return *kerning_;
}

} // namespace qv::plat::gfx::font
