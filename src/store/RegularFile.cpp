#include "store/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace lexora::store {

RegularFile::RegularFile(const std::string &path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        errno_ = errno;
        problem_ = errno_ == ENOENT || errno_ == ENOTDIR ? Problem::Missing : Problem::Other;
        return;
    }
    if (::fstat(fd, &stat_) != 0) {
        errno_ = errno;
        problem_ = Problem::Other;
        ::close(fd);
        return;
    }
    if (!S_ISREG(stat_.st_mode)) {
        problem_ = Problem::NotRegular;
        ::close(fd);
        return;
    }
    // Reads of a regular file never wait on the flag; clear it so nothing downstream is surprised.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fd_ = fd;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace lexora::store
