// Running the real programs headless, each in a fresh folder of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Outcome {
    int status = -1;
    std::string err; // what the program wrote on standard error
    std::string out; // what it wrote on standard output
    std::string dir; // where it ran: the script and its snaps are here
};

// Runs build/PROGRAM with PIXORB_SCRIPT naming a file that holds script.
// env is put before the command, as "NAME=value ...", and may override;
// setup, a shell command, runs in the folder first.
Outcome run(
    const std::string& program, const std::string& script, const std::string& env = "", const std::string& setup = "");

// Runs build/PROGRAM after the shell text how (which may set the environment
// or pipe a script in), beside a file script.txt holding script.
Outcome run_as(const std::string& program, const std::string& script, const std::string& how);

// Same, with the script given on standard input (PIXORB_SCRIPT=-).
Outcome run_stdin(const std::string& program, const std::string& script);

// Runs build/PROGRAM with args (shell words, which may redirect standard
// input) and with no display, with nothing from the test's own environment
// but env; script is in script.txt and standard output goes to out.txt.
Outcome run_args(
    const std::string& program, const std::string& args, const std::string& script = "", const std::string& env = "");

// A snap written by a run, decoded; fails the test when it cannot be read.
struct Snap {
    std::vector<uint8_t> pixels;
    uint8_t rgb[256][3] {};
};
Snap snap(const Outcome& r, const std::string& file);

// The command that starts build/PROGRAM, through the emulator when the
// programs are built for another machine.
std::string program_path(const std::string& program);

std::vector<std::string> files_in(const std::string& dir);
std::string slurp(const std::string& path);
