// The demo installation: a board of a few hundred users and a transfer file that exercises
// every way a KOVA user can go -- new, refreshed, reset, expired, deleted, site-tagged, ignored.
#pragma once

#include "kit/installation_kit.h"

namespace talvkit {

// Dates are relative to today, so the demo shows the same mix on any day.
Installation DemoInstallation();

}  // namespace talvkit
