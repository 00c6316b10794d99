#include "pc/machine/pace.h"

namespace pc {
namespace {

// How often each instruction runs in one iteration:
//   while (c < limit && q == 0)          cmp, jcc; cmp, jcc
//   rx = zx * zx - zy * zy + a;          fld, fmul, fld, fmul, fsubp, fadd, fstp
//   ry = 2.0 * zx * zy + b;              fld_const, fmul, fmul, fadd, fstp
//   zx = rx; zy = ry;                    fld, fstp; fld, fstp
//   c = c + 1;                           inc
//   if (rx > T || ry > T) q = 1;         fld, fcomp_const, fstsw, wait, mov, sahf, jcc; twice
//                                        jmp
// and a WAIT before each of the 22 coprocessor instructions.
constexpr int mix[op_count] = {
    /* fld */ 6, /* fmul */ 4, /* fadd */ 2, /* fstp */ 4, /* fsubp */ 1, /* fld_const */ 1,
    /* fcomp_const */ 2, /* fstsw */ 2, /* wait */ 24, /* cmp */ 2, /* jcc */ 4, /* jmp */ 1,
    /* inc */ 1, /* mov */ 2, /* sahf */ 2};

// A coprocessor instruction with a memory operand whose clocks depend on its size.
constexpr Clocks mem(double fpu4, double fpu8, double cpu4, double cpu8) { return {fpu4, fpu8, cpu4, cpu8}; }
constexpr Clocks fpu(double clocks, double cpu) { return {clocks, clocks, cpu, cpu}; }
constexpr Clocks cpu(double clocks) { return {0, 0, clocks, clocks}; }

// Where a data sheet gives a range, the middle of it. All memory operands are
// locals at [BP+disp8].
//
// xt: the 8087's execution times ("8087 Numeric Data Coprocessor" data sheet)
// plus, on the 8088, the effective address (9 clocks for [BP+disp8]) and 4
// clocks for every word of the operand on its 8-bit bus; the 8088's own
// instructions from the "iAPX 86/88, 186/188 User's Manual" (word operands on
// the 8088). The 8087 runs on the 8088's 4.77 MHz clock.
// at: the 80287 takes the 8087's clocks ("80287 80-bit HMOS Numeric Processor
// Extension" data sheet) and runs at two thirds of the 8 MHz 286's clock, as
// on the IBM PC AT; the 286 spends 9-20 clocks on each coprocessor
// instruction, and its own instructions are from the "80286 and 80287
// Programmer's Reference Manual".
// 386: the "387 DX Math Coprocessor" data sheet's clocks, taken to include
// the operand's transfer; the 386's instructions from the "80386 Programmer's
// Reference Manual"; both at 33 MHz.
// 486: the "i486 Microprocessor" data sheet, whose coprocessor is on the chip;
// a DX2 at 66 MHz.
const Pace paces[] = {
    {"max", "as fast as this computer runs", 0, 0, {}},
    {"xt", "IBM PC XT: 4.77 MHz 8088 with an 8087", 4772727, 4772727,
        {
            /* fld */ mem(47, 50, 17, 25),
            /* fmul */ mem(117.5, 161, 17, 25),
            /* fadd */ mem(105, 110, 17, 25),
            /* fstp */ mem(89, 102, 17, 25),
            /* fsubp */ fpu(90, 2),
            /* fld_const */ fpu(50, 25),
            /* fcomp_const */ fpu(70, 25),
            /* fstsw */ fpu(15, 13),
            /* wait */ cpu(3),
            /* cmp */ cpu(23),
            /* jcc */ cpu(4),
            /* jmp */ cpu(15),
            /* inc */ cpu(32),
            /* mov */ cpu(21),
            /* sahf */ cpu(4),
        }},
    {"at", "IBM PC AT: 8 MHz 80286 with an 80287 at 5.33 MHz", 8000000, 8000000 * 2.0 / 3.0,
        {
            /* fld */ mem(47, 50, 14.5, 14.5),
            /* fmul */ mem(117.5, 161, 14.5, 14.5),
            /* fadd */ mem(105, 110, 14.5, 14.5),
            /* fstp */ mem(89, 102, 14.5, 14.5),
            /* fsubp */ fpu(90, 14.5),
            /* fld_const */ fpu(50, 14.5),
            /* fcomp_const */ fpu(70, 14.5),
            /* fstsw */ fpu(15, 14.5),
            /* wait */ cpu(3),
            /* cmp */ cpu(6),
            /* jcc */ cpu(3),
            /* jmp */ cpu(12),
            /* inc */ cpu(7),
            /* mov */ cpu(5),
            /* sahf */ cpu(2),
        }},
    {"386", "33 MHz 386 DX with a 387 DX", 33000000, 33000000,
        {
            /* fld */ mem(20, 25, 0, 0),
            /* fmul */ mem(31, 44.5, 0, 0),
            /* fadd */ mem(28, 33, 0, 0),
            /* fstp */ mem(44, 45, 0, 0),
            /* fsubp */ fpu(30, 0),
            /* fld_const */ fpu(25, 0),
            /* fcomp_const */ fpu(31, 0),
            /* fstsw */ fpu(15, 0),
            /* wait */ cpu(6),
            /* cmp */ cpu(5),
            /* jcc */ cpu(3),
            /* jmp */ cpu(11),
            /* inc */ cpu(6),
            /* mov */ cpu(4),
            /* sahf */ cpu(3),
        }},
    {"486", "66 MHz 486 DX2, its coprocessor on the chip", 66666667, 66666667,
        {
            /* fld */ mem(3, 3, 0, 0),
            /* fmul */ mem(11, 14, 0, 0),
            /* fadd */ mem(14, 14, 0, 0),
            /* fstp */ mem(7, 8, 0, 0),
            /* fsubp */ fpu(14, 0),
            /* fld_const */ fpu(3, 0),
            /* fcomp_const */ fpu(4, 0),
            /* fstsw */ fpu(3, 0),
            /* wait */ cpu(2),
            /* cmp */ cpu(2),
            /* jcc */ cpu(1),
            /* jmp */ cpu(3),
            /* inc */ cpu(3),
            /* mov */ cpu(1),
            /* sahf */ cpu(2),
        }},
};

} // namespace

const Pace* find_pace(const std::string& name)
{
    for (const Pace& p : paces)
        if (name == p.name)
            return &p;
    return nullptr;
}

std::span<const Pace> pace_list() { return paces; }

std::string pace_names()
{
    std::string names;
    for (const Pace& p : paces)
        names += (names.empty() ? "" : ", ") + std::string(p.name);
    return names;
}

double fpu_clocks(const Pace& p, int real_bytes)
{
    double sum = 0;
    for (int op = 0; op < op_count; ++op)
        sum += mix[op] * (real_bytes == 4 ? p.clocks[op].fpu4 : p.clocks[op].fpu8);
    return sum;
}

double cpu_clocks(const Pace& p, int real_bytes)
{
    double sum = 0;
    for (int op = 0; op < op_count; ++op)
        sum += mix[op] * (real_bytes == 4 ? p.clocks[op].cpu4 : p.clocks[op].cpu8);
    return sum;
}

double seconds(const Pace& p, double iterations, int real_bytes)
{
    if (p.cpu_hz == 0)
        return 0;
    return iterations * (fpu_clocks(p, real_bytes) / p.fpu_hz + cpu_clocks(p, real_bytes) / p.cpu_hz);
}

} // namespace pc
