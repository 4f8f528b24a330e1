// Kinds of line still to come.
#include "machine/comline_kinds.h"

namespace machine::detail {

std::unique_ptr<ComLine> MakePtyLine(int, std::string& error) {
    error = "pty is not built yet";
    return nullptr;
}
std::unique_ptr<ComLine> MakeDeviceLine(const ComSpec&, std::string& error) {
    error = "direct is not built yet";
    return nullptr;
}

} // namespace machine::detail
