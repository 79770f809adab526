/*
 * Writes timestamped text lines to a per-run log file under base/Log/yyyymmdd/. Once the file
 * grows past sizeLimit_, logging switches to a numbered sibling file. The constructor picks and
 * opens the file and sets enabled_ only when that succeeds. WriteLog then checks the size, rolls
 * over if needed and appends under lock_. The file also finds the executable's folder and builds
 * three connection strings.
 */
#include "kit/cvlog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "kit/clock.h"
#include "kit/programpaths.h"
#include "kit/safefile.h"

namespace kit {
namespace {

// Zero-pads to two digits, so 5 becomes "05" in dates and times.
std::string Two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

int OpenShared(const std::string &name) {
    // O_APPEND: other processes writing the same file never overwrite us.
    return ::open(name.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

}  // namespace

TCvLog::TCvLog(const std::string &prefix, const std::string &baseFolder) {
    // A log past the file-size limit fails its writes; it must not end the
    // program that logs.
    IgnoreFileSizeSignal();
    try {
        LocalTime t = NowLocal();
        // Logs are the user's: beside the program in a build tree, in the
        // user's folder when installed.
        std::string base = baseFolder.empty() ? ThisProgramPaths().userDir : baseFolder;
        if (!base.empty() && base.back() != '/') base += '/';
        std::string day = std::to_string(t.year) + Two(t.month) + Two(t.day);
        std::string folder = base + "Log/" + day + "/";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec || !std::filesystem::is_directory(folder, ec)) return;
        // For prefix "io" at 2024-03-05 09:07:02, the file is io_20240305090702.log inside
        // Log/20240305/.
        path_ = folder + prefix + "_" + day + Two(t.hour) + Two(t.minute) + Two(t.second) + ".log";
        fd_ = OpenShared(path_);
        if (fd_ < 0) return;
        current_ = path_;
        enabled_ = true;
    } catch (...) {
        fd_ = -1;
        enabled_ = false;
    }
}

TCvLog::~TCvLog() {
    if (fd_ >= 0) ::close(fd_);
}

std::string TCvLog::CurrentPath() const { return current_; }

bool TCvLog::Roll() {
    // Rolled names come from path_, not current_, so each one is path_ followed by the next number
    // rather than suffixes stacking up. If the open fails, fd_ stays negative and every later
    // WriteLog returns false.
    std::string next = path_ + std::to_string(nextRoll_);
    ++nextRoll_;
    ::close(fd_);
    fd_ = OpenShared(next);
    if (fd_ < 0) return false;
    current_ = next;
    return true;
}

bool TCvLog::WriteLog(const std::string &text) {
    if (!enabled_) return false;
    std::lock_guard<std::mutex> guard(lock_);
    if (fd_ < 0) return false;
    struct stat st {};
    // The size is read from the open descriptor, so it counts lines other processes appended too.
    // A failed fstat skips the roll and writes anyway.
    if (::fstat(fd_, &st) == 0 && st.st_size > sizeLimit_) {
        if (!Roll()) return false;
    }
    LocalTime t = NowLocal();
    std::string line = std::to_string(t.year) + "-" + Two(t.month) + "-" + Two(t.day) + " " + Two(t.hour) + ":" +
                       Two(t.minute) + ":" + Two(t.second) + " " + text + "\r\n";
    size_t done = 0;
    // write may take only part of the line or be interrupted by a signal; the loop resumes from
    // the first unwritten byte.
    while (done < line.size()) {
        ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string AppFolder() {
    std::error_code ec;
    // /proc/self/exe links to the running binary; if it cannot be read, the current directory
    // stands in as "./".
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "./";
    std::string folder = exe.parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string MdbConnectionString(const std::string &path) {
    // Each argument is pasted verbatim between the fixed field names, with no quoting.
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";Persist Security Info=False";
}

std::string ExcelConnectionString(const std::string &path) {
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path +
           ";Extended Properties=Excel 8.0;Persist Security Info=false";
}

std::string SqlConnectionString(const std::string &server, const std::string &user, const std::string &password,
                                const std::string &database) {
    return "Provider=SQLOLEDB.1;Password=" + password + ";Persist Security Info=false;User ID=" + user +
           ";Initial Catalog=" + database + ";Data Source=" + server;
}

}  // namespace kit
