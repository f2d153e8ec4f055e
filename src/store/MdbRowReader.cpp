/*
 * Reads one table of a Jet 4.0 file by forking a child that runs libmdb on the inherited
 * descriptor and streams what it finds through a pipe, while the parent checks each message
 * against its own walk of the file. The parent first checks the header page and the catalog's
 * definition page, then forks. The child sends the table's definition page and row count, the
 * column names, every row and a closing tag, or a single failure tag instead. ChildWriter encodes
 * that stream, PipeReader decodes it under a stall time-out, and ChildProcess kills and reaps the
 * child however the parent leaves.
 */
#include "store/MdbRowReader.h"

#include "store/RegularFile.h"
#include "store/jet4/Jet4Check.h"
#include "store/jet4/Jet4Header.h"

#include <glib.h>
#include <mdbtools.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lexora::store {
namespace {

// The child's messages: one tag byte, then 32-bit little-endian lengths and bytes.
// The catalog's table definition: page 2 of every Jet 4.0 file.
constexpr std::uint32_t kCatalogDefinitionPage = 2;

// Followed by one text, "<page> <rows>" in decimal; the parent walks that page itself and compares
// the two row counts.
constexpr char kTagDefinition = 'P'; // the table definition's page and its row count
// Followed by the column count as decimal text, then that many name texts.
constexpr char kTagColumns = 'C';
// Followed by one text per column, in the order the names were sent; accepted only after the
// definition and column messages.
constexpr char kTagRow = 'R';
// No text follows; the parent turns it into ReadFailure::NoTable, the one outcome not counted as
// damage.
constexpr char kTagNoTable = 'T';
// Followed by one text, the reason, which the parent uses as the exception message.
constexpr char kTagFailed = 'F';
// The only clean end of the stream; reaching the pipe's end without it counts as damage.
constexpr char kTagDone = 'D';

// Large enough for any value a dictionary holds; a longer one would be cut by libmdb, so it is refused.
constexpr std::size_t kBindSize = 1 << 16;

// Collects the child's messages in memory and writes them to the pipe in large pieces; a message
// may be split across two writes, which the parent's buffered reader does not mind.
class ChildWriter final {
  public:
    explicit ChildWriter(int fd) : fd_(fd) { buffer_.reserve(1 << 16); }
    void Byte(char c) { buffer_.push_back(c); }
    void Text(const char *s, std::size_t n) {
        auto len = static_cast<std::uint32_t>(n);
        // The length goes out in four bytes, lowest first: 300 gives 2C 01 00 00.
        char b[4] = {static_cast<char>(len), static_cast<char>(len >> 8), static_cast<char>(len >> 16),
                     static_cast<char>(len >> 24)};
        buffer_.append(b, 4);
        buffer_.append(s, n);
        // Only Text() can flush, so Byte() never writes; every exit path in RunChild calls Flush()
        // itself so that a trailing tag is not lost.
        if (buffer_.size() >= (1 << 16))
            Flush();
    }
    void Flush() {
        std::size_t done = 0;
        while (done < buffer_.size()) {
            // Loops because a pipe write may take only part of the buffer.
            ssize_t w = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                _exit(3); // the reader went away
            }
            done += static_cast<std::size_t>(w);
        }
        buffer_.clear();
    }

  private:
    int fd_;
    std::string buffer_;
};

// Runs only in the forked child and never returns: each outcome writes its tags, flushes and calls
// _exit, which skips the atexit handlers and static destructors copied from the parent by fork().
[[noreturn]] void RunChild(int fileFd, const std::string &table, int fd) {
    // libmdb reports oddities of a damaged file on stderr; the parent gives its own message.
    int devnull = ::open("/dev/null", O_WRONLY);
    // If /dev/null cannot be opened, libmdb's output goes wherever the parent's did.
    if (devnull >= 0) {
        ::dup2(devnull, STDERR_FILENO);
        ::dup2(devnull, STDOUT_FILENO);
    }
    ChildWriter out(fd);
    // The very file the parent checked, whatever its name points at by now.
    const std::string path = "/proc/self/fd/" + std::to_string(fileFd);
    // fork() keeps every descriptor open in the child; close-on-exec would only matter for exec.
    MdbHandle *mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!mdb) {
        out.Byte(kTagFailed);
        out.Text("libmdb cannot open it", 21);
        out.Flush();
        _exit(0);
    }
    // Matches the buffers bound below, which get one byte more than this.
    mdb_set_bind_size(mdb, kBindSize);
    if (!mdb_read_catalog(mdb, MDB_TABLE)) {
        out.Byte(kTagFailed);
        out.Text("its catalog cannot be read", 26);
        out.Flush();
        _exit(0);
    }
    // A mutable copy, because mdb_read_table_by_name takes a non-const char pointer.
    std::string name = table;
    MdbTableDef *t = mdb_read_table_by_name(mdb, name.data(), MDB_TABLE);
    if (!t) {
        // Listed in the catalog but unreadable is damage, not absence.
        for (unsigned i = 0; i < mdb->num_catalog; ++i) {
            auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
            // ASCII case is ignored, so an entry that differs from the requested name only in
            // letter case also counts as present.
            if (entry->object_type == MDB_TABLE &&
                g_ascii_strcasecmp(entry->object_name, name.c_str()) == 0) {
                out.Byte(kTagFailed);
                out.Text("the table definition cannot be read", 35);
                out.Flush();
                _exit(0);
            }
        }
        out.Byte(kTagNoTable);
        out.Flush();
        _exit(0);
    }
    // Sent before the columns are read, so the parent checks the definition page before any
    // failure the column read may report.
    out.Byte(kTagDefinition);
    std::string where = std::to_string(t->entry->table_pg) + " " + std::to_string(t->num_rows);
    out.Text(where.data(), where.size());
    if (!mdb_read_columns(t)) {
        out.Byte(kTagFailed);
        out.Text("the table definition cannot be read", 35);
        out.Flush();
        _exit(0);
    }
    mdb_rewind_table(t);
    const unsigned n = t->num_cols;
    // One buffer per column; lengths receives each fetched value's length.
    std::vector<std::vector<char>> buffers(n, std::vector<char>(kBindSize + 1));
    std::vector<int> lengths(n);
    out.Byte(kTagColumns);
    std::string count = std::to_string(n);
    out.Text(count.data(), count.size());
    for (unsigned i = 0; i < n; ++i) {
        auto *col = static_cast<MdbColumn *>(g_ptr_array_index(t->columns, i));
        out.Text(col->name, std::strlen(col->name));
        // Column numbers given to libmdb start at 1, hence i + 1.
        mdb_bind_column(t, static_cast<int>(i + 1), buffers[i].data(), &lengths[i]);
    }
    while (mdb_fetch_row(t)) {
        out.Byte(kTagRow);
        for (unsigned i = 0; i < n; ++i) {
            // A negative length is sent as an empty value.
            std::size_t len = lengths[i] < 0 ? 0 : static_cast<std::size_t>(lengths[i]);
            // The test is >= because a value that fills the whole bind size cannot be told apart
            // from a cut one.
            if (len >= kBindSize) {
                out.Byte(kTagFailed);
                out.Text("a value is longer than a dictionary value can be", 48);
                out.Flush();
                _exit(0);
            }
            out.Text(buffers[i].data(), len);
        }
    }
    out.Byte(kTagDone);
    out.Flush();
    _exit(0);
}

// Buffered reading from the child's pipe with a stall time-out.
class PipeReader final {
  public:
    PipeReader(int fd, std::chrono::milliseconds stall) : fd_(fd), stall_(stall) {}

    // False at the end of the stream; throws on a stall.
    bool Fill(std::size_t need) {
        // Reads until need unread bytes lie between pos_ and end_; bytes before pos_ are already
        // consumed.
        while (end_ - pos_ < need) {
            // Everything consumed: start again at the front instead of growing the buffer.
            if (pos_ > 0 && pos_ == end_) {
                pos_ = end_ = 0;
            } else if (pos_ > (1 << 20)) {
                data_.erase(0, pos_);
                end_ -= pos_;
                pos_ = 0;
            }
            pollfd p{fd_, POLLIN, 0};
            // The time-out applies to each wait, not to the whole read, so a child that keeps
            // sending within each interval is never stalled.
            int r = ::poll(&p, 1, static_cast<int>(stall_.count()));
            if (r < 0 && errno == EINTR)
                continue;
            // With the default 10000 ms the message says 10 s; ReadTableIsolated turns this into a
            // Damaged error.
            if (r == 0)
                throw ReaderStalled("the reader made no progress for " +
                                    std::to_string(stall_.count() / 1000) + " s");
            // Leaves at least 64 KiB of room after end_ for the read.
            if (data_.size() < end_ + (1 << 16))
                data_.resize(end_ + (1 << 16));
            ssize_t got = ::read(fd_, data_.data() + end_, data_.size() - end_);
            if (got < 0 && errno == EINTR)
                continue;
            // Zero means the child closed its end or died; callers report a false return as the
            // stream stopping.
            if (got <= 0)
                return false;
            end_ += static_cast<std::size_t>(got);
        }
        return true;
    }
    bool Byte(char &c) {
        if (!Fill(1))
            return false;
        c = data_[pos_++];
        return true;
    }
    bool Text(std::string &s) {
        if (!Fill(4))
            return false;
        auto *b = reinterpret_cast<const unsigned char *>(data_.data() + pos_);
        // Little-endian, matching ChildWriter::Text.
        std::uint32_t len = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
        // The child never sends a text as long as kBindSize, so a larger length means a garbled
        // stream; it is treated like the stream's end before any buffer grows for it.
        if (len > kBindSize)
            return false;
        if (!Fill(4 + len))
            return false;
        s.assign(data_.data() + pos_ + 4, len);
        pos_ += 4 + len;
        return true;
    }

  private:
    int fd_;
    std::chrono::milliseconds stall_;
    std::string data_;
    std::size_t pos_ = 0, end_ = 0;
};

// Owns the forked child: unless Wait() has reaped it, the destructor kills it with SIGKILL and
// reaps it, so an exception in the parent leaves neither a running reader nor a zombie.
class ChildProcess final {
  public:
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    ~ChildProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
    }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    int Wait() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        // Marks the child as reaped, so the destructor does nothing more.
        pid_ = -1;
        return status;
    }

  private:
    pid_t pid_;
};

} // namespace

// Opening through RegularFile makes a FIFO or device in the file's place fail here instead of
// blocking; the descriptor stays open until this call returns.
void ReadTableIsolated(const std::string &path, const std::string &table,
                       const std::function<void(const std::vector<std::string> &)> &onColumns,
                       const std::function<void(std::vector<std::string> &)> &onRow,
                       const TableReadLimits &limits) {
    RegularFile file(path);
    if (file.Fd() < 0)
        throw TableReadError(ReadFailure::Damaged,
                             file.Error() == RegularFile::Problem::NotRegular
                                 ? "'" + path + "' is not a regular file"
                                 : "cannot open '" + path + "': " + std::strerror(file.Errno()));
    ReadTableIsolated(file.Fd(), table, onColumns, onRow, limits);
}

void ReadTableIsolated(int fileFd, const std::string &table,
                       const std::function<void(const std::vector<std::string> &)> &onColumns,
                       const std::function<void(std::vector<std::string> &)> &onRow,
                       const TableReadLimits &limits) {
    struct stat fileStat {};
    // Checked again because callers may pass any descriptor.
    if (::fstat(fileFd, &fileStat) != 0 || !S_ISREG(fileStat.st_mode))
        throw TableReadError(ReadFailure::Damaged, "the dictionary is not a regular file");
    const auto fileSize = static_cast<std::uint64_t>(fileStat.st_size);
    // A zero limit becomes fileSize / 4 + 1: for a 4 MiB file, 1048577 rows.
    std::size_t maxRows = limits.maxRows;
    if (maxRows == 0) // no row takes fewer than four bytes of its page, so more is a reader gone astray
        maxRows = static_cast<std::size_t>(fileSize / 4 + 1);
    // libmdb writes text as UTF-8: at most 3 bytes for 2 stored ones, 2 for a compressed 1, and fixed
    // columns as short numerals. Far more than the file can hold is a reader following pointers astray.
    const std::uint64_t maxValueBytes = 4 * fileSize + (1u << 20);
    std::vector<std::uint8_t> page0(jet4::kPageSize);
    if (::pread(fileFd, page0.data(), page0.size(), 0) != static_cast<ssize_t>(page0.size()))
        throw TableReadError(ReadFailure::Damaged, "its header page cannot be read");
    // The database key from the header is needed by every page check below.
    const std::uint32_t dbKey = jet4::ParseHeader(page0).dbKey;
    // The catalog is a table too: were it cut short, libmdb would find no table rather than a damaged one.
    try {
        jet4::CheckTable(jet4::FilePages(fileFd, fileSize), dbKey, kCatalogDefinitionPage);
    } catch (const jet4::DamageError &e) {
        throw TableReadError(ReadFailure::Damaged, std::string("its catalog: ") + e.what());
    }
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of any program started by exec while this read runs.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw TableReadError(ReadFailure::Damaged,
                             std::string("cannot start the reader: ") + std::strerror(errno));
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw TableReadError(ReadFailure::Damaged,
                             std::string("cannot start the reader: ") + std::strerror(errno));
    }
    if (pid == 0) {
        // The reader ends with the thread that waits for it, also when the program ends without waiting
        // (a re-read left running at exit): a stuck reader must not live on by itself.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before prctl took effect, in which case no death signal would
        // ever come; the pid taken before fork() shows this.
        if (::getppid() != parent)
            _exit(1);
        ::close(fds[0]);
        RunChild(fileFd, table, fds[1]);
    }
    ::close(fds[1]);
    ::fcntl(fds[0], F_SETPIPE_SZ, 1 << 20); // fewer wake-ups while a large table streams through
    // Declared before closer and so destroyed after it: on an exception the pipe is closed first,
    // then the child is killed and reaped.
    ChildProcess child(pid);
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fds[0]};

    PipeReader in(fds[0], limits.stall);
    // Every failure past this point is reported as damage, whatever the reader's own reason.
    auto damaged = [](const std::string &why) { return TableReadError(ReadFailure::Damaged, why); };
    try {
        char tag = 0;
        std::size_t columns = 0, rows = 0;
        std::uint64_t valueBytes = 0;
        bool checked = false;
        // The parent's own walk of the table, filled when the definition tag arrives; its row
        // count caps and finally fixes the number of rows accepted.
        jet4::TableShape shape;
        std::vector<std::string> row;
        for (;;) {
            if (!in.Byte(tag))
                throw damaged("the reader stopped in the middle of the file");
            if (tag == kTagDone)
                break;
            if (tag == kTagNoTable)
                throw TableReadError(ReadFailure::NoTable, "no table " + table);
            if (tag == kTagFailed) {
                std::string why;
                in.Text(why);
                throw damaged(why);
            }
            if (tag == kTagDefinition) {
                std::string where;
                if (!in.Text(where))
                    throw damaged("the reader stopped in the middle of the file");
                unsigned long page = 0, definedRows = 0;
                // The page number and the row count libmdb read from that page, for example "57
                // 1200".
                if (std::sscanf(where.c_str(), "%lu %lu", &page, &definedRows) != 2)
                    throw damaged("the reader sent garbage");
                try {
                    // Walks the table from the page libmdb named, with the parent's own code, and
                    // keeps the shape it found.
                    shape = jet4::CheckTable(jet4::FilePages(fileFd, fileSize), dbKey,
                                             static_cast<std::uint32_t>(page));
                } catch (const jet4::DamageError &e) {
                    throw damaged(e.what());
                }
                // Both readings come from the same definition page, so different row counts mean
                // one of them misread it.
                if (shape.definedRows != definedRows)
                    throw damaged("the table definition read twice gives two row counts");
                checked = true;
                continue;
            }
            if (tag == kTagColumns) {
                std::string count;
                if (!in.Text(count))
                    throw damaged("the reader stopped in the middle of the file");
                columns = std::stoul(count);
                std::vector<std::string> names(columns);
                for (auto &name : names)
                    if (!in.Text(name))
                        throw damaged("the reader stopped in the middle of the file");
                onColumns(names);
                // onRow gets the row by non-const reference and may take its strings, but it must
                // keep the vector's size, or the next row is refused as garbage.
                row.resize(columns);
                continue;
            }
            // A row is accepted only after the definition check and with a row sized for the
            // columns.
            if (tag != kTagRow || row.size() != columns || !checked)
                throw damaged("the reader sent garbage");
            for (auto &cell : row) {
                if (!in.Text(cell))
                    throw damaged("the reader stopped in the middle of a row");
                // valueBytes sums the cells of all rows so far and is checked once per row.
                valueBytes += cell.size();
            }
            if (valueBytes > maxValueBytes)
                throw damaged("its values come to far more than the file's " + std::to_string(fileSize) +
                              " bytes");
            // Checked before onRow, so a row beyond the definition's count never reaches the
            // caller.
            if (++rows > maxRows || rows > shape.rows)
                throw damaged("the reader found more rows than the table definition counts (" +
                              std::to_string(shape.rows) + ")");
            onRow(row);
        }
        // A stream that ends with Done but never sent the definition is refused as well.
        if (!checked)
            throw damaged("the reader sent garbage");
        // The caller has already seen these rows, but the read as a whole still fails when rows
        // are missing.
        if (rows != shape.rows)
            throw damaged("only " + std::to_string(rows) + " of the " + std::to_string(shape.rows) +
                          " rows its table definition counts can be read");
    } catch (const ReaderStalled &e) {
        throw damaged(e.what());
    }
    // Reaped only after Done. A child that ended by a signal or with a nonzero status fails here
    // even after a complete stream.
    int status = child.Wait();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw damaged("the reader ended abnormally");
}

} // namespace lexora::store
