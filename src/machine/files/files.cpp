#include "machine/files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

namespace machine {

namespace {

std::string Megabytes(std::uint64_t bytes) {
    return std::to_string(bytes >> 20) + " MB";
}

// Opened without waiting (a pipe with no writer would block an ordinary open for ever), then
// looked at before a single byte is read.
int OpenChecked(const std::string& path, std::uint64_t limit, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        error = "is a folder, not a file";
    } else if (!S_ISREG(st.st_mode)) {
        error = "is not a regular file";
    } else if (static_cast<std::uint64_t>(st.st_size) > limit) {
        error = "is larger than " + Megabytes(limit);
    } else {
        // A regular file: reads block as they always do.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        return fd;
    }
    ::close(fd);
    return -1;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::FILE* OpenOutsideFile(const std::string& path, std::uint64_t limit, std::string& error) {
    const int fd = OpenChecked(path, limit, error);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        error = std::strerror(errno);
        ::close(fd);
    }
    return f;
}

bool ReadOutsideFile(const std::string& path, std::uint64_t limit, std::string& bytes, std::string& error) {
    bytes.clear();
    const int fd = OpenChecked(path, limit, error);
    if (fd < 0) return false;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            ok = false;
            break;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        // A file that grows while it is read is still held to its limit.
        if (bytes.size() > limit) {
            error = "is larger than " + Megabytes(limit);
            ok = false;
            break;
        }
    }
    ::close(fd);
    if (!ok) bytes.clear();
    return ok;
}

bool ReplaceFile(const std::string& path, const std::string& bytes, std::string& error) {
    // A temporary file that is this write's alone: PATH.tmp, or, while another save holds
    // that name (two games sharing one folder saving at the same moment, or a save cut short
    // long ago), a name nobody else has. Neither write may rename the other's half-written
    // file, or lose its own.
    std::string temporary = path + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) {
        temporary = path + ".tmp.XXXXXX";
        fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        // mkostemp makes the file private; a saved file gets the rights an ordinary one has.
        if (fd >= 0) {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(fd, 0644 & ~mask);
        }
    }
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // The bytes reach the disk before the name points at them, and the new name reaches the
    // disk after: a power cut at any moment leaves the old file or the new one.
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    if (!ok) error = std::strerror(errno);
    if (::close(fd) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void ReportDataFile(const std::string& name, const std::string& problem) {
    static std::set<std::pair<std::string, std::string>> said;
    if (!said.insert({name, problem}).second) return;
    std::fprintf(stderr, "drellvane: data file %s %s\n", name.c_str(), problem.c_str());
}

std::string QuoteInput(const std::string& text) {
    constexpr std::size_t Most = 60;
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < Most; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out.push_back(c < 32 || c == 127 ? '?' : static_cast<char>(c));
    }
    out = "'" + out + "'";
    if (text.size() > Most) out += "... (" + std::to_string(text.size()) + " characters)";
    return out;
}

} // namespace machine
