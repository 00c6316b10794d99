// The run's settings from the command line and the environment.
#pragma once

#include <string>
#include <vector>

#include "pc/run/frontend.h"

namespace pc {

// The variables, then the options over them (args as host::command_line
// gives them, the program's name first). --help and --version print their
// text and end the run; a bad argument ends it with exit_bad_input.
Settings read_settings(const std::vector<std::string>& args);

} // namespace pc
