// A file-size limit for the running process, lifted again when it goes out
// of scope: writes past `bytes` fail with EFBIG (SIGXFSZ is ignored while it
// holds). Unlike folder permissions it binds the superuser too, so a write
// can be made to fail halfway in any test run.
#pragma once

#include <csignal>
#include <sys/resource.h>

class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        Previous = std::signal(SIGXFSZ, SIG_IGN);
        Applied = getrlimit(RLIMIT_FSIZE, &Saved) == 0;
        if (Applied) {
            struct rlimit limit = Saved;
            limit.rlim_cur = bytes;
            Applied = setrlimit(RLIMIT_FSIZE, &limit) == 0;
        }
    }
    ~TFileSizeLimit()
    {
        if (Applied)
            setrlimit(RLIMIT_FSIZE, &Saved);
        std::signal(SIGXFSZ, Previous);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

    // False when the limit could not be set (the test cannot make its point).
    bool Applied = false;

private:
    struct rlimit Saved {};
    void (*Previous)(int) = SIG_DFL;
};
