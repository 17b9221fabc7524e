#pragma once

#include <cstdint>

namespace qv::plat::ui {

// A cursor made by the backend (0: none).
using HCURSOR = uint64_t;

// The screen's cursor table is indexed by integers, as the program indexes cursors: the
// standard cursors have the negative indexes below, index 0 is the default pointer, and the
// program enters its own cursors at positive indexes (or replaces index 0).
using TCursor = int32_t;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crNone = -1;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSizeNESW = -6;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeNWSE = -8;
inline constexpr TCursor crSizeWE = -9;
inline constexpr TCursor crUpArrow = -10;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crDrag = -12;
inline constexpr TCursor crNoDrop = -13;
inline constexpr TCursor crHSplit = -14;
inline constexpr TCursor crVSplit = -15;
inline constexpr TCursor crMultiDrag = -16;
inline constexpr TCursor crSQLWait = -17;
inline constexpr TCursor crNo = -18;
inline constexpr TCursor crAppStart = -19;
inline constexpr TCursor crHelp = -20;
inline constexpr TCursor crHandPoint = -21;
inline constexpr TCursor crSizeAll = -22;
inline constexpr TCursor crSize = crSizeAll;

// The shapes every backend can show.
enum class StdCursor {
    Arrow,
    Hidden,
    Cross,
    IBeam,
    SizeNESW,
    SizeNS,
    SizeNWSE,
    SizeWE,
    UpArrow,
    Wait,
    No,
    AppStarting,
    Help,
    Hand,
    SizeAll,
    // An arrow carrying a page: something is being dragged.
    Drag
};

} // namespace qv::plat::ui
