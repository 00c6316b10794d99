/*
 * Defines the program's texts from build macros; the header's extern declarations give them
 * external linkage.
 */
#include "pc/run/about.h"

namespace pc {

const char* const program_summary = PIXORB_SUMMARY;
const char* const program_works = PIXORB_WORKS;
const char* const program_input = PIXORB_INPUT;
const char* const program_version = PIXORB_VERSION;

} // namespace pc
