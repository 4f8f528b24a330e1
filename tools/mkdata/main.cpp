// mkdata --data DIR --source DIR | --sheet FILE.png | --icons DIR
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mkdata.h"

// Exit status is 0 on success, 1 when a maker reports failure and 2 for a bad command line.
int main(int argc, char** argv) {
    MkdataPaths paths;
    std::string sheet, icons;
    for (int i = 1; i < argc; ++i) {
        auto value = [&](const char* name) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "mkdata: %s needs a value\n", name);
                std::exit(2);
            }
            // Stepping i here keeps the loop from reading the value as an option: with --data at i
            // = 1, argv[2] is returned and the loop resumes at 3.
            return argv[++i];
        };
        if (!std::strcmp(argv[i], "--data"))
            paths.Data = value("--data");
        else if (!std::strcmp(argv[i], "--source"))
            paths.Source = value("--source");
        else if (!std::strcmp(argv[i], "--sheet"))
            sheet = value("--sheet");
        else if (!std::strcmp(argv[i], "--icons"))
            icons = value("--icons");
        else {
            std::fprintf(stderr,
                         "mkdata: unknown option %s\nusage: mkdata --data DIR --source DIR | --sheet "
                         "FILE.png | --icons DIR\n",
                         argv[i]);
            return 2;
        }
    }
    // The sheet wins over the icons, and either one replaces the normal build. An empty value
    // counts as not given.
    if (!sheet.empty()) return MakeSheet(paths, sheet) ? 0 : 1;
    if (!icons.empty()) return MakeIcons(icons) ? 0 : 1;
    if (paths.Data.empty() || paths.Source.empty()) {
        std::fprintf(stderr, "usage: mkdata --data DIR --source DIR | --sheet FILE.png | --icons DIR\n");
        return 2;
    }
    // Sounds are attempted only once the art has succeeded.
    if (!MakeArt(paths)) return 1;
    if (!MakeSounds(paths)) return 1;
    return 0;
}
