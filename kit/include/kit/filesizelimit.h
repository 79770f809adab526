// For tests of writers: while alive, files this process writes cannot grow
// past a few bytes (as under `ulimit -f`), and a write that would fails with
// EFBIG instead of killing the process.
#pragma once
#include <sys/resource.h>

#include "kit/safefile.h"

namespace kit {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        IgnoreFileSizeSignal();
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit now = old_;
        now.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &now);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old_); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit old_{};
};

}  // namespace kit
