// What a program's driver gets from the platform: by reference, in one struct; no globals.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/system.h"

namespace platform {

struct Services {
  Console& console;
  FileSystem& files;
  System& system;
  // Warnings for standard error, given whatever way the run ends, even by a run-time error
  // (RunGuarded puts them before the outcome's own lines). Null: the run keeps none.
  std::vector<std::string>* warnings = nullptr;
};

// Keeps a warning line ("warning: ...") for standard error.
inline void Warn(Services& services, std::string line) {
  if (services.warnings != nullptr) services.warnings->push_back(std::move(line));
}

}  // namespace platform
