#include "machine/files/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace machine {

namespace fs = std::filesystem;

namespace {

bool Split = false; // false: one folder (the current one), as on DOS
fs::path Data;
fs::path Player;
bool PlayerMade = false;
bool Complained = false; // once a run is enough

bool IsDirectory(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// Where the running program lives: the kernel knows even when argv[0] is a bare name found
// on the PATH or a symbolic link.
fs::path ProgramFolder(const char* program) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && self.is_absolute()) return self.parent_path();
    const std::string name = program ? program : "";
    if (name.find('/') != std::string::npos) return fs::absolute(name, ec).parent_path();
    if (const char* path = std::getenv("PATH")) {
        std::string all = path;
        std::size_t start = 0;
        while (start <= all.size()) {
            const std::size_t stop = std::min(all.find(':', start), all.size());
            const fs::path dir = all.substr(start, stop - start);
            if (!dir.empty() && ::access((dir / name).c_str(), X_OK) == 0) return fs::absolute(dir, ec);
            start = stop + 1;
        }
    }
    return fs::current_path(ec);
}

fs::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    std::error_code ec;
    return fs::current_path(ec);
}

fs::path PlayerDataHome() {
    // A relative XDG_DATA_HOME is invalid by the base-directory rules and is ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return fs::path(xdg) / "drellvane";
    return HomeFolder() / ".local" / "share" / "drellvane";
}

bool BareName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The file `leaf` in `dir`: the exact name, else one that differs only in letter case.
bool FindIn(const fs::path& dir, const std::string& leaf, fs::path& found) {
    if (Exists(dir / leaf)) {
        found = dir / leaf;
        return true;
    }
    const std::string wanted = Upper(leaf);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir.empty() ? fs::path(".") : dir, ec)) {
        const std::string n = e.path().filename().string();
        if (Upper(n) == wanted) {
            found = dir / n;
            return true;
        }
    }
    return false;
}

} // namespace

void FoldersSetUp(const std::string& dataOption, const char* program) {
    PlayerMade = false;
    Split = dataOption.empty();
    if (!Split) {
        // The machine changes to DIR at start; everything is then where the game looked on DOS.
        Data.clear();
        Player.clear();
        return;
    }
    const fs::path bin = ProgramFolder(program);
    // A plain install has PREFIX/bin and PREFIX/share/drellvane; Debian's games live in
    // /usr/games with their data in /usr/share/games.
    const fs::path share = bin.parent_path() / "share";
    fs::path installed = (share / "drellvane").lexically_normal();
    if (const fs::path games = (share / "games" / "drellvane").lexically_normal();
        !IsDirectory(installed) && IsDirectory(games))
        installed = games;
    const fs::path built = bin / "data";
    Data = IsDirectory(installed) || !IsDirectory(built) ? installed : built;
    Player = PlayerDataHome();
}

bool OneFolder() {
    return !Split;
}

// The one folder is the current one (the machine changed to DIR at start).
std::string CurrentFolder() {
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    return ec ? std::string(".") : here.string();
}

std::string DataFolder() {
    return Split ? Data.string() : CurrentFolder();
}

std::string PlayerFolder() {
    return Split ? Player.string() : CurrentFolder();
}

std::string ReadPath(const std::string& name) {
    fs::path found;
    if (!BareName(name)) {
        const fs::path p(name);
        return FindIn(p.parent_path(), p.filename().string(), found) ? found.string() : name;
    }
    if (!Split) return FindIn("", name, found) ? found.string() : name;
    if (FindIn(Player, name, found) || FindIn(Data, name, found)) return found.string();
    return (Data / name).string();
}

std::string WritePath(const std::string& name) {
    if (!Split || !BareName(name)) return name;
    if (!PlayerMade) {
        std::error_code ec;
        fs::create_directories(Player, ec);
        if (ec && !Complained) {
            Complained = true;
            std::fprintf(stderr, "drellvane: cannot make the folder %s for your files: %s\n", Player.c_str(),
                         ec.message().c_str());
        } else if (!ec) {
            PlayerMade = true;
        }
    }
    return (Player / name).string();
}

} // namespace machine
