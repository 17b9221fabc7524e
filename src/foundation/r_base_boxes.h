#pragma once

// The program's message boxes as unit routines of r_base (yo and winYo are declared in
// r_base.h). yo, errmsg and winYo report through the platform's report sink: until the
// application installs the sink that shows the boxes (installMessageBoxSink), the texts go to
// the program log, or to whatever a test records. confirm needs an answer, so it shows its box
// whenever an application runs.

#include "platform/base/TObject.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace qv::r_base {

// Shows the reports as message boxes from now on: information and warnings in the information
// box (yo), errors in the error box (errmsg), questions in the system's box (winYo). Reports
// made while no application exists, or from a thread other than the installing one, go to the
// log instead.
void installMessageBoxSink();
// Hands the platform's own log lines (the display connection's errors, the input-to-screen
// times, reports that found no box to show) on to the program log (r_base::log) from now on.
// Lines written on other threads than the calling one are left out: the program log is not made
// to be written from two threads.
void installLogSink();

// A yes/no question in a box whose top-left corner is at the screen position; true when "Yes"
// closed it. Without an application the question is reported and the answer is "No".
[[nodiscard]] bool confirm(const std::string& text, int32_t left, int32_t top);
// An error, in a box with a button that copies the text to the clipboard.
void errmsg(const std::string& text);
// errmsg of the object's class name, a blank and the text.
void errmsg(const plat::TObject* ob, const std::string& text);

// The decimals worth showing of x, at most a (at most 18): a less the trailing zeros of x
// written with a decimals; 0 for a whole number or a of 0 or less; a when every decimal is a
// zero (a fraction too small for a decimals).
[[nodiscard]] int32_t getdecplaces(int32_t a, double x);
// x in fixed notation with "." and getdecplaces(10, x) decimals.
[[nodiscard]] std::string st(double x);

namespace detail {
void yoNumbers(const std::string* text, std::initializer_list<double> numbers);
template <std::size_t N, std::size_t... Allowed>
concept oneOf = ((N == Allowed) || ...);
} // namespace detail

// yo of the text and the numbers (1, 2, 3, 4 or 6 of them), each on its own line.
template <class... D>
requires detail::oneOf<sizeof...(D), 1, 2, 3, 4, 6> &&
    (std::convertible_to<D, double>&&...) void YoNumbers(const std::string& text, D... numbers) {
    detail::yoNumbers(&text, {static_cast<double>(numbers)...});
}
// yo of the numbers (1, 2, 3, 4 or 8 of them), one to a line.
template <class... D>
requires detail::oneOf<sizeof...(D), 1, 2, 3, 4, 8> &&
    (std::convertible_to<D, double>&&...) void Numbers(D... numbers) {
    detail::yoNumbers(nullptr, {static_cast<double>(numbers)...});
}

// Plays the program's beep sound (the resource folder's "sound_beep.wav") asynchronously, or
// the system's beep when the services object or the file is missing.
void beep();

// Tracing aid: the main window's caption becomes the tick count modulo 1000, two blanks and
// the text.
void appcap(const std::string& text);
void appcap(int32_t n);

} // namespace qv::r_base
