#include "platform/base/CodePage.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Font_p.h"

#include <hb-ot.h>
#include <hb.h>

#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <vector>

// Kerning pairs of a face, in design units.
//
// The classic interface lists the pairs of a face's `kern` table; most fonts made since keep
// their kerning only in the kern feature of GPOS, with class-based pairs that cannot be listed
// cheaply. Those are found by shaping: with every other feature that moves or joins glyphs
// switched off, the change the kern feature makes to a glyph's advance when another follows
// it is the pair's amount.
//
// A kern table is not always whole: a subtable of more than 10 920 pairs does not fit its 16-bit
// length, which then wraps, and FreeType reads only the pairs within the stored length (Open
// Sans loses a part of its Latin pairs so). Such a table is read here in full, its pairs bounded
// by the bytes the table holds. A face whose GPOS kern feature gives more pairs than its kern
// table takes the GPOS pairs.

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

// The kern table's bytes (empty when the face has none).
std::vector<FT_Byte> kernTableBytes(FT_Face ft) {
    FT_ULong len = 0;
    if (FT_Load_Sfnt_Table(ft, TTAG_kern, 0, nullptr, &len) != 0 || len < 4)
        return {};
    std::vector<FT_Byte> t(len);
    if (FT_Load_Sfnt_Table(ft, TTAG_kern, 0, t.data(), &len) != 0)
        return {};
    return t;
}

// True when a horizontal format-0 subtable claims more pairs than its stored length holds.
bool kernTableCutShort(const std::vector<FT_Byte>& t) {
    const auto u16 = [&](std::size_t at) -> uint32_t {
        return at + 2 <= t.size() ? (uint32_t{t[at]} << 8) | t[at + 1] : 0;
    };
    if (t.size() < 4 || u16(0) != 0)
        return false; // none, or the Apple layout with 32-bit lengths
    const uint32_t tables = u16(2);
    std::size_t at = 4;
    for (uint32_t i = 0; i < tables && at + 14 <= t.size(); ++i) {
        const uint32_t length = u16(at + 2);
        const uint32_t coverage = u16(at + 4);
        const uint64_t pairs = u16(at + 6);
        if ((coverage >> 8) == 0 && 14 + 6 * pairs > length)
            return true;
        if (length < 6)
            break;
        at += length;
    }
    return false;
}

// The pairs of the horizontal format-0 subtables, each subtable taken as long as its pair count
// says and the table's bytes allow (its stored length is not trusted); amounts of the same pair in
// several subtables add up.
void kernTableFullPairs(const Face& face, const std::vector<FT_Byte>& t,
                        const std::vector<uint32_t>& cps, std::vector<KerningPair>& out) {
    const auto u16 = [&](std::size_t at) -> uint32_t {
        return at + 2 <= t.size() ? (uint32_t{t[at]} << 8) | t[at + 1] : 0;
    };
    std::unordered_map<uint32_t, int32_t> amounts; // left glyph << 16 | right glyph
    const uint32_t tables = u16(2);
    std::size_t at = 4;
    for (uint32_t i = 0; i < tables && at + 14 <= t.size(); ++i) {
        const uint32_t length = u16(at + 2);
        const uint32_t coverage = u16(at + 4);
        const std::size_t declared = u16(at + 6);
        const std::size_t room = (t.size() - (at + 14)) / 6;
        const std::size_t pairs = std::min(declared, room);
        // Horizontal (bit 0), kerning values (not minimums, bit 1), not cross-stream (bit 2).
        if ((coverage >> 8) == 0 && (coverage & 0x7) == 0x1) {
            for (std::size_t k = 0; k < pairs; ++k) {
                const std::size_t p = at + 14 + 6 * k;
                const uint32_t key = (u16(p) << 16) | u16(p + 2);
                amounts[key] += static_cast<int16_t>(static_cast<uint16_t>(u16(p + 4)));
            }
        }
        at += std::max<std::size_t>(std::max<std::size_t>(length, 6), 14 + 6 * declared);
    }
    std::vector<uint32_t> glyphs;
    for (uint32_t c : cps)
        glyphs.push_back(face.glyphIndex(c));
    for (std::size_t a = 0; a < cps.size(); ++a)
        for (std::size_t b = 0; b < cps.size(); ++b) {
            const auto it = amounts.find((glyphs[a] << 16) | glyphs[b]);
            if (it != amounts.end() && it->second != 0)
                out.push_back({cps[a], cps[b], it->second});
        }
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
    // Without a GPOS kern feature the shaper falls back to the kern table and splits each amount
    // over both glyphs of the pair, which the advances below cannot tell apart.
    std::vector<hb_tag_t> tags(64);
    bool kernFeature = false;
    for (unsigned start = 0;; start += static_cast<unsigned>(tags.size())) {
        unsigned count = static_cast<unsigned>(tags.size());
        const unsigned total = hb_ot_layout_table_get_feature_tags(hb.face, HB_OT_TAG_GPOS, start,
                                                                   &count, tags.data());
        for (unsigned k = 0; k < count; ++k)
            kernFeature = kernFeature || tags[k] == HB_TAG('k', 'e', 'r', 'n');
        if (count == 0 || start + count >= total)
            break;
    }
    if (!kernFeature)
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
    if (hasKernTable(ft)) {
        const std::vector<FT_Byte> table = kernTableBytes(ft);
        if (kernTableCutShort(table))
            kernTableFullPairs(*this, table, cps, pairs);
        else
            kernTablePairs(*this, cps, pairs);
        std::vector<KerningPair> shaped;
        gposPairs(*this, cps, shaped);
        if (shaped.size() > pairs.size())
            pairs = std::move(shaped);
    } else {
        gposPairs(*this, cps, pairs);
    }
    std::sort(pairs.begin(), pairs.end(), [](const KerningPair& a, const KerningPair& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    kerning_ = std::move(pairs);
    return *kerning_;
}

} // namespace qv::plat::gfx::font
