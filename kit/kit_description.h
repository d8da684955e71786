// The compact text description of an installation that `talvkit make` reads, one statement a
// line ("#" starts a comment):
//   site 7                      basic 5                  paths dos | plain
//   defaults page=23 flags=0x12 flags2=1 protocol=Z expert=N delete=N
//   logpath C:\LOGS             kovapath C:\KOVA         encrypted
//   info entries=2 block=128 extra=0 partial=0           announce 12
//   user "JOHN SMITH" security=20 expiry=991231 delete=N password=SECRET
//   kva "John Smith" number=1000123 security=20 expiry=+30 status=1
// A transfer expiry is MM-DD-YYYY or a number of days from today (+30, -1, 0).
#pragma once

#include <string>

#include "kit/installation_kit.h"

namespace talvkit {

// False with a message naming the line on a statement it does not know.
bool ParseDescription(const std::string& text, Installation* installation, std::string* error);

}  // namespace talvkit
