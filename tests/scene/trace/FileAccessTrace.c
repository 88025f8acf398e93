/* File access trace: a preloaded library (LD_PRELOAD) that counts the calls
 * which open or look up a path (open, openat, fopen, stat, lstat, access,
 * opendir and their 64-bit and *at forms) while tracing is on, and keeps the
 * first paths. Every call is passed on unchanged. Tests find the three
 * functions below with dlsym; tracing is off until FileAccessTraceBegin. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define KEPT_PATHS 8
#define PATH_LENGTH 256

static int Tracing;
static int Count;
static char Paths[KEPT_PATHS][PATH_LENGTH];

void FileAccessTraceBegin(void)
{
    Count = 0;
    Tracing = 1;
}

/* Stops tracing; returns the number of accesses since the begin. */
int FileAccessTraceEnd(void)
{
    Tracing = 0;
    return Count;
}

/* The i-th path accessed while tracing (the first KEPT_PATHS), or NULL. */
const char* FileAccessTracePath(int i)
{
    return (i >= 0 && i < Count && i < KEPT_PATHS) ? Paths[i] : NULL;
}

static void Note(const char* path)
{
    if (!Tracing)
        return;
    if (Count < KEPT_PATHS) {
        strncpy(Paths[Count], path ? path : "(null)", PATH_LENGTH - 1);
        Paths[Count][PATH_LENGTH - 1] = '\0';
    }
    ++Count;
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

/* A call of one path and one more argument, noted and passed on. */
#define PASS_ON(result, name, second)                 \
    result name(const char* path, second argument)    \
    {                                                 \
        Note(path);                                   \
        return NEXT(name)(path, argument);            \
    }

static mode_t ModeOf(int flags, va_list args)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(args, int) : 0;
}

/* The open calls: a mode follows the flags only when a file may be made. */
#define TAKE_MODE(flags)                                    \
    va_list args;                                           \
    va_start(args, flags);                                  \
    const mode_t mode = ModeOf(flags, args);                \
    va_end(args)
#define PASS_ON_OPEN(name)                                  \
    int name(const char* path, int flags, ...)              \
    {                                                       \
        TAKE_MODE(flags);                                   \
        Note(path);                                         \
        return NEXT(name)(path, flags, mode);               \
    }
#define PASS_ON_OPENAT(name)                                \
    int name(int dir, const char* path, int flags, ...)     \
    {                                                       \
        TAKE_MODE(flags);                                   \
        Note(path);                                         \
        return NEXT(name)(dir, path, flags, mode);          \
    }

PASS_ON_OPEN(open)
PASS_ON_OPEN(open64)
PASS_ON_OPENAT(openat)
PASS_ON_OPENAT(openat64)

PASS_ON(FILE*, fopen, const char*)

PASS_ON(FILE*, fopen64, const char*)

FILE* freopen(const char* path, const char* mode, FILE* stream)
{
    Note(path);
    return NEXT(freopen)(path, mode, stream);
}

PASS_ON(int, stat, struct stat*)

PASS_ON(int, stat64, struct stat64*)

PASS_ON(int, lstat, struct stat*)

PASS_ON(int, lstat64, struct stat64*)

int fstatat(int dir, const char* path, struct stat* buf, int flags)
{
    if (path[0])
        Note(path);
    return NEXT(fstatat)(dir, path, buf, flags);
}

int fstatat64(int dir, const char* path, struct stat64* buf, int flags)
{
    if (path[0])
        Note(path);
    return NEXT(fstatat64)(dir, path, buf, flags);
}

PASS_ON(int, access, int)

DIR* opendir(const char* path)
{
    Note(path);
    return NEXT(opendir)(path);
}
