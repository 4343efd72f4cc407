#pragma once

namespace trackplay::cli {

// SIGINT and SIGTERM only raise a flag, so that every loop of the command can stop the sound, remove
// an unfinished file and restore the terminal before it exits.
void catchStopSignals();

// The signal that asked the command to stop, or 0.
int stopSignal();

// The exit status shells expect after that signal (130 for SIGINT, 143 for SIGTERM).
inline int signalStatus(int signal) { return 128 + signal; }

}  // namespace trackplay::cli
