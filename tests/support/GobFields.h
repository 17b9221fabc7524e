#pragma once

#include "objects/TfileImage.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/TStringList.h"
#include "symbols/TsymbolElements.h"

#include <sstream>
#include <string>
#include <vector>

namespace qv::test {

// Every field of an object that is its content (what a drawing file or a snapshot must give
// back), one "name=value" line each, so that two objects compare field by field and a failure
// names the field. Left out: the collection reference, the selection state, the bounding box
// (derived from the vertices; a new point's box is a hit area around it) and the scratch and
// cache fields that drawing and editing keep for themselves.
inline std::string gobFields(const Tgob& o) {
    std::ostringstream s;
    s.precision(17);
    s << "type=" << o.fobtype << "\nuid=" << o.uid << "\nparentuid=" << o.parentuid
      << "\nindex=" << o.index << "\ndataid=" << o.dataid << "\ncaption=" << o.fcaption
      << "\nid=" << o.fid << "\nstyle=" << o.styleNumber << "\nhjustify=" << o.fHjustify
      << "\nvjustify=" << o.fVjustify << "\njustifyFlags=" << o.justifyFlags << "\nz=" << o.z
      << "\ntextheight=" << o.textheight << "\ntextrotation=" << o.textrotation
      << "\nlabelRotation=" << o.labelRotation << "\nlabelFactor=" << o.labelFactor
      << "\nlabelJustify=" << o.labelJustify << "\nlabel=" << o.labelx << "," << o.labely
      << "\ntip=" << o.tipx << "," << o.tipy << "\ntipType=" << o.tipType
      << "\nsymbolMultiply=" << o.symbolMultiply << "\nnotes=" << o.notes
      << "\ncategory=" << o.category << "\nstylePairs=";
    for (const TPoint& p : o.microstyle)
        s << p.x << ":" << p.y << " ";
    s << "\nvalues=";
    for (int i = 0; o.fdataList && i < o.fdataList->count(); ++i)
        s << "[" << (*o.fdataList)[i] << "]";
    s << "\nsymbol=" << (o.symbolElements ? o.symbolElements->getdef() : std::string("none"));
    s << "\nattachments=";
    for (int i = 0; o.attachments && i < o.attachments->count(); ++i) {
        const auto* image = dynamic_cast<const TfileImage*>(o.attachments->objects(i));
        s << "[" << (*o.attachments)[i] << "|" << (image ? image->name : "?") << "|"
          << (image ? image->size : -1) << "]";
    }
    s << "\nxy=";
    for (const Txyvalues& part : o.xy) {
        s << "(";
        for (const xyrec& v : part)
            s << v.x << " " << v.y << ";";
        s << ")";
    }
    s << "\npolyxy=";
    for (const TpolyXyValues& polygon : o.polyxy)
        for (const Txyvalues& ring : polygon) {
            s << "(";
            for (const xyrec& v : ring)
                s << v.x << " " << v.y << ";";
            s << ")";
        }
    return s.str();
}

// The fields of every object of a collection, in slot order.
inline std::vector<std::string> collectionFields(TgobArray& g) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < g.getcount(); ++i)
        out.push_back(g.getItem(i) ? gobFields(*g.getItem(i)) : std::string("(empty slot)"));
    return out;
}

} // namespace qv::test
