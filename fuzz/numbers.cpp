// TextToInt takes what the player types into the menus and editors.
#include <string>
#include <string_view>

#include "frontend/screens/numbers.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::int16_t value = TextToInt(text);
    // Whatever it gives, IntToText writes in a form TextToInt reads back to the same value.
    if (TextToInt(IntToText(value)) != value) fuzz::Broken("IntToText and TextToInt disagree");
    // Four plain digits are simply their decimal value.
    if (size >= 1 && size <= 4 && text.find_first_not_of("0123456789") == std::string_view::npos &&
        value != std::stoi(std::string(text)))
        fuzz::Broken("plain digits misread");
    return 0;
}
