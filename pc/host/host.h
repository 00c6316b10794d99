// What differs from one system to the next, each system in a file of its own
// (linux.cpp, macos.cpp, web.cpp for emscripten), the one CMake chooses.
#pragma once

#include <string>
#include <vector>

namespace host {

// The command line the process was started with, its name first (the
// programs' main takes no arguments).
std::vector<std::string> command_line();

// The folder of the running program, with its final '/'; "" where it cannot
// be told (everywhere but Linux): the window module and the manual page are
// looked for from there.
std::string program_folder();

// The processors this process may use (its affinity mask), by number; none
// where the system does not tell.
std::vector<int> allowed_cpus();

// The processor the calling thread runs on; -1 where the system does not tell.
int current_cpu();

// Lets the calling thread run only on these processors; false where that
// cannot be done.
bool run_on(const std::vector<int>& cpus);

// Whether this build can start threads at all (a browser build without
// thread support must never start one).
bool can_thread();

// A descriptor of the folder, to make names in with openat and its kin, with
// no right to read the folder where the system allows it; -1 with errno set.
int open_folder(const std::string& folder);

// The signals whose default action ends the process and that can be caught,
// written into list; returns how many.
int ending_signals(int (&list)[64]);

} // namespace host
