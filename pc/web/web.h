// The web front-end: the screen on a page's canvas, the user's pointer and keys
// posted by the page and taken at the program's polls, and the page's own
// controls (save picture, record). With a script (settings.script, a file the
// page has put in the in-memory file system) the script's input is used
// instead, and its snaps are handed to the page as downloads.
#pragma once

#include "pc/run/frontend.h"

namespace pc {

const Frontend& web_start(const Settings& settings);

} // namespace pc
