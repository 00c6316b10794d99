// The pace of the stand-in machine: as fast as this computer goes, or as fast
// as a PC of the programs' own time would have run their escape-time loop.
#pragma once

#include <span>
#include <string>

namespace pc {

// The instructions that one iteration of the loop runs, as a C compiler of
// the time turns it into 8087 code: each coprocessor instruction after a
// WAIT, every variable in memory in the program's own precision.
enum Op {
    fld, // load of a variable (rx, ry, zx, zy)
    fmul, // multiply by a variable
    fadd, // add a variable (a or b)
    fstp, // store and pop (rx, ry, zx, zy)
    fsubp, // subtract on the register stack
    fld_const, // load of the constant 2.0, a double
    fcomp_const, // compare with the escape threshold, a double, and pop
    fstsw, // status word to memory, for the compare's result
    wait, // the CPU waits for the coprocessor
    cmp, // compare of c or q in memory with a constant
    jcc, // conditional jump not taken
    jmp, // back to the top of the loop
    inc, // c + 1 in memory
    mov, // status word into AX
    sahf, // AH into the flags
    op_count,
};

// Clocks of one instruction: on the coprocessor, and on the CPU (the CPU's
// share of a coprocessor instruction: its address, the operand's transfer).
struct Clocks {
    double fpu4 = 0, fpu8 = 0; // with a 4-byte (float) or 8-byte (double) operand
    double cpu4 = 0, cpu8 = 0;
};

struct Pace {
    const char* name;
    const char* machine; // what it stands for
    double cpu_hz, fpu_hz;
    Clocks clocks[op_count];
};

// The pace called name, or nullptr when there is none; "max" is a pace with
// no cost, the machine then runs as fast as it can.
const Pace* find_pace(const std::string& name);
std::span<const Pace> pace_list(); // every pace, "max" first
std::string pace_names(); // "max, xt, ..."

// Clocks of one iteration on the coprocessor and on the CPU, with reals of
// real_bytes bytes (4 or 8).
double fpu_clocks(const Pace& p, int real_bytes);
double cpu_clocks(const Pace& p, int real_bytes);

// Seconds that iterations iterations take at that pace.
double seconds(const Pace& p, double iterations, int real_bytes);

} // namespace pc
