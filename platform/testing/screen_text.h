// Screen reading for tests; the helpers live with the platform because the headless back end
// prints the screen the same way.
#pragma once

#include "platform/screen_text.h"
