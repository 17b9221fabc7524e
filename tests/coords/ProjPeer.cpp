/*
 * Gets reference coordinates by running PROJ's programs on a file of points, and holds an engine's
 * results against them. cct and cs2cs only build the argument list; run() writes the input, starts
 * the program and turns its output into one answer per point, in order. A failed run gives an
 * empty vector and a text in error_, so callers compare sizes before they use the answers.
 */
#include "ProjPeer.h"

#include "support/Programs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>

namespace qv::test {

// An empty folder stays empty, since a slash added to it would mean the root directory.
TprojPeer::TprojPeer(std::string folder) : folder_(std::move(folder)) {
    if (!folder_.empty() && folder_.back() != '/')
        folder_ += '/';
}

// The final true makes run() write a fourth column, the time that cct reads after the three
// coordinates.
std::vector<TpeerPoint> TprojPeer::cct(const std::vector<std::string>& operation,
                                       const std::vector<TpeerPoint>& points, bool inverse) {
    std::vector<std::string> args{"cct", "-d", "12"};
    if (inverse)
        args.emplace_back("-I");
    args.insert(args.end(), operation.begin(), operation.end());
    return run(args, points, true);
}

// The explicit format makes cs2cs print angles as decimal degrees; in its default degrees and
// minutes form, run() would read them as not-a-number.
std::vector<TpeerPoint> TprojPeer::cs2cs(const std::vector<std::string>& systems,
                                         const std::vector<TpeerPoint>& points, bool inverse) {
    std::vector<std::string> args{"cs2cs", "-f", "%.12f"};
    if (inverse)
        args.emplace_back("-I");
    args.insert(args.end(), systems.begin(), systems.end());
    return run(args, points, false);
}

std::vector<TpeerPoint> TprojPeer::run(std::vector<std::string> args,
                                       const std::vector<TpeerPoint>& points, bool cctFormat) {
    error_.clear();
    // The counter gives each run its own files, peer1.in, peer1.out and peer1.err, then peer2.in
    // and so on.
    const std::string stem = folder_ + "peer" + std::to_string(++runs_);
    {
        // The block closes the stream, so the points are on disk before the program starts.
        // Seventeen digits carry a double exactly; the default six would write 652301.565 as
        // 652302.
        std::ofstream in(stem + ".in");
        in.precision(17);
        for (const TpeerPoint& p : points)
            in << p.a << ' ' << p.b << ' ' << p.h << (cctFormat ? " 0" : "") << '\n';
    }
    args.push_back(stem + ".in");
    const std::string out = stem + ".out";
    const int status = runProgramSplit(args, out, stem + ".err");
    const std::string text = slurp(out);
    std::vector<TpeerPoint> answers;
    std::istringstream lines(text);
    std::string line;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    while (std::getline(lines, line)) {
        // A leading blank alone is not enough to skip a line, because padded numbers can start
        // with one too.
        if (line.empty() || (line.front() == ' ' && line.find('(') != std::string::npos))
            continue; // the reason line after a refused record
        // A refused point must still add an entry, or later answers would move up: with the second
        // of three refused, the third stays at index 2.
        if (line.front() == '#' || line.front() == '*') {
            answers.push_back({nan, nan, nan});
            continue;
        }
        std::istringstream fields(line);
        std::string f1, f2, f3;
        fields >> f1 >> f2 >> f3;
        // The whole word has to be a finite number: "12abc" leaves text over and "inf" is not
        // finite, so both become not-a-number.
        const auto num = [nan](const std::string& s) {
            if (s.empty() || s == "*")
                return nan;
            char* end = nullptr;
            const double v = std::strtod(s.c_str(), &end);
            return end && *end == '\0' && std::isfinite(v) ? v : nan;
        };
        answers.push_back({num(f1), num(f2), num(f3)});
    }
    // The count is checked as well as the status, since answers are matched to points by position
    // alone.
    if (status != 0 || answers.size() != points.size()) {
        error_ = "peer failed (status " + std::to_string(status) + ", " +
                 std::to_string(answers.size()) + " answers for " + std::to_string(points.size()) +
                 " points): " + text.substr(0, 400) + slurp(stem + ".err").substr(0, 400);
        return {};
    }
    return answers;
}

std::vector<std::string> projWords(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// Treats the small area as flat, with the longitude difference shrunk by the cosine of the mean
// latitude. The difference is first brought within 180 degrees: from 179.9 to -179.9 it is -359.8,
// which becomes 0.2, about 22 km on the equator.
double groundMetres(double lon1, double lat1, double lon2, double lat2) {
    constexpr double degToRad = std::numbers::pi / 180;
    constexpr double radius = 6371000;
    double dl = std::fmod(lon2 - lon1, 360.0);
    if (dl > 180)
        dl -= 360;
    if (dl < -180)
        dl += 360;
    const double dx = dl * degToRad * std::cos((lat1 + lat2) / 2 * degToRad) * radius;
    const double dy = (lat2 - lat1) * degToRad * radius;
    return std::sqrt(dx * dx + dy * dy);
}

// The reverse starts from the peer's answer and not from the engine's own forward result, so
// errors that cancel out in a round trip still show.
void expectBothWays(const TengineWay& forward, const TengineWay& reverse,
                    const std::vector<TpeerPoint>& points, const std::vector<TpeerPoint>& want,
                    double tolerance) {
    ASSERT_EQ(want.size(), points.size());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (size_t i = 0; i < points.size(); ++i) {
        const TpeerPoint& p = points[i];
        // Starting from not-a-number means an engine that reports success without setting its
        // outputs fails the comparisons.
        double x = nan, y = nan;
        ASSERT_TRUE(forward(p.a, p.b, x, y)) << p.a << " " << p.b;
        EXPECT_NEAR(x, want[i].a, tolerance) << p.a << " " << p.b;
        EXPECT_NEAR(y, want[i].b, tolerance) << p.a << " " << p.b;
        double lon = nan, lat = nan;
        ASSERT_TRUE(reverse(want[i].a, want[i].b, lon, lat)) << p.a << " " << p.b;
        EXPECT_LE(groundMetres(lon, lat, p.a, p.b), tolerance) << p.a << " " << p.b;
    }
}

} // namespace qv::test
