// PNG files through libpng. Its errors arrive by longjmp; every libpng call sits inside the
// one function that set the jump, and that function owns nothing that needs a destructor.
#include "machine/files/png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace machine {

namespace {

// A plain array rather than a std::string, so a longjmp past it skips no destructor; longer
// messages are cut to 199 characters.
struct Failure {
    char Message[200] = "";
};

// libpng requires that an error handler does not return, so this one stores the text in the
// caller's Failure and jumps back to the setjmp in Write.
void OnError(png_structp png, png_const_charp message) {
    auto* f = static_cast<Failure*>(png_get_error_ptr(png));
    std::snprintf(f->Message, sizeof f->Message, "%s", message);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Colour type: PNG_COLOR_TYPE_PALETTE (palette given) or PNG_COLOR_TYPE_RGB.
bool Write(std::FILE* out, int width, int height, int colourType, int bytesPerPixel,
           const std::uint8_t* pixels, const png_color* palette, int colours, Failure& failure) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnError, OnWarning);
    if (!png) {
        std::snprintf(failure.Message, sizeof failure.Message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Both pointers are set before setjmp and not changed after it, so they still hold good values
    // when a jump lands here. A null `info` gets here without any jump.
    if (!info || setjmp(png_jmpbuf(png))) {
        // An empty message means that OnError never ran, so the info struct could not be
        // allocated.
        if (!failure.Message[0]) std::snprintf(failure.Message, sizeof failure.Message, "out of memory");
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette has to be set before png_write_info, which writes the chunks that come ahead of
    // the pixels.
    if (palette) png_set_PLTE(png, info, palette, colours);
    png_write_info(png, info);
    // Rows follow each other without padding: at 320 pixels of 3 bytes the stride is 960, and row
    // 2 starts at byte 1920.
    const std::size_t stride = static_cast<std::size_t>(width) * bytesPerPixel;
    for (int y = 0; y < height; ++y) png_write_row(png, pixels + stride * static_cast<std::size_t>(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WriteFile(const std::string& file, int width, int height, int colourType, int bytesPerPixel,
               const std::uint8_t* pixels, const png_color* palette, int colours, std::string& error) {
    // Checked before fopen, whose "wb" would already have emptied an existing file.
    if (width <= 0 || height <= 0 || !pixels) {
        error = "empty picture";
        return false;
    }
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) {
        error = std::string("cannot write ") + file + ": " + std::strerror(errno);
        return false;
    }
    Failure failure;
    bool ok = Write(out, width, height, colourType, bytesPerPixel, pixels, palette, colours, failure);
    if (!ok) error = std::string("cannot write ") + file + ": " + failure.Message;
    // Closing flushes what stdio still buffers, so a full disk may show only here. An earlier
    // error keeps its own message.
    if (std::fclose(out) != 0 && ok) {
        error = std::string("cannot write ") + file + ": " + std::strerror(errno);
        ok = false;
    }
    // A failed write leaves no partial picture behind, but the file that had this name before is
    // gone too.
    if (!ok) std::remove(file.c_str());
    return ok;
}

} // namespace

bool WriteIndexedPng(const std::string& file, const IndexedPicture& picture, std::string& error) {
    if (!picture.Palette || picture.Colours < 1 || picture.Colours > 256) {
        error = "a palette of 1 to 256 colours is needed";
        return false;
    }
    // Only the first Colours entries are filled, and just that many are passed on. The array lives
    // until WriteFile returns, which covers libpng's whole use of it.
    png_color palette[256];
    for (int i = 0; i < picture.Colours; ++i)
        palette[i] = png_color{picture.Palette[i][0], picture.Palette[i][1], picture.Palette[i][2]};
    return WriteFile(file, picture.Width, picture.Height, PNG_COLOR_TYPE_PALETTE, 1, picture.Pixels, palette,
                     picture.Colours, error);
}

bool WriteRgbPng(const std::string& file, int width, int height, const std::uint8_t* rgb,
                 std::string& error) {
    // Three bytes per pixel and no palette, so Write skips the palette step.
    return WriteFile(file, width, height, PNG_COLOR_TYPE_RGB, 3, rgb, nullptr, 0, error);
}

} // namespace machine
