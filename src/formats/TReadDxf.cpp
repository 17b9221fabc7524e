/*
 * Imports a DXF drawing into the collection g in three stages. Reader walks the pairs of group
 * code and value and fills entity and blocks; resolveAll expands the inserts into resolved, a list
 * of entity indexes with their placements; getnext turns that list into objects one at a time.
 * importText runs the stages in this order and then numbers the styles, which needs the finished
 * layer list. The stages refer to entities and blocks by index, so neither vector may be reordered
 * or shortened before the last object is made.
 */
#include "formats/TReadDxf.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

namespace qv {

namespace {

// Entity kinds while reading.
constexpr int32_t kPoint = 1;
// Points, polylines, circles and texts keep these numbers as the object type that getnext passes
// to g->add, so they cannot be renumbered on their own.
constexpr int32_t kPolyline = 2;
// Closed POLYLINE entities take this kind too when they are finished, so it stands for every
// closed shape.
constexpr int32_t kCircle = 6;
constexpr int32_t kText = 20;
// The three kinds from here on exist only during reading: finish turns the two line kinds into
// kPolyline, and an insert is replaced by the content of its block.
constexpr int32_t kInsert = 111;
constexpr int32_t kLine = 112;
constexpr int32_t kLwPolyline = 113;

// Only the letters A to Z change; bytes above 127 pass through untouched, so the result does not
// depend on the locale.
std::string lower(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return r;
}

// Removes control characters as well as spaces, which takes off the carriage return of a CR LF
// line end. The cast to unsigned keeps bytes above 127 from comparing as negative and being cut.
std::string_view trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

// A group code; -1 when the line is no integer.
int32_t codeOf(std::string_view s) {
    int32_t v = 0;
    const auto* end = s.data() + s.size();
    // The whole line has to be used up: "10" gives 10, while "10.5" stops at the point and gives
    // -1, a code that no branch of the reader handles.
    const auto r = std::from_chars(s.data(), end, v);
    return r.ec == std::errc() && r.ptr == end ? v : -1;
}

// Reads a finite number from the whole text or throws; importText catches the exception, logs it
// and goes on with the next pair. A leading plus is skipped by hand because from_chars does not
// accept one, and the finite test is needed because it does accept "inf" and "nan".
double number(std::string_view s) {
    double v = 0;
    const auto* begin = s.data();
    const auto* end = s.data() + s.size();
    if (begin != end && *begin == '+')
        ++begin;
    const auto r = std::from_chars(begin, end, v);
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v))
        throw std::invalid_argument("not a number: " + std::string(s));
    return v;
}

// Throws unless the whole text is an integer that fits 64 bits, so "1.0" is refused just like
// "abc".
int64_t integer(std::string_view s) {
    int64_t v = 0;
    const auto* end = s.data() + s.size();
    const auto r = std::from_chars(s.data(), end, v);
    if (r.ec != std::errc() || r.ptr != end)
        throw std::invalid_argument("not an integer: " + std::string(s));
    return v;
}

// An entity without vertices keeps the box it has; otherwise the box starts at the first vertex
// and grows over the rest.
void boxOf(Tentity& e) {
    if (e.xy.empty())
        return;
    e.x1 = e.x2 = e.xy.front().x;
    e.y1 = e.y2 = e.xy.front().y;
    for (const xyrec& p : e.xy) {
        e.x1 = std::min(e.x1, p.x);
        e.x2 = std::max(e.x2, p.x);
        e.y1 = std::min(e.y1, p.y);
        e.y2 = std::max(e.y2, p.y);
    }
}

// A vertex placed: turned counter-clockwise about the origin by the rotation, then stretched
// by the scales and moved by the offsets.
xyrec placed(xyrec p, const Tresolved& r) {
    if (r.rotation != 0) {
        const double rad = r.rotation * std::numbers::pi / 180.0;
        const double c = std::cos(rad), s = std::sin(rad);
        // The new x waits in a local because the next line still needs the old p.x. With rotation
        // 90, scales 2 and offsets 10 and 20, the vertex (1, 0) turns to (0, 1) and lands on (10,
        // 22), up to rounding.
        const double x = p.x * c - p.y * s;
        p.y = p.x * s + p.y * c;
        p.x = x;
    }
    return {p.x * r.xscale + r.dx, p.y * r.yscale + r.dy};
}

} // namespace

// The pair reader: the state that lives only while the group code and value lines are walked.
struct TReadDxf::Reader {
    // Blocks and Entities are the sections that yield entities, Header supplies a few settings,
    // and the pairs of the others are passed over.
    enum class Section { None, Header, Tables, Blocks, Entities, Skipped };

    TReadDxf& d;
    bool inSection = false;
    // Stays set once a section has begun; importText rejects a text in which it is still false at
    // the end.
    bool sawSection = false;
    Section section = Section::None;
    // The header variable named by the last code 9; the values that follow belong to it until the
    // next name.
    std::string variable;
    int32_t current = -1;     // the entity being read
    int32_t lastStarted = -1; // the entity started last (the INSERT an ATTRIB follows)
    int32_t fill = -1;        // the vertex being filled, or -1
    int32_t block = -1;       // the block whose definition is being read
    // Base point of the block being read, zero outside blocks. It is subtracted from coordinates
    // as they are stored, so block members are kept relative to it.
    double baseX = 0, baseY = 0;
    // True from BLOCK up to the next code 0. In that stretch codes 10 and 20 give the base point
    // and code 67 applies to the block itself.
    bool blockHeader = false;
    bool awaitingName = false;
    bool attdef = false, attrib = false;
    bool polylineVertices = false; // a VERTEX of the current POLYLINE has started
    // Last text of code 1 that did not belong to a TEXT. The value of an ATTRIB arrives before its
    // tag, so it waits here until code 2 joins the two.
    std::string pendingValue;
    // Last coordinates that belong to no stored vertex: the place of a POINT, the centre of a
    // CIRCLE until its radius arrives, or values before the first VERTEX of a POLYLINE, which go
    // unused.
    double px = 0, py = 0;

    explicit Reader(TReadDxf& reader) : d(reader) {}

    // The pointer holds only until the next start, whose push_back may move the whole vector; that
    // is why the reader keeps indexes between pairs.
    Tentity* cur() { return current >= 0 ? &d.entity[static_cast<std::size_t>(current)] : nullptr; }

    void start(int32_t kind) {
        Tentity e;
        e.kind = kind;
        e.blockNo = block;
        d.entity.push_back(std::move(e));
        current = lastStarted = static_cast<int32_t>(d.entity.size() - 1);
        fill = -1;
        polylineVertices = false;
        // These kinds have a first point that codes 10 and 20 fill in, so its vertex is created at
        // once. The other kinds add vertices as their data comes and begin with nothing to fill.
        if (kind == kText || kind == kInsert || kind == kLine) {
            d.entity.back().xy.push_back({0, 0});
            fill = 0;
        }
    }

    // Ends the current entity: closes a closed POLYLINE into a polygon, makes LINE and
    // LWPOLYLINE lines, keeps a TEXT's anchor and drops what lies in paper space.
    void finish() {
        // The entity is fetched before current is reset. Calling finish again, or with nothing
        // open, does no harm, because cur then returns null.
        Tentity* e = cur();
        current = -1;
        fill = -1;
        polylineVertices = false;
        if (!e)
            return;
        // The first vertex is repeated at the end unless the outline already returns to it: (0,0),
        // (4,0), (4,3) gains a fourth vertex (0,0).
        if (e->kind == kPolyline && e->closed) {
            e->kind = kCircle;
            if (!e->xy.empty() &&
                (e->xy.front().x != e->xy.back().x || e->xy.front().y != e->xy.back().y))
                e->xy.push_back(e->xy.front());
        } else if (e->kind == kLine || e->kind == kLwPolyline) {
            e->kind = kPolyline;
        } else if (e->kind == kText && !e->xy.empty()) {
            // A justified text hangs on its alignment point; the first point is only a
            // by-product that writers work out from it.
            if (e->aligned && e->xy.size() >= 2)
                e->xy.front() = e->xy[1];
            e->xy.resize(1);
        }
        boxOf(*e);
        if (e->paperspace)
            e->dropped = true;
    }

    void code0(const std::string& value) {
        // VERTEX is the one entry that continues the running entity; any other code 0, SEQEND
        // included, ends it.
        if (value != "vertex")
            finish();
        blockHeader = false;
        awaitingName = false;
        attdef = attrib = false;
        if (value == "block") {
            // The block is entered before its name is known, and entities started from now on
            // carry its index in blockNo until ENDBLK or the end of the section.
            d.blocks.push_back({});
            block = static_cast<int32_t>(d.blocks.size() - 1);
            baseX = baseY = 0;
            blockHeader = awaitingName = true;
        } else if (value == "endblk") {
            block = -1;
            baseX = baseY = 0;
        } else if (value == "point") {
            start(kPoint);
        } else if (value == "line") {
            start(kLine);
        } else if (value == "polyline") {
            start(kPolyline);
        } else if (value == "lwpolyline") {
            start(kLwPolyline);
        } else if (value == "circle") {
            start(kCircle);
        } else if (value == "text") {
            start(kText);
        } else if (value == "insert") {
            start(kInsert);
        } else if (value == "vertex") {
            // Only a POLYLINE owns VERTEX entries; one anywhere else is ignored.
            Tentity* e = cur();
            if (e && e->kind == kPolyline) {
                e->xy.push_back({0, 0});
                fill = static_cast<int32_t>(e->xy.size() - 1);
                polylineVertices = true;
            }
        } else if (value == "attdef") {
            // ATTDEF and ATTRIB start no entity, so lastStarted still points at the INSERT when
            // several ATTRIB entries follow one another.
            attdef = true;
        } else if (value == "attrib") {
            attrib = true;
        }
    }

    void code2(const std::string& value) {
        if (attdef) {
            // The tag of an attribute definition becomes a column in lower case, which lets
            // getnext match values to it whatever case the file uses.
            d.g->columns().findOrAdd(lower(value), 1);
        } else if (attrib) {
            if (lastStarted >= 0) {
                Tentity& e = d.entity[static_cast<std::size_t>(lastStarted)];
                // Stored as "tag=value" on the INSERT that was started last; an ATTRIB after any
                // other kind of entity is ignored.
                if (e.kind == kInsert)
                    e.attvalues.push_back(lower(value) + "=" + pendingValue);
            }
        } else if (awaitingName && block >= 0) {
            // Only the first code 2 after BLOCK names it, since the flag is cleared here and by
            // every code 0.
            d.blocks[static_cast<std::size_t>(block)].name = value;
            awaitingName = false;
        } else if (Tentity* e = cur(); e && e->kind == kInsert) {
            e->blockName = value;
        }
    }

    void coordinate(int32_t code, std::string_view value) {
        // Converted before anything is changed, so a malformed number throws and leaves the vertex
        // and the fill position as they were.
        const double v = number(value);
        const bool isX = code == 10;
        if (blockHeader && block >= 0) {
            (isX ? d.blocks[static_cast<std::size_t>(block)].x
                 : d.blocks[static_cast<std::size_t>(block)].y) = v;
            if (isX)
                baseX = v;
            else
                baseY = v;
            return;
        }
        // With a block base of 100, a vertex at 130 is stored as 30. In the ENTITIES section the
        // base is zero and the value stays as it is.
        const double local = v - (isX ? baseX : baseY);
        Tentity* e = cur();
        if (e && e->kind == kLwPolyline && fill >= 0) {
            // The vertex count bounds the vertices; each one is added as its codes come.
            auto& xy = e->xy;
            // X adds the vertex and Y moves on to the next. With a count of 2, the third X finds
            // at = 2 equal to the size, but the count forbids growth, so further pairs are
            // ignored. Growing this way means a huge count reserves no memory up front.
            const auto at = static_cast<std::size_t>(fill);
            if (at == xy.size() && xy.size() < e->lwExpected)
                xy.push_back({0, 0});
            if (at < xy.size()) {
                (isX ? xy[at].x : xy[at].y) = local;
                if (!isX)
                    ++fill;
            }
            return;
        }
        if (e && fill >= 0) {
            auto& p = e->xy[static_cast<std::size_t>(fill)];
            (isX ? p.x : p.y) = local;
            return;
        }
        (isX ? px : py) = local;
        // A POINT is complete with its Y, so X has to come first; finishing at once keeps a later
        // pair from adding a second vertex.
        if (!isX && e && e->kind == kPoint) {
            e->xy.push_back({px, py});
            finish();
        }
    }

    void entityCode(int32_t code, std::string_view raw, const std::string& value) {
        Tentity* e = cur();
        switch (code) {
        case 0:
            code0(value);
            break;
        case 1:
            // The raw line is used so that a caption keeps its capitals; value is empty for this
            // code.
            if (e && e->kind == kText)
                e->caption = std::string(raw);
            else
                pendingValue = std::string(raw);
            break;
        case 2:
            code2(std::string(raw));
            break;
        case 8:
            if (e)
                e->layername = std::string(raw);
            break;
        case 10:
        case 20:
            coordinate(code, value);
            break;
        case 11:
        case 21:
            // A LINE's end point or a TEXT's alignment point.
            if (e && (e->kind == kLine || e->kind == kText) && !e->xy.empty()) {
                const double v = number(raw);
                // X creates the second vertex and Y only completes it, so a Y that arrives without
                // an X is ignored. The first vertex exists since start.
                if (code == 11) {
                    if (e->xy.size() < 2)
                        e->xy.push_back({0, 0});
                    e->xy[1].x = v - baseX;
                } else if (e->xy.size() >= 2) {
                    e->xy[1].y = v - baseY;
                }
            }
            break;
        case 30:
            if (e)
                e->z = number(raw);
            break;
        case 40:
            // The radius must follow the centre, because the outline is drawn here and the entity
            // ends. Steps of 4 degrees from 0 to 360 give 91 vertices, starting at the top and
            // running clockwise: centre (5, 5) and radius 2 begin at (5, 7) and pass (7, 5) at 90
            // degrees. The last vertex meets the first up to rounding.
            if (e && e->kind == kCircle) {
                const double r = number(raw);
                e->xy.clear();
                for (int a = 0; a <= 360; a += 4) {
                    const double rad = a * std::numbers::pi / 180.0;
                    e->xy.push_back({px + r * std::sin(rad), py + r * std::cos(rad)});
                }
                finish();
            } else if (e && e->kind == kText) {
                e->height = number(raw);
            }
            break;
        case 41:
            if (e && e->kind == kInsert)
                e->xscale = number(raw);
            break;
        case 42:
            if (e && e->kind == kInsert)
                e->yscale = number(raw);
            break;
        case 50:
            // Kept apart because they act on different things: one turns the text itself, the
            // other the vertices of an inserted block.
            if (e && e->kind == kText)
                e->textRotation = number(raw);
            else if (e && e->kind == kInsert)
                e->insertRotation = number(raw);
            break;
        case 67:
            // Marks the open entity, which finish then drops, or the block whose header is being
            // read, whose members resolveAll then leaves out.
            if (integer(raw) == 1) {
                if (e)
                    e->paperspace = true;
                if (blockHeader && block >= 0)
                    d.blocks[static_cast<std::size_t>(block)].paperspace = true;
            }
            break;
        case 70:
            // The POLYLINE's own flags; its VERTEX entries carry vertex flags of their own.
            if (e && e->kind == kPolyline && !polylineVertices) {
                const int64_t flags = integer(raw);
                // Bit 1 closes the outline. Bit 64 drops the entity and leaves it at once, so the
                // VERTEX entries that follow find no POLYLINE and are ignored.
                e->closed = (flags & 1) != 0;
                if ((flags & 64) != 0) {
                    e->dropped = true;
                    current = -1;
                    fill = -1;
                }
            }
            break;
        case 72:
            if (e && e->kind == kText) {
                const int64_t h = integer(raw);
                // Left, centre and right (0, 1, 2) are stored as 0, 6 and 2; other values change
                // nothing. Anything but left marks the text as aligned, which makes finish use the
                // second point. The flag is only ever added to, so code 73 cannot undo what code
                // 72 set, nor the reverse.
                if (h == 0 || h == 1 || h == 2) {
                    e->Hjustify = h == 0 ? 0 : h == 1 ? 6 : 2;
                    e->aligned = e->aligned || h != 0;
                }
            }
            break;
        case 73:
            if (e && e->kind == kText) {
                const int64_t v = integer(raw);
                // Baseline and bottom (0 and 1) both become 24, middle 6 and top 0. A value other
                // than 0 marks the text as aligned.
                if (v >= 0 && v <= 3) {
                    e->Vjustify = v <= 1 ? 24 : v == 2 ? 6 : 0;
                    e->aligned = e->aligned || v != 0;
                }
            }
            break;
        case 90:
            if (e && e->kind == kLwPolyline) {
                // The count must come before the vertices: until it sets fill to 0, coordinates
                // are not stored as vertices. A negative count becomes 0 and one beyond 32 bits is
                // limited to the largest value.
                const int64_t n = integer(raw);
                e->lwExpected =
                    n <= 0 ? 0u : static_cast<uint32_t>(std::min<int64_t>(n, UINT32_MAX));
                e->xy.clear();
                fill = 0;
            }
            break;
        default:
            break;
        }
    }

    // One pair; false when the reading of pairs ends here.
    bool pair(int32_t code, std::string_view raw) {
        // Lower case is needed for entity names and for number exponents; for the other codes
        // value stays empty, and their handlers use the raw text.
        const std::string value = (code == 0 || code == 10 || code == 20) ? lower(raw) : "";
        // Also leaves an open block, so a missing ENDBLK does not make the entities of the next
        // section members of it.
        if (code == 0 && value == "endsec") {
            finish();
            inSection = false;
            section = Section::None;
            block = -1;
            baseX = baseY = 0;
            return true;
        }
        if (code == 0 && value == "eof")
            return false;
        // Between sections only code 2 counts, as it names the section that begins. Reading stops
        // at OBJECTS without marking a section as seen, so a text that starts with it is rejected.
        if (!inSection) {
            if (code == 2) {
                const std::string name = lower(raw);
                if (name == "objects")
                    return false;
                inSection = sawSection = true;
                section = name == "header"     ? Section::Header
                          : name == "tables"   ? Section::Tables
                          : name == "blocks"   ? Section::Blocks
                          : name == "entities" ? Section::Entities
                                               : Section::Skipped;
            }
            return true;
        }
        switch (section) {
        case Section::Header:
            // Each name replaces the one before, so a code 10, 20 or 40 is taken only while the
            // wanted variable is the latest one.
            if (code == 9)
                variable = lower(raw);
            else if (variable == "$insbase" && code == 10)
                d.originx = number(raw);
            else if (variable == "$insbase" && code == 20)
                d.originy = number(raw);
            else if (variable == "$dimlfac" && code == 40)
                d.factor = d.originalfactor = number(raw);
            break;
        case Section::Blocks:
        case Section::Entities:
            entityCode(code, raw, value);
            break;
        default:
            break;
        }
        return true;
    }
};

TReadDxf::TReadDxf(TgobArray& target)
    : g(&target), ffeature(std::make_unique<plat::TStringList>()) {
    // getnext adds the layer of every object it makes, so repeats must not create new entries.
    // Sorting lets a position shift while layers are still being added, which is why importText
    // looks positions up only at the end.
    ffeature->duplicates = plat::TStringList::Duplicates::Ignore;
    ffeature->setSorted(true);
}

TReadDxf::~TReadDxf() = default;

// Loads the file in binary mode and leaves the line ends to trim. Both failures set an error
// before the collection is touched.
bool TReadDxf::doImport() {
    std::ifstream in(fname, std::ios::binary);
    if (!in) {
        seterr("cannot read \"" + fname + "\"");
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        seterr("cannot read \"" + fname + "\"");
        return false;
    }
    // The temporary string lives until importText returns, which is long enough for its views;
    // whatever is kept is copied into strings of its own.
    return importText(text.str());
}

bool TReadDxf::importText(std::string_view text) {
    if (os) {
        os->percentCaption = os->wd("general", "Importing objects");
        os->setabort(false);
    }
    // The old content goes before the text is examined, so an import that fails for lack of a
    // section leaves the collection empty.
    g->clear();
    g->columns().clear();
    // The feature column has to be number 0: getnext writes the layer name there and looks for
    // attribute columns from 1 upwards.
    g->columns().Add(1, "feature");
    entity.clear();
    blocks.clear();
    resolved.clear();
    ffeature->clear();
    fcnt = obCnt = 0;
    truncated = false;
    insertsCut = 0;
    placedByInserts = 0;

    // Lines are walked in place; the pairs never copy the file.
    const auto lineCount = std::max<int64_t>(1, std::count(text.begin(), text.end(), '\n') + 1);
    // A pair takes two lines, hence the factor 200 in the percentage: with 10000 lines there are
    // 5000 pairs, progress is shown every 50, and pair 2500 gives 50 percent. The lower limit of 1
    // keeps the modulo from dividing by zero.
    const int64_t progressStep = std::max<int64_t>(1, lineCount / 200);
    Reader reader(*this);
    std::size_t at = 0;
    // Empty lines are returned like any other, because skipping one would swap codes and values
    // from there on. A last line without a line end is returned too.
    auto nextLine = [&](std::string_view& line) {
        if (at >= text.size())
            return false;
        const std::size_t end = text.find('\n', at);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        line = trim(text.substr(at, stop - at));
        at = stop + 1;
        return true;
    };
    std::string_view codeLine, valueLine;
    // A code line left without a value at the end of the text is dropped.
    for (int64_t pairNo = 0; nextLine(codeLine) && nextLine(valueLine); ++pairNo) {
        if (pairNo % progressStep == 0)
            setpercent(static_cast<int32_t>(std::min<int64_t>(100, 200 * pairNo / lineCount)));
        const int32_t code = codeOf(codeLine);
        // The try stands inside the loop so that a bad value costs only its own pair, and the
        // entity being read goes on with the next one.
        try {
            if (!reader.pair(code, valueLine))
                break;
        } catch (const std::exception& ex) {
            if (code == 0)
                log("DXF tag 0: " + std::string(valueLine) + " (" + ex.what() + ")");
            else if (code == 2 && (reader.attrib || reader.attdef))
                log("DXF attribute: " + std::string(valueLine) + " " + ex.what());
            else
                log("DXF: " + std::string(valueLine) + " tag=" + std::to_string(code) + " " +
                    Tos::BoolAsStr(reader.attrib) + " " + Tos::BoolAsStr(reader.attdef));
        }
    }
    // Needed when the text stops without ENDSEC, as neither EOF nor the end of the lines finishes
    // the open entity.
    reader.finish();
    if (!reader.sawSection) {
        seterr("not a DXF drawing: no section in \"" + fname + "\"");
        return false;
    }

    resolveAll();

    // Runs parallel to the slots of g: getnext appends one layer name for every object it adds,
    // and the numbering below reads both with the same index.
    std::vector<std::string> layerOf;
    const int64_t step = std::max<int64_t>(1, static_cast<int64_t>(resolved.size()) / 100);
    while (getnext(layerOf)) {
        if (fcnt % step == 0) {
            setpercent(
                static_cast<int32_t>(int64_t{fcnt} * 92 / static_cast<int64_t>(resolved.size())));
            // An abort only ends the placing; the objects made so far still get their style
            // numbers and bounds.
            if (os && os->getabort())
                break;
        }
    }

    // Style numbers take the layer's place in the final sorted list, so that every object of a
    // layer carries the same number whatever order the layers were met in.
    for (int32_t i = 0; i < g->getcount(); ++i) {
        Tgob* gob = g->slot(i);
        if (!gob)
            continue;
        // A line on the third layer of the list gets 10000 + 2 = 10002, and a text on the same
        // layer gets 30002.
        const int32_t position = ffeature->indexOf(layerOf[static_cast<std::size_t>(i)]);
        const int32_t base = gob->obType() == obPoint  ? 20000
                             : gob->obType() == obLine ? 10000
                             : gob->obType() == obText ? 30000
                                                       : 0;
        gob->styleNumber = base + std::max(0, position);
    }
    // Gives the memory back once the objects hold copies. The blocks stay, but their member lists
    // now index an emptied vector and must not be followed.
    entity.clear();
    entity.shrink_to_fit();
    resolved.clear();
    resolved.shrink_to_fit();
    g->updateBounds();
    setpercent(95);
    setpercent(0);
    if (os)
        os->percentCaption.clear();
    return true;
}

void TReadDxf::resolveAll() {
    std::unordered_map<std::string, int32_t> byName;
    // emplace keeps the first entry, so of several blocks whose names differ only in case, the
    // first in the file is used.
    for (std::size_t b = 0; b < blocks.size(); ++b)
        byName.emplace(lower(blocks[b].name), static_cast<int32_t>(b));
    for (Tentity& e : entity)
        if (e.kind == kInsert) {
            const auto it = byName.find(lower(e.blockName));
            // An insert of an unknown block gets -1, and resolve passes over it.
            e.block = it == byName.end() ? -1 : it->second;
        }
    for (std::size_t i = 0; i < entity.size(); ++i) {
        const Tentity& e = entity[i];
        // Members are listed in file order. Dropped entities and all content of paper space blocks
        // stay out, so no insert can place them.
        if (e.blockNo >= 0 && !e.dropped && !blocks[static_cast<std::size_t>(e.blockNo)].paperspace)
            blocks[static_cast<std::size_t>(e.blockNo)].members.push_back(static_cast<int32_t>(i));
    }
    // Has to come after the inserts know their blocks and the member lists are filled, and before
    // resolve, which reads its result.
    findYielding();
    Twalk walk;
    std::vector<int32_t> path;
    int64_t totalLeft = maxResolvedTotal;
    for (std::size_t i = 0; i < entity.size() && !walk.aborted; ++i) {
        const Tentity& e = entity[i];
        // Block members reach the drawing only through an insert; placing them here as well would
        // show the definition itself.
        if (e.blockNo >= 0 || e.dropped)
            continue;
        Tresolved start;
        start.xscale = start.yscale = factor;
        start.dx = originx;
        start.dy = originy;
        start.rotation = e.kind == kInsert ? e.insertRotation : 0;
        if (e.kind != kInsert) {
            // The file's own entities are always placed: they are no more than its lines.
            start.e = static_cast<int32_t>(i);
            resolved.push_back(start);
            continue;
        }
        // Each insert has a budget of its own, within what is left of the whole file's.
        walk.left = std::min(maxResolved, totalLeft);
        walk.cut = false;
        const int64_t before = walk.left;
        resolve(static_cast<int32_t>(i), start, path, walk);
        totalLeft -= before - walk.left;
        if (walk.cut) {
            ++insertsCut;
            truncated = true;
        }
    }
    if (insertsCut > 0)
        log("DXF: " + std::to_string(insertsCut) +
            (insertsCut == 1 ? " insert places" : " inserts place") + " more than " +
            std::to_string(maxResolved) + " entities and inserts (or the file more than " +
            std::to_string(maxResolvedTotal) + "); the rest of " +
            (insertsCut == 1 ? "it is" : "them are") + " left out");
    if (walk.aborted)
        log("DXF: the inserts were stopped by the user; the entities placed so far are kept");
}

void TReadDxf::findYielding() {
    // A block yields when it holds an entity other than an insert, or inserts a block that
    // yields: found once for every block by walking the inserts backwards from the blocks that
    // hold entities, so that no insert of a block that yields nothing is ever walked into.
    yields.assign(blocks.size(), 0);
    // For each block, the blocks that insert it, with one entry per insert; repeats do no harm
    // because a marked block is not queued again.
    std::vector<std::vector<int32_t>> insertedBy(blocks.size());
    std::vector<int32_t> queue;
    for (std::size_t b = 0; b < blocks.size(); ++b)
        for (const int32_t m : blocks[b].members) {
            const Tentity& e = entity[static_cast<std::size_t>(m)];
            if (e.kind != kInsert) {
                if (!yields[b]) {
                    yields[b] = 1;
                    queue.push_back(static_cast<int32_t>(b));
                }
            } else if (e.block >= 0) {
                insertedBy[static_cast<std::size_t>(e.block)].push_back(static_cast<int32_t>(b));
            }
        }
    while (!queue.empty()) {
        // If A inserts B and B holds a line, B is queued first and then marks A. Two blocks that
        // only insert each other are never queued, and no block is queued twice, so the loop ends.
        const auto b = static_cast<std::size_t>(queue.back());
        queue.pop_back();
        for (const int32_t outer : insertedBy[b])
            if (!yields[static_cast<std::size_t>(outer)]) {
                yields[static_cast<std::size_t>(outer)] = 1;
                queue.push_back(outer);
            }
    }
}

// Walks depth first and appends the entities to resolved in the order of the member lists. The
// placement is handed down by value of its copy, while path and walk are shared by the whole
// recursion.
void TReadDxf::resolve(int32_t index, const Tresolved& placement, std::vector<int32_t>& path,
                       Twalk& walk) {
    if (walk.cut || walk.aborted)
        return;
    // Every entity placed and every insert walked into costs one step of the budget.
    if (walk.left <= 0) {
        walk.cut = true;
        return;
    }
    --walk.left;
    // The steps run on across inserts, so the abort state is asked for once in 4096 steps however
    // short the single inserts are.
    if ((++walk.steps & 4095) == 0 && os && os->getabort()) {
        walk.aborted = true;
        return;
    }
    const Tentity& e = entity[static_cast<std::size_t>(index)];
    if (e.kind != kInsert) {
        Tresolved r = placement;
        r.e = index;
        resolved.push_back(r);
        ++placedByInserts;
        return;
    }
    // Besides saving work, this guards the xy.front() and the block index used below.
    if (e.block < 0 || e.xy.empty() || !yields[static_cast<std::size_t>(e.block)])
        return;
    // A block inside its own insertion path would insert itself for ever.
    if (std::find(path.begin(), path.end(), e.block) != path.end() ||
        static_cast<int32_t>(path.size()) >= maxNesting)
        return;
    // Works on a copy, so the next member at this level starts from the unchanged placement.
    // Scales multiply on the way down: 2 outside and 3 inside give 6.
    Tresolved inner = placement;
    inner.xscale *= e.xscale;
    inner.yscale *= e.yscale;
    // The outermost insert's point is where its block goes. An insert inside a block has its
    // point in that block's frame, which the outer inserts turn, stretch and move like every
    // other vertex of the block.
    const xyrec at = path.empty() ? e.xy.front() : placed(e.xy.front(), placement);
    inner.dx = path.empty() ? placement.dx + at.x : at.x;
    inner.dy = path.empty() ? placement.dy + at.y : at.y;
    // Overwritten at each level, so an entity takes its attribute values from the innermost insert
    // around it.
    inner.attFrom = index;
    path.push_back(e.block);
    // The member list is copied by index: resolve never changes the blocks.
    const auto& members = blocks[static_cast<std::size_t>(e.block)].members;
    for (std::size_t m = 0; m < members.size() && !walk.cut && !walk.aborted; ++m)
        resolve(members[m], inner, path, walk);
    // Reached even after a cut or an abort, so path is empty again for the next insert; an empty
    // path is how the outermost level is recognised.
    path.pop_back();
}

// Makes the next object and returns true, or returns false when the list is used up. Entries that
// yield nothing are skipped within the same call, and since fcnt moves on before the tests, none
// is looked at twice.
bool TReadDxf::getnext(std::vector<std::string>& layerOf) {
    while (static_cast<std::size_t>(fcnt) < resolved.size()) {
        const Tresolved& r = resolved[static_cast<std::size_t>(fcnt++)];
        const Tentity& e = entity[static_cast<std::size_t>(r.e)];
        if ((e.kind != kPoint && e.kind != kPolyline && e.kind != kCircle && e.kind != kText) ||
            e.xy.empty())
            continue;
        // A copy is needed because several inserts can place the same entity, each from its
        // original vertices.
        Txyvalues part = e.xy;
        if (r.dx != 0 || r.dy != 0 || r.xscale != 1 || r.yscale != 1 || r.rotation != 0)
            for (xyrec& p : part)
                p = placed(p, r);
        // Scales from the file can carry a placed vertex past the largest double.
        if (!std::all_of(part.begin(), part.end(),
                         [](const xyrec& p) { return std::isfinite(p.x) && std::isfinite(p.y); })) {
            log("DXF: an entity placed beyond the range of numbers is left out");
            continue;
        }
        Tgob* gob = g->add(-1, e.kind, TpolyXyValues{std::move(part)});
        ++obCnt;
        gob->z = e.z;
        gob->setRawValue(0, e.layername);
        const int at = ffeature->add(e.layername);
        // The tag collects the kinds of object found on a layer: one with points and texts ends up
        // with 1 | 8 = 9.
        const int32_t bit = e.kind == kPoint      ? 1
                            : e.kind == kPolyline ? 2
                            : e.kind == kCircle   ? 4
                                                  : 8;
        ffeature->setTag(at, ffeature->tag(at) | bit);
        // Must happen exactly once per added object, and only after the skips above, or the
        // indexes in importText would no longer match the slots.
        layerOf.push_back(e.layername);
        if (e.kind == kText) {
            gob->textheight = e.height;
            gob->textrotation = e.textRotation;
            gob->setHjustify(e.Hjustify);
            gob->setVjustify(e.Vjustify);
            gob->fcaption = e.caption;
        } else {
            gob->fcaption = e.layername;
        }
        if (r.attFrom >= 0) {
            const auto& lines = entity[static_cast<std::size_t>(r.attFrom)].attvalues;
            if (!lines.empty()) {
                Tcolumns& cols = g->columns();
                // Fills all attribute columns, with an empty text where the insert gives no value.
                // The equals sign is part of the search, so "a" does not match "ab=1"; a column
                // "Height" finds "height=12.5" and stores "12.5". The first match wins.
                for (int32_t c = 1; c < cols.getcount(); ++c) {
                    const std::string tag = lower(cols.getName(c)) + "=";
                    std::string v;
                    for (const std::string& l : lines)
                        if (l.compare(0, tag.size(), tag) == 0) {
                            v = l.substr(tag.size());
                            break;
                        }
                    gob->setRawValue(c, v);
                }
            }
        }
        return true;
    }
    return false;
}

} // namespace qv
