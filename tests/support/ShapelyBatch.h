#pragma once

// Shapely (GEOS through Debian's python3) as a peer that answers many questions in one batch:
// the questions are written to a file, one python process answers them all, and the answers are
// read back by question. tests/support/shapely_batch.py says what each question answers.

#include <string>
#include <vector>

namespace qv::test {

class TshapelyBatch {
public:
    // The batch's files go into the folder, which must exist (the test's own temporary folder).
    explicit TshapelyBatch(std::string folder);

    // Adds a question of tab-separated fields (the first names it); its index in the batch.
    size_t ask(const std::vector<std::string>& fields);
    // The overlay question: GEOS's op of a and b (WKT) against our polygons, measured with tol.
    size_t overlay(const std::string& op, double tol, const std::string& a, const std::string& b,
                   const std::string& ours);
    [[nodiscard]] size_t size() const { return questions_.size(); }
    // The question as it was asked, its fields separated by tabs.
    [[nodiscard]] const std::string& question(size_t i) const { return questions_.at(i); }

    // Answers every question asked so far; false, with the reason in error(), when python
    // failed or answered a different number of questions.
    [[nodiscard]] bool run();
    [[nodiscard]] const std::string& error() const { return error_; }
    // The answer fields of a question, after run().
    [[nodiscard]] const std::vector<std::string>& answer(size_t question) const;
    // One field as a number ("inf" reads as infinity).
    [[nodiscard]] double number(size_t question, size_t field) const;

private:
    std::string folder_;
    std::vector<std::string> questions_;
    std::vector<std::vector<std::string>> answers_;
    std::string error_;
};

// The answers of an overlay question, by name.
struct ToverlayAnswer {
    double expectedArea = 0;
    double symDifferenceArea = 0;
    // The Hausdorff distance once slivers thinner than the tolerance are set aside: the radius
    // of a disc that no longer fits in the symmetric difference (at most the tolerance when the
    // answers differ only in such slivers).
    double depth = 0;
    double overlapArea = 0;
    int invalid = 0;
    std::string reason;
};
[[nodiscard]] ToverlayAnswer overlayAnswer(const TshapelyBatch& batch, size_t question);

} // namespace qv::test
