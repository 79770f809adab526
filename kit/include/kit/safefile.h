// Files read and written without surprises. Reading: only regular files, of
// bounded size, opened without blocking (a FIFO or a device would hang the
// caller). Writing: into a temporary file beside the target, every write and
// the close checked, synced, then renamed over the target; on any failure or
// a cancel the temporary file goes and the target keeps its old bytes.
// Messages are Chinese and name the file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kit {

// Ini, parameter and list files, scripts: whole-file reads are capped here
// unless the caller knows better.
constexpr uint64_t kMaxTextFileBytes = 16u << 20;

// Opens path read-only when it is a regular file of at most maxBytes; the
// descriptor is blocking again when returned. -1 and a message otherwise.
int OpenRegularFile(const std::string &path, uint64_t maxBytes, std::string *error);
// The same check without keeping the file open.
bool CheckRegularFile(const std::string &path, uint64_t maxBytes, std::string *error);
// Reads the whole of a regular file of at most maxBytes.
bool ReadWholeFile(const std::string &path, uint64_t maxBytes, std::string &out, std::string *error);

// Makes a write past the file-size limit (ulimit -f) fail with EFBIG rather
// than kill the process. Every writer below calls it; libraries that write
// by themselves need it too.
void IgnoreFileSizeSignal();
// The reason for errno in the console's words.
std::string ErrnoText(int err);

class SafeWriter {
public:
    explicit SafeWriter(std::string target);
    ~SafeWriter();  // removes the temporary file unless committed
    SafeWriter(const SafeWriter &) = delete;
    SafeWriter &operator=(const SafeWriter &) = delete;

    // Creates the temporary file beside the target, with the target's mode
    // when it exists.
    bool Open();
    bool Write(std::string_view bytes);
    // Appends the bytes of a regular file of at most maxBytes.
    bool WriteFrom(const std::string &path, uint64_t maxBytes);
    // For a library that writes the temporary file by name: closes our
    // descriptor (checked) and leaves the name to it.
    bool HandOver();
    // Syncs, closes and renames over the target.
    bool Commit();
    // Removes the temporary file; the target is untouched.
    void Cancel();
    // Marks the writer failed with a reason (e.g. a library's own error).
    void Fail(const std::string &why);

    const std::string &Error() const { return error_; }
    const std::string &Target() const { return target_; }
    const std::string &TempPath() const { return temp_; }
    uint64_t Written() const { return written_; }

private:
    bool Failed(const std::string &what, int err);
    std::string target_;
    std::string temp_;
    std::string error_;
    int fd_ = -1;
    bool failed_ = false;
    bool committed_ = false;
    uint64_t written_ = 0;
};

// A file written as it goes (a capture, a run's log): emptied at Open, every
// Write handed to the system at once and checked, so a crash loses nothing
// already written. Not atomic: a reader may see the file part written. After
// a failure every call returns false and Error() keeps the first reason.
class StreamWriter {
public:
    explicit StreamWriter(std::string path);
    ~StreamWriter();
    StreamWriter(const StreamWriter &) = delete;
    StreamWriter &operator=(const StreamWriter &) = delete;

    // Creates or empties the file; refuses anything but a regular file.
    bool Open();
    bool Write(std::string_view bytes);
    bool Close();
    bool IsOpen() const { return fd_ >= 0; }
    bool Failed() const { return failed_; }
    const std::string &Error() const { return error_; }
    const std::string &Path() const { return path_; }
    uint64_t Written() const { return written_; }

private:
    bool Fail(const std::string &what, int err);
    std::string path_;
    std::string error_;
    int fd_ = -1;
    bool failed_ = false;
    uint64_t written_ = 0;
};

// The whole of bytes to path through a SafeWriter.
bool WriteFileSafely(const std::string &path, std::string_view bytes, std::string *error);
// Copies a regular file (at most maxBytes) to target through a SafeWriter.
bool CopyFileSafely(const std::string &from, const std::string &to, uint64_t maxBytes, std::string *error);

}  // namespace kit
