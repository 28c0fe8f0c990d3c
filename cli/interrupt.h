// SIGINT and SIGTERM during a batch run. The first one asks the run to stop
// where it is between two blocks (BatchOptions::stop), so that whatever it
// wrote holds whole rows and a workbook it was writing is dropped; a read
// that waits for input ends at once (InterruptFd). The program then exits
// with 128 and the signal's number, as a shell reports a program the
// signal ended. A second signal, or one during a step that cannot stop
// part way (EndAtOnceOnInterrupt), ends the program at once with that
// status, after removing the temporary files named with RemoveOnInterrupt.
#pragma once

#include <atomic>

namespace cecalc {

// Catches both signals from now on; SIGPIPE and the rest keep their
// actions, and a signal ignored from the start stays ignored. Interrupted
// system calls are restarted, as without a handler.
void CatchInterrupts();

// The first signal caught, or 0.
int InterruptSignal() noexcept;
// Set once a signal was caught.
const std::atomic<bool>& InterruptFlag() noexcept;
// Readable once a signal was caught, for a wait on input to end with it;
// -1 before CatchInterrupts.
int InterruptFd() noexcept;

// A file and the folder that holds it that a program ended at once removes
// first, the strings held by the caller until it names others; nullptr for
// none.
void RemoveOnInterrupt(const char* file, const char* folder) noexcept;
// While on, a signal ends the program at once.
void EndAtOnceOnInterrupt(bool on) noexcept;

}  // namespace cecalc
