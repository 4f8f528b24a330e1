// Until the host connections are built, no COM port can have anything behind it.
#include "machine/comline.h"

namespace machine::detail {

bool CheckComSpec(const std::string&, std::string& error) {
    error = "COM ports cannot be connected in this build";
    return false;
}

std::unique_ptr<ComLine> MakeComLine(int, const std::string&, std::string& error) {
    error = "COM ports cannot be connected in this build";
    return nullptr;
}

} // namespace machine::detail
