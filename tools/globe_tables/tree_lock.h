// SPDX-License-Identifier: MIT
//
// One run at a time on a tree: an exclusive flock() on the tree's root folder itself. There is no
// lock file that could be removed (git clean) or replaced under a run; the lock goes with the
// folder and ends with the run, however it ends. Like every flock(), it binds only the programs
// that take it.
#ifndef TREE_LOCK_H
#define TREE_LOCK_H

#include "problem.h"

#include <optional>
#include <string>

class TreeLock {
  public:
    TreeLock() = default;
    TreeLock(const TreeLock&) = delete;
    TreeLock& operator=(const TreeLock&) = delete;
    TreeLock(TreeLock&&) = delete;
    TreeLock& operator=(TreeLock&&) = delete;
    ~TreeLock(); // lets go of the lock

    // Locks the folder open on `root` (shown as `shown` in messages), waiting up to `wait_ms` for
    // another run to let go of it.
    std::optional<Problem> acquire(int root, const std::string& shown, int wait_ms);

  private:
    int fd_ = -1;
};

#endif
