/*
 * Collects questions as lines of text, has one python process answer them all, and gives the
 * answers back by index. The index returned when a question is added is its line number in both
 * files, counted from zero, so answers are matched by position alone. Questions are kept after a
 * run, and a later run sends them all again.
 */
#include "support/ShapelyBatch.h"

#include "support/Programs.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qv::test {

TshapelyBatch::TshapelyBatch(std::string folder) : folder_(std::move(folder)) {
    if (!folder_.empty() && folder_.back() != '/')
        folder_ += '/';
}

size_t TshapelyBatch::ask(const std::vector<std::string>& fields) {
    std::string line;
    // Tabs part the fields and line ends part the questions, so a field must contain neither.
    for (size_t k = 0; k < fields.size(); ++k)
        line += (k ? "\t" : "") + fields[k];
    questions_.push_back(std::move(line));
    return questions_.size() - 1;
}

size_t TshapelyBatch::overlay(const std::string& op, double tol, const std::string& a,
                              const std::string& b, const std::string& ours) {
    std::ostringstream t;
    // Seventeen significant digits let a double survive the trip through text unchanged.
    t.precision(17);
    t << tol;
    return ask({"overlay", op, t.str(), a, b, ours});
}

bool TshapelyBatch::run() {
    const std::string in = folder_ + "questions.txt";
    const std::string out = folder_ + "answers.txt";
    const std::string log = folder_ + "python.log";
    {
        // The stream closes with this block, so its buffered text is written out before python
        // opens the file.
        std::ofstream f(in, std::ios::binary | std::ios::trunc);
        for (const std::string& q : questions_)
            f << q << "\n";
        if (!f) {
            error_ = "cannot write " + in;
            return false;
        }
    }
    // Debian's python, whose shapely is the one CI installs.
    const int status =
        runProgram({"/usr/bin/python3", qv::test::sourceFile(QV_SHAPELY_BATCH), in, out}, log);
    if (status != 0) {
        error_ = "python3 exited with " + std::to_string(status) + ": " + slurp(log);
        return false;
    }
    answers_.clear();
    std::istringstream lines(slurp(out));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream f(line);
        // An empty field between tabs is kept, but nothing follows a final tab: "1\t\t2\t" gives
        // three fields.
        for (std::string field; std::getline(f, field, '\t');)
            fields.push_back(field);
        answers_.push_back(std::move(fields));
    }
    // One line too few or too many would pair answers with the wrong questions.
    if (answers_.size() != questions_.size()) {
        error_ = std::to_string(answers_.size()) + " answers to " +
                 std::to_string(questions_.size()) + " questions: " + slurp(log);
        return false;
    }
    return true;
}

const std::vector<std::string>& TshapelyBatch::answer(size_t question) const {
    return answers_.at(question);
}

double TshapelyBatch::number(size_t question, size_t field) const {
    const std::vector<std::string>& a = answer(question);
    if (field >= a.size())
        throw std::out_of_range("no answer field " + std::to_string(field));
    // Text that is not a number reads as 0, while a missing field throws.
    return std::strtod(a[field].c_str(), nullptr);
}

ToverlayAnswer overlayAnswer(const TshapelyBatch& batch, size_t question) {
    ToverlayAnswer r;
    r.expectedArea = batch.number(question, 0);
    r.symDifferenceArea = batch.number(question, 1);
    r.depth = batch.number(question, 2);
    r.overlapArea = batch.number(question, 3);
    r.invalid = static_cast<int>(batch.number(question, 4));
    // The reason may be absent, as an empty last field is dropped in reading; the five numbers
    // before it must be there.
    const std::vector<std::string>& a = batch.answer(question);
    r.reason = a.size() > 5 ? a[5] : "";
    return r;
}

} // namespace qv::test
