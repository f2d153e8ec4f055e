#pragma once
// Opening a file that must be a regular file. A FIFO, a device or a socket put in its place would block
// open() or read() for ever, so the open never waits (O_NONBLOCK) and the descriptor is checked before use.

#include <string>
#include <sys/stat.h>

namespace lexora::store {

class RegularFile final {
  public:
    enum class Problem { None, Missing, NotRegular, Other };

    // Opens `path` read-only. On failure Fd() is -1, Error() tells why and Errno() the system's reason.
    explicit RegularFile(const std::string &path);
    ~RegularFile();
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    int Fd() const { return fd_; }
    Problem Error() const { return problem_; }
    int Errno() const { return errno_; }
    const struct stat &Stat() const { return stat_; }

  private:
    int fd_ = -1;
    Problem problem_ = Problem::None;
    int errno_ = 0;
    struct stat stat_ {};
};

} // namespace lexora::store
