// Writing the generated files.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "mkdata.h"

bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // Leave an unchanged file alone, so nothing that depends on it is rebuilt.
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::vector<std::uint8_t> old((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
            if (old == bytes) return true;
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "mkdata: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}
