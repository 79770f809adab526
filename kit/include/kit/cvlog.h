// Daily log writer and the small path and connection-string helpers.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

namespace kit {

// Log/YYYYMMDD/<prefix>_YYYYMMDDHHMMSS.log below the host program's user folder
// (or below baseFolder when given). One "YYYY-MM-DD HH:MM:SS text\r\n" line
// per entry; rolls to .log1, .log2 ... once the file exceeds the limit.
// Safe from several threads; other processes may write the same file.
class TCvLog {
public:
    explicit TCvLog(const std::string &prefix, const std::string &baseFolder = std::string());
    ~TCvLog();
    TCvLog(const TCvLog &) = delete;
    TCvLog &operator=(const TCvLog &) = delete;

    // Text is written as the bytes it holds. False when there is no file.
    bool WriteLog(const std::string &text);

    const std::string &Path() const { return path_; }
    // Name of the file now written (the path, or path + roll number).
    std::string CurrentPath() const;
    bool Enabled() const { return enabled_; }

    static constexpr int64_t kDefaultSizeLimit = 5242880;
    void SetSizeLimit(int64_t bytes) { sizeLimit_ = bytes; }

private:
    bool Roll();

    int fd_ = -1;
    std::string path_;
    std::string current_;
    std::mutex lock_;
    bool enabled_ = false;
    int64_t sizeLimit_ = kDefaultSizeLimit;
    int nextRoll_ = 1;
};

// Folder of the running program, with a trailing "/".
std::string AppFolder();

std::string MdbConnectionString(const std::string &path);
std::string ExcelConnectionString(const std::string &path);
std::string SqlConnectionString(const std::string &server, const std::string &user,
                                const std::string &password, const std::string &database);

}  // namespace kit
