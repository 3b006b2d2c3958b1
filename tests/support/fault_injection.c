/* SPDX-License-Identifier: MIT
 *
 * Preloaded into a program (LD_PRELOAD) to make its file system calls fail, to stop it at one of
 * them, or to cut its power there, so that tests can show what the program leaves behind in each
 * case.
 *
 *   GLOBE_FAULT=FAULT[,FAULT...]  each FAULT is CALL:N:ACTION or CALL:N+:ACTION (the Nth call and
 *                                 every one after it). CALL is open (open and openat), read,
 *                                 write, fstat, stat (fstatat), access (faccessat), link, rename,
 *                                 unlink, fsync, close, fchmod, fchown, flock, statx or handle
 *                                 (name_to_handle_at); N counts its calls
 *                                 from 1 (read, write, fstat and close count only descriptors past
 *                                 the standard streams). ACTION is an error the call fails with
 *                                 (EIO, ENOSPC, EACCES, EROFS, EINTR, EBADF, EMFILE, EPERM, ENOSYS,
 *                                 EOPNOTSUPP); short
 * (a write or read of half the bytes asked, at least one) or zero (a write of none); kill
 * (SIGKILL), term (SIGTERM), int (SIGINT); pause:MS (the call waits MS milliseconds, then goes on);
 * touch:PATH (another program appends a line to PATH, then the call goes on); or swap (another
 * program exchanges the paths GLOBE_SWAP and GLOBE_SWAP_WITH, a folder and a symbolic link say,
 * then the call goes on). A close that fails loses what was written to the file (it is emptied),
 * as a network file system may.
 *   GLOBE_FAULT_FIRED=PATH        created when a fault fires, so a test knows it did
 *   GLOBE_CALLS=PATH              written at exit: how many calls of each kind were made, one
 *                                 "CALL COUNT" a line, "change COUNT" for the calls that
 *                                 change or sync files, and "unclosed COUNT" for the descriptors
 *                                 that open returned and that are still open at exit (a leak)
 *
 * Power cuts, modelled: with GLOBE_DISK=FOLDER, every successful fsync records what is now safe
 * on disk: of a regular file, its bytes and mode, in FOLDER/i<INODE>; of a folder, its regular
 * files' names and inodes, in FOLDER/d<INODE> (lines "INODE NAME"). Whatever no fsync recorded
 * is lost in a cut: a test rebuilds the tree from these records and what was there before the
 * run. GLOBE_CUT=N cuts the power (SIGKILL, the call not made) at the Nth call that changes or
 * syncs a file: an open that creates, a write, fsync, rename, link, unlink, fchmod or fchown.
 */
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

enum call {
    call_open,
    call_read,
    call_write,
    call_fstat,
    call_stat,
    call_access,
    call_link,
    call_rename,
    call_unlink,
    call_fsync,
    call_close,
    call_fchmod,
    call_fchown,
    call_flock,
    call_statx,
    call_handle,
    call_kinds
};

static const char* const call_names[call_kinds] = {
    "open",   "read",  "write", "fstat",  "stat",   "access", "link",  "rename",
    "unlink", "fsync", "close", "fchmod", "fchown", "flock",  "statx", "handle"};

/* How many times each call has been made, and the calls that change or sync files. */
static struct {
    long calls[call_kinds];
    long changes;
} made;

/* The descriptors open returned that no close has closed yet, up to the first `tracked`. */
enum { tracked = 4096 };
static unsigned char opened[tracked];

static int note_opened(int fd)
{
    if (fd >= 0 && fd < tracked) {
        opened[fd] = 1;
    }
    return fd;
}

/* Those of them still open: a descriptor closed by another way (closedir, fclose) is not. */
static long unclosed(void)
{
    long count = 0;
    for (int fd = 0; fd < tracked; ++fd) {
        count += opened[fd] != 0 && fcntl(fd, F_GETFD) != -1;
    }
    return count;
}

/* dlsym's object pointer as the function pointer it is, which ISO C has no cast for. */
#define REAL(name, type, ...)                                                                      \
    type (*real_##name)(__VA_ARGS__) = NULL;                                                       \
    do {                                                                                           \
        void* symbol = dlsym(RTLD_NEXT, #name);                                                    \
        memcpy(&real_##name, &symbol, sizeof real_##name);                                         \
    } while (0)

static void mark_fired(void)
{
    const char* fired = getenv("GLOBE_FAULT_FIRED");
    if (fired != NULL) {
        REAL(openat, int, int, const char*, int, ...);
        REAL(close, int, int);
        const int fd = real_openat(AT_FDCWD, fired, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            real_close(fd);
        }
    }
}

/* What a fault does to the call. */
enum effect { go_on, fail, shorten, write_nothing };

static const struct {
    const char* name;
    int number;
} errors[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC},        {"EACCES", EACCES}, {"EROFS", EROFS},
              {"EINTR", EINTR},   {"EBADF", EBADF},          {"EMFILE", EMFILE}, {"EPERM", EPERM},
              {"ENOSYS", ENOSYS}, {"EOPNOTSUPP", EOPNOTSUPP}};

static enum effect act(const char* action)
{
    mark_fired();
    for (size_t i = 0; i < sizeof errors / sizeof errors[0]; ++i) {
        if (strcmp(action, errors[i].name) == 0) {
            errno = errors[i].number;
            return fail;
        }
    }
    if (strcmp(action, "short") == 0) {
        return shorten;
    }
    if (strcmp(action, "zero") == 0) {
        return write_nothing;
    }
    if (strcmp(action, "kill") == 0) {
        raise(SIGKILL);
    } else if (strcmp(action, "term") == 0) {
        raise(SIGTERM);
    } else if (strcmp(action, "int") == 0) {
        raise(SIGINT);
    } else if (strncmp(action, "pause:", 6) == 0) {
        usleep((useconds_t)(atol(action + 6) * 1000));
    } else if (strcmp(action, "swap") == 0) {
        const char* one = getenv("GLOBE_SWAP");
        const char* other = getenv("GLOBE_SWAP_WITH");
        if (one != NULL && other != NULL) {
            syscall(SYS_renameat2, AT_FDCWD, one, AT_FDCWD, other, 2 /* RENAME_EXCHANGE */);
        }
    } else if (strncmp(action, "touch:", 6) == 0) {
        FILE* file = fopen(action + 6, "a");
        if (file != NULL) {
            fputs("/* another program's edit */\n", file);
            fclose(file);
        }
    }
    return go_on;
}

/* The effect of the faults on this call, the `count`th of its kind. */
static enum effect fault_for(enum call kind, long count)
{
    const char* faults = getenv("GLOBE_FAULT");
    const char* name = call_names[kind];
    const size_t length = strlen(name);
    for (const char* fault = faults; fault != NULL && *fault != '\0';) {
        const char* end = strchr(fault, ',');
        const size_t size = end != NULL ? (size_t)(end - fault) : strlen(fault);
        char one[256];
        if (size < sizeof one) {
            memcpy(one, fault, size);
            one[size] = '\0';
            char* at = NULL;
            if (strncmp(one, name, length) == 0 && one[length] == ':') {
                const long nth = strtol(one + length + 1, &at, 10);
                const int onward = *at == '+';
                at += onward;
                if (*at == ':' && (count == nth || (onward && count > nth))) {
                    return act(at + 1);
                }
            }
        }
        fault = end != NULL ? end + 1 : NULL;
    }
    return go_on;
}

/* Copies all of `from` into a new file `to` with `mode`, through the calls not counted. */
static void record_file(int from, const char* to, mode_t mode)
{
    REAL(openat, int, int, const char*, int, ...);
    REAL(read, ssize_t, int, void*, size_t);
    REAL(write, ssize_t, int, const void*, size_t);
    REAL(close, int, int);
    REAL(rename, int, const char*, const char*);
    char partial[4096 + 8];
    snprintf(partial, sizeof partial, "%s.part", to);
    const int fd = real_openat(AT_FDCWD, partial, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    char buffer[8192];
    for (ssize_t got; (got = real_read(from, buffer, sizeof buffer)) > 0;) {
        if (real_write(fd, buffer, (size_t)got) != got) {
            break;
        }
    }
    REAL(fchmod, int, int, mode_t);
    real_fchmod(fd, mode & 07777);
    real_close(fd);
    real_rename(partial, to);
}

/* After a successful fsync of `fd`: what is now safe on disk. */
static void record_synced(int fd)
{
    const char* disk = getenv("GLOBE_DISK");
    REAL(fstat, int, int, struct stat*);
    REAL(fstatat, int, int, const char*, struct stat*, int);
    REAL(openat, int, int, const char*, int, ...);
    REAL(close, int, int);
    struct stat status;
    if (disk == NULL || real_fstat(fd, &status) != 0) {
        return;
    }
    char path[4096];
    if (S_ISREG(status.st_mode)) {
        char self[64];
        snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        const int from = real_openat(AT_FDCWD, self, O_RDONLY | O_CLOEXEC);
        if (from >= 0) {
            snprintf(path, sizeof path, "%s/i%lu", disk, (unsigned long)status.st_ino);
            record_file(from, path, status.st_mode);
            real_close(from);
        }
    } else if (S_ISDIR(status.st_mode)) {
        const int copy = real_openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* folder = copy >= 0 ? fdopendir(copy) : NULL;
        snprintf(path, sizeof path, "%s/d%lu", disk, (unsigned long)status.st_ino);
        FILE* list = folder != NULL ? fopen(path, "w") : NULL;
        if (list != NULL) {
            for (struct dirent* entry; (entry = readdir(folder)) != NULL;) {
                struct stat file;
                if (real_fstatat(copy, entry->d_name, &file, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISREG(file.st_mode)) {
                    fprintf(list, "%lu %s\n", (unsigned long)file.st_ino, entry->d_name);
                }
            }
            fclose(list);
        }
        if (folder != NULL) {
            closedir(folder);
        }
    }
}

/* Counts a call that changes or syncs a file, and cuts the power at the one asked for. */
static void count_change(void)
{
    const char* cut = getenv("GLOBE_CUT");
    ++made.changes;
    if (cut != NULL && atol(cut) == made.changes) {
        mark_fired();
        raise(SIGKILL);
    }
}

static void write_counts(void) __attribute__((destructor));
static void write_counts(void)
{
    const char* counts = getenv("GLOBE_CALLS");
    FILE* file = counts != NULL ? fopen(counts, "w") : NULL;
    if (file != NULL) {
        for (int kind = 0; kind < call_kinds; ++kind) {
            fprintf(file, "%s %ld\n", call_names[kind], made.calls[kind]);
        }
        fprintf(file, "change %ld\n", made.changes);
        fprintf(file, "unclosed %ld\n", unclosed());
        fclose(file);
    }
}

/* 0 to go on with the call, or -1 when it fails (errno set). */
static int faulted(enum call kind)
{
    return fault_for(kind, ++made.calls[kind]) == fail ? -1 : 0;
}

/* A coverage build's runtime writes the program's counts to FILE.gcda files at exit, through open
 * like the program: those files are not the program's own, so their opens are neither counted
 * nor failed, and a test sees the same calls as in any other build. */
static int coverage_file(const char* path)
{
    const size_t length = strlen(path);
    return length >= 5 && strcmp(path + length - 5, ".gcda") == 0;
}

int open(const char* path, int flags, ...)
{
    REAL(open, int, const char*, int, ...);
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = (flags & O_CREAT) != 0 ? (mode_t)va_arg(arguments, int) : 0;
    va_end(arguments);
    if (coverage_file(path)) {
        return real_open(path, flags, mode);
    }
    if ((flags & O_CREAT) != 0) {
        count_change();
    }
    if (faulted(call_open) != 0) {
        return -1;
    }
    return note_opened(real_open(path, flags, mode));
}

int openat(int folder, const char* path, int flags, ...)
{
    REAL(openat, int, int, const char*, int, ...);
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = (flags & O_CREAT) != 0 ? (mode_t)va_arg(arguments, int) : 0;
    va_end(arguments);
    if (coverage_file(path)) {
        return real_openat(folder, path, flags, mode);
    }
    if ((flags & O_CREAT) != 0) {
        count_change();
    }
    if (faulted(call_open) != 0) {
        return -1;
    }
    return note_opened(real_openat(folder, path, flags, mode));
}

ssize_t read(int fd, void* data, size_t size)
{
    REAL(read, ssize_t, int, void*, size_t);
    if (fd > 2) {
        const enum effect effect = fault_for(call_read, ++made.calls[call_read]);
        if (effect == fail) {
            return -1;
        }
        if (effect == shorten && size > 1) {
            size /= 2;
        }
    }
    return real_read(fd, data, size);
}

ssize_t write(int fd, const void* data, size_t size)
{
    REAL(write, ssize_t, int, const void*, size_t);
    if (fd > 2) {
        count_change();
        const enum effect effect = fault_for(call_write, ++made.calls[call_write]);
        if (effect == fail) {
            return -1;
        }
        if (effect == write_nothing) {
            return 0;
        }
        if (effect == shorten && size > 1) {
            size /= 2;
        }
    }
    return real_write(fd, data, size);
}

int fstat(int fd, struct stat* status)
{
    REAL(fstat, int, int, struct stat*);
    if (fd > 2 && faulted(call_fstat) != 0) {
        return -1;
    }
    return real_fstat(fd, status);
}

int fstatat(int folder, const char* path, struct stat* status, int flags)
{
    REAL(fstatat, int, int, const char*, struct stat*, int);
    if (faulted(call_stat) != 0) {
        return -1;
    }
    return real_fstatat(folder, path, status, flags);
}

int statx(int folder, const char* path, int flags, unsigned int mask, struct statx* status)
{
    REAL(statx, int, int, const char*, int, unsigned int, struct statx*);
    if (faulted(call_statx) != 0) {
        return -1;
    }
    return real_statx(folder, path, flags, mask, status);
}

int name_to_handle_at(int folder, const char* path, struct file_handle* handle, int* mount,
                      int flags)
{
    REAL(name_to_handle_at, int, int, const char*, struct file_handle*, int*, int);
    if (faulted(call_handle) != 0) {
        return -1;
    }
    return real_name_to_handle_at(folder, path, handle, mount, flags);
}

int faccessat(int folder, const char* path, int mode, int flags)
{
    REAL(faccessat, int, int, const char*, int, int);
    if (faulted(call_access) != 0) {
        return -1;
    }
    return real_faccessat(folder, path, mode, flags);
}

int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags)
{
    REAL(linkat, int, int, const char*, int, const char*, int);
    count_change();
    if (faulted(call_link) != 0) {
        return -1;
    }
    return real_linkat(from_folder, from, to_folder, to, flags);
}

int renameat(int from_folder, const char* from, int to_folder, const char* to)
{
    REAL(renameat, int, int, const char*, int, const char*);
    count_change();
    if (faulted(call_rename) != 0) {
        return -1;
    }
    return real_renameat(from_folder, from, to_folder, to);
}

int rename(const char* from, const char* to)
{
    REAL(rename, int, const char*, const char*);
    count_change();
    if (faulted(call_rename) != 0) {
        return -1;
    }
    return real_rename(from, to);
}

int unlinkat(int folder, const char* path, int flags)
{
    REAL(unlinkat, int, int, const char*, int);
    count_change();
    if (faulted(call_unlink) != 0) {
        return -1;
    }
    return real_unlinkat(folder, path, flags);
}

int unlink(const char* path)
{
    REAL(unlink, int, const char*);
    count_change();
    if (faulted(call_unlink) != 0) {
        return -1;
    }
    return real_unlink(path);
}

int fsync(int fd)
{
    REAL(fsync, int, int);
    count_change();
    if (faulted(call_fsync) != 0) {
        return -1;
    }
    const int synced = real_fsync(fd);
    if (synced == 0) {
        record_synced(fd);
    }
    return synced;
}

/* A close that fails says the file's last writes may not have reached the disk (as on a network
 * file system, which writes back on close): its data is taken as lost. */
static void lose_data(int fd)
{
    REAL(fstat, int, int, struct stat*);
    REAL(unlink, int, const char*);
    struct stat status;
    const char* disk = getenv("GLOBE_DISK");
    if (real_fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        if (ftruncate(fd, 0) != 0) {
            return;
        }
        if (disk != NULL) {
            char path[4096];
            snprintf(path, sizeof path, "%s/i%lu", disk, (unsigned long)status.st_ino);
            real_unlink(path);
        }
    }
}

int close(int fd)
{
    REAL(close, int, int);
    if (fd >= 0 && fd < tracked) {
        opened[fd] = 0;
    }
    if (fd > 2 && faulted(call_close) != 0) {
        const int error = errno;
        lose_data(fd);
        real_close(fd); /* as Linux does: the descriptor is gone even when close fails */
        errno = error;
        return -1;
    }
    return real_close(fd);
}

int fchmod(int fd, mode_t mode)
{
    REAL(fchmod, int, int, mode_t);
    count_change();
    if (faulted(call_fchmod) != 0) {
        return -1;
    }
    return real_fchmod(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group)
{
    REAL(fchown, int, int, uid_t, gid_t);
    count_change();
    if (faulted(call_fchown) != 0) {
        return -1;
    }
    return real_fchown(fd, owner, group);
}

int flock(int fd, int operation)
{
    REAL(flock, int, int, int);
    if (faulted(call_flock) != 0) {
        return -1;
    }
    return real_flock(fd, operation);
}
