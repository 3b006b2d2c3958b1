/* SPDX-License-Identifier: MIT
 *
 * Preloaded into a program (LD_PRELOAD) to make one of its file system calls fail, or to stop it
 * there, so that tests can show what the program leaves behind in each case.
 *
 *   GLOBE_FAULT=CALL:N:ACTION     CALL is rename, write or fsync; N counts its calls from 1 (write
 *                                 counts only writes to regular files other than the standard
 *                                 streams); ACTION is EIO, ENOSPC or EACCES (the call fails with
 *                                 that error), kill (SIGKILL), term (SIGTERM), int (SIGINT), or
 *                                 touch:PATH (another program appends a line to PATH, then the
 *                                 call goes on)
 *   GLOBE_FAULT_FIRED=PATH        created when the fault fires, so a test knows it did
 */
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* dlsym's object pointer as the function pointer it is, which ISO C has no cast for. */
static void* next_definition(const char* name)
{
    return dlsym(RTLD_NEXT, name);
}

/* How many times each call has been made. */
static struct {
    long renames;
    long writes; /* to regular files */
    long fsyncs;
} made;

static void mark_fired(void)
{
    const char* fired = getenv("GLOBE_FAULT_FIRED");
    if (fired != NULL) {
        const int fd = open(fired, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            close(fd);
        }
    }
}

/* 0 to go on with the call, the `count`th of its kind, or the error it fails with. */
static int fault_for(const char* call, long count)
{
    const char* fault = getenv("GLOBE_FAULT");
    const size_t length = strlen(call);
    if (fault == NULL || strncmp(fault, call, length) != 0 || fault[length] != ':') {
        return 0;
    }
    char* action = NULL;
    const long nth = strtol(fault + length + 1, &action, 10);
    if (*action != ':' || count != nth) {
        return 0;
    }
    ++action;
    mark_fired();
    if (strcmp(action, "EIO") == 0) {
        return EIO;
    }
    if (strcmp(action, "ENOSPC") == 0) {
        return ENOSPC;
    }
    if (strcmp(action, "EACCES") == 0) {
        return EACCES;
    }
    if (strcmp(action, "kill") == 0) {
        raise(SIGKILL);
    } else if (strcmp(action, "term") == 0) {
        raise(SIGTERM);
    } else if (strcmp(action, "int") == 0) {
        raise(SIGINT);
    } else if (strncmp(action, "touch:", 6) == 0) {
        FILE* file = fopen(action + 6, "a");
        if (file != NULL) {
            fputs("/* another program's edit */\n", file);
            fclose(file);
        }
    }
    return 0;
}

int rename(const char* from, const char* to)
{
    int (*real)(const char*, const char*) = NULL;
    void* symbol = next_definition("rename");
    memcpy(&real, &symbol, sizeof real);
    const int error = fault_for("rename", ++made.renames);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return real(from, to);
}

ssize_t write(int fd, const void* data, size_t size)
{
    ssize_t (*real)(int, const void*, size_t) = NULL;
    void* symbol = next_definition("write");
    memcpy(&real, &symbol, sizeof real);
    struct stat status;
    if (fd > 2 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        const int error = fault_for("write", ++made.writes);
        if (error != 0) {
            errno = error;
            return -1;
        }
    }
    return real(fd, data, size);
}

int fsync(int fd)
{
    int (*real)(int) = NULL;
    void* symbol = next_definition("fsync");
    memcpy(&real, &symbol, sizeof real);
    const int error = fault_for("fsync", ++made.fsyncs);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return real(fd);
}
