// SPDX-License-Identifier: MIT
//
// Reading whole files, and replacing several so that none is ever left half written.
#ifndef FILE_REPLACEMENT_H
#define FILE_REPLACEMENT_H

#include <string>
#include <vector>

// Reads the whole file into `text`; on failure returns false with `problem` saying why.
bool read_whole_file(const std::string& path, std::string& text, std::string& problem);

// New texts for existing files. Each is written in full to a new file beside the old one, with the
// old one's permissions, and only when every one is written are they renamed over the old files,
// so a failed write changes nothing and an interrupted one leaves each file old or new.
class FileReplacement {
  public:
    FileReplacement() = default;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    FileReplacement(FileReplacement&&) = delete;
    FileReplacement& operator=(FileReplacement&&) = delete;
    ~FileReplacement(); // removes the new files not yet renamed

    bool stage(const std::string& path, const std::string& text, std::string& problem);
    bool commit(std::string& problem);

  private:
    struct Staged {
        std::string path;
        std::string temporary;
    };
    std::vector<Staged> staged_;
};

#endif
