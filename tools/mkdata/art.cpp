// Placeholder until the art is drawn: writes an images source with empty pictures.
#include <cstdio>
#include <fstream>

#include "mkdata.h"

bool MakeArt(const MkdataPaths& paths) {
    std::ofstream out(paths.Source + "/images_data.cpp");
    out << "#include \"graphics/images.h\"\n"
           "Array1<std::uint8_t*, 56> BuiltinSprites{};\n"
           "Array1<const std::uint8_t*, 9> ShipPictures{};\n"
           "Array1<const std::uint8_t*, 6> IntroLogos{};\n"
           "const std::uint8_t* const TitleBannerLeft = nullptr;\n"
           "const std::uint8_t* const TitleBannerRight = nullptr;\n"
           "const std::uint8_t GameFont[676] = {32, 0, 6, 0};\n"
           "Array1<ScrollerRecord, 35> ScrollerShapes{};\n";
    return bool(out);
}

bool MakeSheet(const MkdataPaths&, const std::string&) { return false; }
