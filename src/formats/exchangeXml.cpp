/*
 * Reads names, text and numbers out of XML, makes degree copies of object vertices, looks up
 * three-word addresses and writes a finished document to disk. On the writing side, writableParts
 * filters a slot and hands its vertices to toDegrees. TaddressLookup and TexchangeFile each keep a
 * one-way flag: once stopped or saved, later calls do no new work. A class derived from
 * TexchangeFile calls saveOnFree from its own destructor, since document() is pure virtual and can
 * no longer be reached from the base destructor.
 */
#include "formats/exchangeXml_p.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TlatLongConverter.h"
#include "objects/Twhat3words.h"
#include "objects/r_Dra.h"
#include "platform/sys/FileIO.h"
#include "storage/TxmlLite.h"
#include "storage/xmlText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qv::exchange {

// Cuts at the first colon only: "a:b:c" gives "b:c".
std::string localName(const std::string& name) {
    const std::size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::string attribute(TxmlLite& xml, const std::string& name) {
    return r_xml::decodeEntities(xml.getAttValue(name));
}

// Decoding a CDATA section would corrupt it: a literal "&amp;" there must stay five characters.
void appendText(TxmlLite& xml, const std::string& item, std::string& text) {
    if (xml.cdata())
        text += item;
    else
        text += r_xml::decodeEntities(item);
}

bool readNumber(std::string_view text, double& value) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                             text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    // from_chars takes no leading plus; a second sign after it is still refused.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    double v = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    // from_chars stops quietly at the first character it cannot use, so "1,5" would pass as 1
    // without the end test; it also accepts "inf" and "nan", which isfinite refuses.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

std::string columnText(Tgob& gob, int32_t column) {
    return column == -99 ? std::string() : r_Dra::gobValue(gob, column);
}

// A stored 0, an empty column and unreadable text all give 0 alike.
double columnNumber(Tgob& gob, int32_t column) {
    double v = 0;
    return readNumber(columnText(gob, column), v) ? v : 0;
}

// An empty slot or another kind of object is passed over silently; only a failed conversion raises
// `skipped`.
bool writableParts(TgobArray& collection, int32_t index, std::initializer_list<int32_t> kinds,
                   TlatLongConverter* LL, const char* writer, TpolyXyValues& parts,
                   int32_t& skipped) {
    Tgob* gob = collection.getItem(index);
    if (!gob || gob->xy.empty() || gob->xy.front().empty() ||
        std::find(kinds.begin(), kinds.end(), gob->obType()) == kinds.end())
        return false;
    if (toDegrees(LL, gob->xy, parts))
        return true;
    ++skipped;
    r_base::log(std::string(writer) + ": object " + std::to_string(index) +
                " cannot be converted to degrees and is left out");
    return false;
}

// On false, `degrees` is a mix of converted and unconverted vertices and must not be used.
bool toDegrees(TlatLongConverter* LL, const TpolyXyValues& parts, TpolyXyValues& degrees) {
    degrees = parts;
    if (!LL)
        return true;
    for (Txyvalues& part : degrees)
        for (xyrec& p : part) {
            double lon = 0;
            double lat = 0;
            if (!LL->getLL(lon, lat, p.x, p.y) || !std::isfinite(lon) || !std::isfinite(lat))
                return false;
            p.x = lon;
            p.y = lat;
        }
    return true;
}

TaddressLookup::TaddressLookup(bool wanted) {
    if (!wanted || r_base::settings().readString("settings", "w3w key", "").empty())
        return;
    service = Twhat3words::create();
}

// Defined here because unique_ptr needs the complete Twhat3words, which the header only declares.
TaddressLookup::~TaddressLookup() = default;

std::string TaddressLookup::lookup(TgobArray& collection, Tgob& gob) {
    if (!service || stopped)
        return {};
    if (os && os->getabort()) {
        stopped = true;
        r_base::log("three-word addresses stopped by the user");
        return {};
    }
    collection.getseed(gob);
    // An object without a seed point does not set `stopped`, so the next one is still looked up.
    if (gob.seedx == seedNotComputed)
        return {};
    std::string words = service->getThreeWords(gob.seedx, gob.seedy);
    if (words.empty()) {
        stopped = true;
        r_base::log("three-word addresses stopped: the service gave no address");
    }
    return words;
}

TexchangeFile::TexchangeFile(std::string file) : fname(std::move(file)) {}

bool TexchangeFile::save() {
    if (fsaved)
        return fresult;
    // Set before document() runs: if that throws, later calls return false instead of trying
    // again.
    fsaved = true;
    std::string why;
    fresult = plat::writeFileAtomic(fname, document(), &why);
    error = fresult ? std::string() : "cannot write " + fname + ": " + why;
    return fresult;
}

void TexchangeFile::saveOnFree(const char* writer) noexcept {
    if (fsaved)
        return;
    try {
        if (!save())
            r_base::log(std::string(writer) + ": " + error);
    } catch (const std::exception& e) {
        // Building or logging the message can itself throw, which would end the program in a
        // noexcept function.
        try {
            r_base::log(std::string(writer) + ": " + e.what());
        } catch (...) {
            // Nothing more can be done while freeing.
        }
    } catch (...) {
    }
}

} // namespace qv::exchange
