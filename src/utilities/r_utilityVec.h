#pragma once

// The vector operations engine: the caption of every operation code, and the operations that
// rewrite a whole collection, chosen by code and parameterised through the engine's fields.

#include "foundation/TqvObject.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class TgobArray;

namespace r_utilityVec {
// The caption of an operation or group code (word group "utility"); a code without a caption of
// its own reads "transform".
std::string VecCodetoStr(int32_t code);
// The buffer width offered for a selection with the box: the first of 1, 2.5, 5, 10, 25, 50,
// 100, 250, ... that reaches a twentieth of the box's larger side.
double proposedBufferWidth(double x1, double y1, double x2, double y2);
// Every vertex and box of g's objects moved by (dx, dy); each seed point is marked for
// recomputing, so labels follow their objects.
void shiftCoordinates(TgobArray& g, double dx, double dy);
// Every vertex of g's objects scaled by f and turned clockwise by r radians about (cx, cy); bounds
// recomputed and seed points marked for recomputing. Nothing with f equal to 0.
void stretchCoordinates(TgobArray& g, double cx, double cy, double f, double r);
} // namespace r_utilityVec

class TutilityVec : public TqvObject {
public:
    QV_CLASS_NAMES(TutilityVec, "r_utilityVec")

    TutilityVec();
    ~TutilityVec() override;
    TutilityVec(const TutilityVec&) = delete;
    TutilityVec& operator=(const TutilityVec&) = delete;

    // The box of the clip to a box (601).
    double clipx1 = 0;
    double clipy1 = 0;
    double clipx2 = 0;
    double clipy2 = 0;
    // Shift (1011): dx east, dy north. Stretch or rotate (1012): centre (dx, dy), factor df,
    // clockwise rotation dr in radians.
    double dx = 0;
    double dy = 0;
    double df = 1;
    double dr = 0;
    // Set by the caller before 1007 when the lines come from spaghetti; 1007 clears it.
    bool merge = false;
    // The result of the clip (601), owned.
    std::unique_ptr<TgobArray> fg1;

    // Rewrites g by the operation code. False, with g unchanged and the reason in ferr, for a
    // code this engine does not carry out.
    bool Transform(TgobArray& g, int32_t code);
    // Replaces g by buffer zones: 901 around its lines and points, 902 inside its polygons
    // (keepResidue keeps the core left inside each), 903 outside its polygons; the width per
    // object from the attribute column widthField, or width when it is -99. Each zone keeps the
    // properties of its result. False, with g unchanged, for another code.
    bool doBuffer(TgobArray& g, int32_t code, bool keepResidue, double width, int32_t widthField);
    // Polygons from crossing lines: the lines split into a network, then its faces.
    void polygonsFromSpaghetti(TgobArray& g);
    // Overlapping polygons cut into pieces that do not overlap: g becomes the faces of its
    // polygons' line work that lie inside at least one of them, vertices only.
    void polygonsFromOverlaps(TgobArray& g);
};

} // namespace qv
