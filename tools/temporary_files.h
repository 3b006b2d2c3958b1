// SPDX-License-Identifier: MIT
//
// The files a run creates for a while (new copies, second names of old files, its journal), known
// by their folder's descriptor and their name, so that a failing run and SIGINT or SIGTERM remove
// exactly those and nothing else.
#ifndef TEMPORARY_FILES_H
#define TEMPORARY_FILES_H

#include <csignal>
#include <string>

// Creates `name` in `folder` (it must not exist yet) for writing, and remembers it. Returns the
// descriptor, or -1 with errno set. SIGINT and SIGTERM wait while it is created, so that a file
// the run made is always known.
int create_temporary(int folder, const std::string& name, int mode);

// Remembers a file the run has just made some other way (a hard link).
void remember_temporary(int folder, const std::string& name);

// Removes every file still remembered. Returns false if any could not be removed.
bool remove_temporaries();

// Forgets every file, removing none: what the journal names is left for the next run.
void forget_temporaries();

// SIGINT and SIGTERM wait while this lives: stopped then, a run could not put the files back.
class SignalsHeld {
  public:
    SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    SignalsHeld(SignalsHeld&&) = delete;
    SignalsHeld& operator=(SignalsHeld&&) = delete;
    ~SignalsHeld();

  private:
    sigset_t before_{};
};

#endif
