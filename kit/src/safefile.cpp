/*
 * Reads and writes files with checks. OpenRegularFile admits only regular files within a size cap
 * and backs the readers and SafeWriter::WriteFrom. SafeWriter replaces a file in one step: Open
 * makes a temp file beside the target, Write or WriteFrom fill it, or HandOver closes it for
 * filling by name, and Commit syncs it and renames it over the target. On any failure the temp is
 * removed and the first error is kept. StreamWriter instead empties and writes the named file in
 * place.
 */
#include "kit/safefile.h"

#include "kit/translate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace kit {

// Common errno values get short translated texts; any other value falls back to strerror.
std::string ErrnoText(int err) {
    switch (err) {
    case ENOSPC: return translate("kit::SafeFile", "磁盘空间不足");
    case EDQUOT: return translate("kit::SafeFile", "超出磁盘配额");
    case EFBIG: return translate("kit::SafeFile", "超出文件大小限制");
    case EACCES:
    case EPERM: return translate("kit::SafeFile", "没有权限");
    case ENOENT: return translate("kit::SafeFile", "文件或文件夹不存在");
    case EROFS: return translate("kit::SafeFile", "只读文件系统");
    case EISDIR: return translate("kit::SafeFile", "是一个文件夹");
    case EIO: return translate("kit::SafeFile", "输入输出错误");
    default: return std::strerror(err);
    }
}

int OpenRegularFile(const std::string &path, uint64_t maxBytes, std::string *error) {
    auto fail = [&](const std::string &why) {
        if (error) *error = Format(translate("kit::SafeFile", "%1：%2"), {path, why});
        return -1;
    };
    // O_NONBLOCK: opening a FIFO with no writer must not wait for one.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return fail(ErrnoText(errno));
    struct stat st {};
    // fstat on the descriptor, not the path, so the file checked is the one that gets read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(translate("kit::SafeFile", "不是普通文件"));
    }
    // The size is checked only at open; ReadWholeFile checks again while reading.
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return fail(Format(translate("kit::SafeFile", "文件过大（%1 字节，最多 %2 字节）"),
                           {std::to_string(st.st_size), std::to_string(maxBytes)}));
    }
    // Back to blocking for the reads that follow; the flag was only needed to open without
    // waiting.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool CheckRegularFile(const std::string &path, uint64_t maxBytes, std::string *error) {
    int fd = OpenRegularFile(path, maxBytes, error);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool ReadWholeFile(const std::string &path, uint64_t maxBytes, std::string &out, std::string *error) {
    out.clear();
    int fd = OpenRegularFile(path, maxBytes, error);
    if (fd < 0) return false;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (error) *error = Format(translate("kit::SafeFile", "%1：%2"), {path, ErrnoText(errno)});
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        // Example: with maxBytes 100, 96 bytes already read and a 10-byte chunk, 106 > 100, so the
        // read fails and out is emptied.
        if (out.size() + static_cast<size_t>(n) > maxBytes) {  // grew while we read
            if (error) *error = Format(translate("kit::SafeFile", "%1：文件过大（最多 %2 字节）"), {path, std::to_string(maxBytes)});
            ::close(fd);
            out.clear();
            return false;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

// With SIGXFSZ ignored, a write past the process file-size limit fails with EFBIG instead of
// ending the process. Both writers call this before opening.
void IgnoreFileSizeSignal() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
}

SafeWriter::SafeWriter(std::string target) : target_(std::move(target)) {}

// An uncommitted writer deletes its temp file; the target is left as it was.
SafeWriter::~SafeWriter() {
    if (!committed_) Cancel();
}

// Keeps only the first error text, but always closes the descriptor and deletes the temp. Every
// later call then sees failed_ and returns false.
bool SafeWriter::Failed(const std::string &what, int err) {
    if (!failed_) error_ = err ? Format(translate("kit::SafeFile", "%1：%2（%3）"), {target_, what, ErrnoText(err)})
                             : Format(translate("kit::SafeFile", "%1：%2"), {target_, what});
    failed_ = true;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    return false;
}

void SafeWriter::Fail(const std::string &why) { Failed(why, 0); }

bool SafeWriter::Open() {
    IgnoreFileSizeSignal();
    // Open works once: a second call, or a call after a failure or a commit, fails the writer.
    if (failed_ || committed_ || fd_ >= 0) return Failed(translate("kit::SafeFile", "写入器状态错误"), 0);
    if (target_.empty()) return Failed(translate("kit::SafeFile", "没有文件名"), 0);
    struct stat st {};
    mode_t mode = 0644;
    // A link stays a link: the file it names is the one replaced.
    if (::lstat(target_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // If realpath fails, the link path is kept, and the rename will replace the link itself.
        if (char *real = ::realpath(target_.c_str(), nullptr)) {
            target_ = real;
            std::free(real);
        }
    }
    if (::stat(target_.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return Failed(translate("kit::SafeFile", "不是普通文件"), 0);
        // An existing file's permission bits carry over to the replacement; a new file gets 0644.
        mode = st.st_mode & 07777;
    }
    // Beside the target, so the rename stays on one file system.
    std::string pattern = target_ + ".tmp.XXXXXX";
    // mkostemp fills in the six X's in pattern, which from then on names the temp file.
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) return Failed(translate("kit::SafeFile", "无法创建临时文件"), errno);
    temp_ = pattern;
    ::fchmod(fd_, mode);
    return true;
}

bool SafeWriter::Write(std::string_view bytes) {
    if (failed_ || fd_ < 0) return failed_ ? false : Failed(translate("kit::SafeFile", "文件未打开"), 0);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failed(translate("kit::SafeFile", "写入失败"), errno);
        // A write that accepts zero bytes would loop forever, so it counts as an I/O error.
        if (n == 0) return Failed(translate("kit::SafeFile", "写入失败"), EIO);
        done += static_cast<size_t>(n);
    }
    written_ += done;
    return true;
}

// A source that cannot be opened or read fails the whole writer and removes the temp.
bool SafeWriter::WriteFrom(const std::string &path, uint64_t maxBytes) {
    if (failed_) return false;
    std::string why;
    const int in = OpenRegularFile(path, maxBytes, &why);
    if (in < 0) {
        Failed(Format(translate("kit::SafeFile", "无法读取 %1"), {why}), 0);
        return false;
    }
    char buf[65536];
    bool ok = true;
    while (ok) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = Failed(Format(translate("kit::SafeFile", "读取 %1 失败"), {path}), errno);
            break;
        }
        if (n == 0) break;
        ok = Write(std::string_view(buf, static_cast<size_t>(n)));
    }
    ::close(in);
    return ok;
}

// Closes the descriptor but keeps temp_, so the temp can be written by name before Commit reopens
// it.
bool SafeWriter::HandOver() {
    if (failed_ || fd_ < 0) return failed_ ? false : Failed(translate("kit::SafeFile", "文件未打开"), 0);
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return Failed(translate("kit::SafeFile", "写入失败"), errno);
    return true;
}

bool SafeWriter::Commit() {
    if (failed_) return false;
    if (temp_.empty()) return Failed(translate("kit::SafeFile", "文件未打开"), 0);
    if (fd_ < 0) {
        // Written by name: reopen only to sync what the library wrote.
        fd_ = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return Failed(translate("kit::SafeFile", "写入失败"), errno);
    }
    // fsync comes before close and rename, so the new content is on disk before it takes the
    // target's name.
    if (::fsync(fd_) != 0) return Failed(translate("kit::SafeFile", "写入失败"), errno);
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return Failed(translate("kit::SafeFile", "写入失败"), errno);
    // A rename within one folder swaps the target in one step: readers see either the old file or
    // the new one.
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return Failed(translate("kit::SafeFile", "无法替换原文件"), errno);
    temp_.clear();
    committed_ = true;
    return true;
}

void SafeWriter::Cancel() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

bool WriteFileSafely(const std::string &path, std::string_view bytes, std::string *error) {
    SafeWriter w(path);
    if (w.Open() && w.Write(bytes) && w.Commit()) return true;
    // Error holds the message of the first failure in Open, Write or Commit.
    if (error) *error = w.Error();
    return false;
}

bool CopyFileSafely(const std::string &from, const std::string &to, uint64_t maxBytes, std::string *error) {
    SafeWriter w(to);
    if (w.Open() && w.WriteFrom(from, maxBytes) && w.Commit()) return true;
    if (error) *error = w.Error();
    return false;
}

StreamWriter::StreamWriter(std::string path) : path_(std::move(path)) {}

StreamWriter::~StreamWriter() {
    if (fd_ >= 0) ::close(fd_);
}

bool StreamWriter::Fail(const std::string &what, int err) {
    if (!failed_) error_ = err ? Format(translate("kit::SafeFile", "%1：%2（%3）"), {path_, what, ErrnoText(err)})
                             : Format(translate("kit::SafeFile", "%1：%2"), {path_, what});
    failed_ = true;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return false;
}

bool StreamWriter::Open() {
    IgnoreFileSizeSignal();
    // Open works once; any call after a failure or on an open writer fails it.
    if (failed_ || fd_ >= 0) return Fail(translate("kit::SafeFile", "写入器状态错误"), 0);
    if (path_.empty()) return Fail(translate("kit::SafeFile", "没有文件名"), 0);
    // O_NONBLOCK: a FIFO with no reader must not hold the caller.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd_ < 0) return Fail(translate("kit::SafeFile", "无法创建文件"), errno);
    struct stat st {};
    // Emptying waits for this check, so a file that is not regular is never truncated.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return Fail(translate("kit::SafeFile", "不是普通文件"), 0);
    if (::ftruncate(fd_, 0) != 0) return Fail(translate("kit::SafeFile", "无法清空文件"), errno);
    int flags = ::fcntl(fd_, F_GETFL);
    // Blocking again for the writes that follow; the flag was only needed for the open.
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    return true;
}

bool StreamWriter::Write(std::string_view bytes) {
    if (failed_ || fd_ < 0) return failed_ ? false : Fail(translate("kit::SafeFile", "文件未打开"), 0);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail(translate("kit::SafeFile", "写入失败"), errno);
        if (n == 0) return Fail(translate("kit::SafeFile", "写入失败"), EIO);
        done += static_cast<size_t>(n);
    }
    written_ += done;
    return true;
}

// Returns false if any earlier step failed, even when close succeeds. A repeat call just gives the
// same result.
bool StreamWriter::Close() {
    if (fd_ < 0) return !failed_;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return Fail(translate("kit::SafeFile", "关闭失败"), errno);
    return !failed_;
}

}  // namespace kit
