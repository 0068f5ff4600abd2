// Golden call records: a recorded trace folded into its reviewable form, compared with a checked-in
// text file, a readable line diff on a mismatch, and PVW_UPDATE_GOLDENS=1 to rewrite the file.
#ifndef PVW_TESTS_TRACE_GOLDEN_TRACE_H
#define PVW_TESTS_TRACE_GOLDEN_TRACE_H

#include <gtest/gtest.h>
#include <pvw_trace.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace golden_trace {

inline std::string EndTrace() {
    std::string text(PvwTraceEnd(nullptr, 0), '\0');
    PvwTraceEnd(text.data(), static_cast<UINT>(text.size()));
    text.pop_back();  // the NUL
    return text;
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// Each copy of the number text is a placement followed by a glyph run output. A stretch of copies
// whose two lines are the same but for the position is written once, with the number of copies,
// and then one line per column (a run of copies at the same x): x and the list of y's. Every
// position stays visible; only the repetition goes.
inline std::string FoldGlyphRuns(const std::string& trace) {
    static const std::regex position(R"(^ExtTextOutW\(([^,]+), x=(-?\d+), y=(-?\d+), (.*)$)");
    const std::vector<std::string> lines = Lines(trace);
    std::string out;
    size_t i = 0;
    while (i < lines.size()) {
        std::smatch match;
        const bool copy = lines[i].rfind("GetCharacterPlacementW(", 0) == 0 &&
                          i + 1 < lines.size() && std::regex_match(lines[i + 1], match, position);
        if (!copy) {
            out += lines[i++] + "\n";
            continue;
        }
        const std::string placement = lines[i];
        const std::string output = "ExtTextOutW(" + match[1].str() + ", x, y, " + match[4].str();
        std::vector<std::pair<std::string, std::vector<std::string>>> columns;
        size_t copies = 0;
        while (i + 1 < lines.size() && lines[i] == placement &&
               std::regex_match(lines[i + 1], match, position) &&
               "ExtTextOutW(" + match[1].str() + ", x, y, " + match[4].str() == output) {
            if (columns.empty() || columns.back().first != match[2].str()) {
                columns.push_back({match[2].str(), {}});
            }
            columns.back().second.push_back(match[3].str());
            ++copies;
            i += 2;
        }
        out += "copies x" + std::to_string(copies) + ": " + placement + "; " + output + "\n";
        for (const auto& [x, ys] : columns) {
            out += "  x=" + x + " y=";
            for (size_t k = 0; k < ys.size(); ++k) out += (k == 0 ? "" : " ") + ys[k];
            out += "\n";
        }
    }
    return out;
}

// A line diff of expected against actual: hunks with three lines of context, "-" for a line only
// expected, "+" for a line only in the actual record.
inline std::string LineDiff(const std::string& expectedText, const std::string& actualText) {
    const std::vector<std::string> a = Lines(expectedText);
    const std::vector<std::string> b = Lines(actualText);
    // Longest common subsequence, from the end.
    std::vector<std::vector<unsigned>> common(a.size() + 1, std::vector<unsigned>(b.size() + 1));
    for (size_t i = a.size(); i-- > 0;) {
        for (size_t j = b.size(); j-- > 0;) {
            common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1
                                        : std::max(common[i + 1][j], common[i][j + 1]);
        }
    }
    struct Step {
        char kind;
        const std::string* line;
    };
    std::vector<Step> steps;
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && a[i] == b[j]) {
            steps.push_back({' ', &a[i++]});
            ++j;
        } else if (j < b.size() && (i == a.size() || common[i][j + 1] >= common[i + 1][j])) {
            steps.push_back({'+', &b[j++]});
        } else {
            steps.push_back({'-', &a[i++]});
        }
    }
    // Show the changes and the lines within three of one; "..." stands for what lies between.
    constexpr size_t kContext = 3;
    std::vector<bool> shown(steps.size(), false);
    for (size_t k = 0; k < steps.size(); ++k) {
        if (steps[k].kind == ' ') continue;
        const size_t from = k >= kContext ? k - kContext : 0;
        const size_t to = std::min(steps.size(), k + kContext + 1);
        for (size_t s = from; s < to; ++s) shown[s] = true;
    }
    std::string out;
    for (size_t k = 0; k < steps.size(); ++k) {
        if (!shown[k]) continue;
        if (k > 0 && !shown[k - 1]) out += "...\n";
        out += steps[k].kind + *steps[k].line + "\n";
    }
    return out;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Compares a record with its golden file, or rewrites the file when PVW_UPDATE_GOLDENS=1.
inline void ExpectMatchesGolden(const std::string& actual, const std::string& path) {
    const char* update = std::getenv("PVW_UPDATE_GOLDENS");
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    const std::string expected = ReadFile(path);
    if (expected == actual) return;
    ADD_FAILURE() << "The call record differs from " << path
                  << " (- expected, + actual; PVW_UPDATE_GOLDENS=1 rewrites it, then review every "
                     "changed line):\n"
                  << LineDiff(expected, actual);
}

}  // namespace golden_trace

#endif  // PVW_TESTS_TRACE_GOLDEN_TRACE_H
