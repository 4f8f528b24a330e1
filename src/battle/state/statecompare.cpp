/*
 * Walks two dumps in step and stops at the first pair of lines that is not identical. NextLine
 * cuts a line and advances that text's own cursor; Split parts a line into name and value for the
 * result. When no pair differs, Found stays false and the strings stay empty.
 */
#include "battle/state/statecompare.h"

#include <string_view>

namespace {

// Splits "name value" at the first space.
void Split(std::string_view line, std::string& name, std::string& value) {
    const std::size_t space = line.find(' ');
    name = std::string(line.substr(0, space));
    value = space == std::string_view::npos ? std::string() : std::string(line.substr(space + 1));
}

std::string_view NextLine(std::string_view text, std::size_t& pos) {
    // The cursor ends at size() + 1 when the last line has no newline, hence >=. A text that has
    // run out yields an empty line, so a shorter dump still differs from a longer one.
    if (pos >= text.size()) return {};
    const std::size_t end = text.find('\n', pos);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    const std::string_view line = text.substr(pos, stop - pos);
    pos = stop + 1;
    return line;
}

} // namespace

FieldDifference FirstDifference(const std::string& first, const std::string& second) {
    FieldDifference d;
    std::size_t a = 0;
    std::size_t b = 0;
    while (a < first.size() || b < second.size()) {
        const std::string_view la = NextLine(first, a);
        const std::string_view lb = NextLine(second, b);
        if (la == lb) continue;
        std::string nameB, valueB;
        Split(la, d.Field, d.First);
        Split(lb, nameB, valueB);
        d.Second = valueB;
        // Dumps of one walk have the same names line for line; if not, the names are what differ.
        if (nameB != d.Field) {
            d.Field = la.empty() ? nameB : d.Field;
            d.First = std::string(la);
            d.Second = std::string(lb);
        }
        d.Found = true;
        return d;
    }
    return d;
}
