// Helpers for tests that look at whole pictures.
#pragma once

#include <cstdint>
#include <string>

struct Census {
    int black = 0; // pixels of colour 0
    int lowest = 0; // the smallest colour above 0
};
Census census(const uint8_t* pixels);

// Compares two screens pixel by pixel. On a mismatch writes both beside each
// other as NAME.actual.png and NAME.expected.png in the test's folder and
// returns a description of the first differences; "" when they are equal.
std::string compare_pictures(const std::string& name, const uint8_t* actual, const uint8_t* expected);

// Reads back a snap: its indices and its 8-bit palette; false unless it is a
// 320 x 200 8-bit indexed PNG with 256 entries.
bool read_png(const std::string& path, uint8_t* pixels, uint8_t rgb[256][3]);
