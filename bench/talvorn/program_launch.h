// Starting talvorn for a benchmark the way a sysop's job starts it: the installation's own
// environment over a plain PATH, its root as the current directory, standard output thrown away.
#pragma once

#include <fcntl.h>
#include <spawn.h>

#include <string>
#include <vector>

#include "kit/installation_kit.h"

class ProgramLaunch {
 public:
  explicit ProgramLaunch(const talvkit::InstalledPaths& paths) {
    env_text_.push_back("PATH=/usr/bin:/bin");
    for (const auto& [name, value] : paths.env) env_text_.push_back(name + "=" + value);
    for (std::string& e : env_text_) env_.push_back(e.data());
    env_.push_back(nullptr);
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions_, paths.root.c_str());
  }
  ~ProgramLaunch() { posix_spawn_file_actions_destroy(&actions_); }
  ProgramLaunch(const ProgramLaunch&) = delete;
  ProgramLaunch& operator=(const ProgramLaunch&) = delete;

  // More file actions may be added before the spawn.
  posix_spawn_file_actions_t* actions() { return &actions_; }
  char* const* env() { return env_.data(); }

 private:
  std::vector<std::string> env_text_;
  std::vector<char*> env_;
  posix_spawn_file_actions_t actions_;
};
