// The sweep's helper threads: started when first needed, reused by every
// sweep, each moved to a processor of its own, and stopped when the program
// ends.
#pragma once

#include <atomic>
#include <functional>

// Whether threads can be started at all (a browser build without thread
// support must never start one).
extern const bool can_thread;

// Waits until value is no longer old, and returns the new value: watches it
// for a short while, then sleeps (for bool, int and unsigned).
template <class T> T await_change(const std::atomic<T>& value, T old);

// Runs own() on the calling thread while up to `helpers` helpers run help();
// returns once own() has returned, or thrown, and no helper is left in help().
void share(int helpers, const std::function<void()>& help, const std::function<void()>& own);

// The program is ending: work handed out no more, and the helpers stop.
bool closing();

// The processors this process may use, at least one.
int processors();
