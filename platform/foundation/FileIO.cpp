/*
 * Reads a whole file into a string, and replaces a file's contents by writing a temporary sibling
 * and renaming it over the target, both through raw POSIX descriptors. Each function leaves errno
 * set by the call that failed, restoring it after cleanup calls that could overwrite it.
 */
#include "platform/foundation/FileIO.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool readWholeFile(const std::string& path, std::string& out, bool* missing)
{
    if (missing)
        *missing = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only ENOENT counts as missing; permission and other open errors leave *missing false.
        if (missing)
            *missing = errno == ENOENT;
        return false;
    }
    // One allocation for the whole file (scripts run to megabytes) instead of a doubling series.
    struct stat info { };
    // Pipes, devices and empty sizes skip the reservation; the loop still reads to end of file
    // either way.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        out.reserve(out.size() + static_cast<size_t>(info.st_size));
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved before close, which may set errno itself.
            int error = errno;
            ::close(fd);
            errno = error;
            return false;
        }
        if (n == 0)
            break;
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

bool writeFileAtomically(const std::string& path, std::string_view contents, mode_t mode, FileSync sync)
{
    // mkstemp replaces the six X characters in place, so the temporary lands in the same folder as
    // path.
    std::string temporary = path + ".XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, mode) == 0;
    size_t written = 0;
    while (ok && written < contents.size()) {
        ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write counts as failure, so the loop cannot spin forever.
        if (n <= 0)
            ok = false;
        else
            written += static_cast<size_t>(n);
    }
    if (ok && sync == FileSync::Yes)
        ok = ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    // A close error matters only when everything before it succeeded; otherwise the earlier errno
    // is kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        errno = error;
    }
    return ok;
}

} // namespace platform
