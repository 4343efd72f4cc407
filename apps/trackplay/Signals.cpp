#include "Signals.h"

#include <csignal>

namespace trackplay::cli {

namespace {

volatile std::sig_atomic_t caught = 0;

void remember(int signal) { caught = signal; }

}  // namespace

void catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = remember;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // Past a file-size limit a write should fail with its reason, not end the process unannounced.
  std::signal(SIGXFSZ, SIG_IGN);
}

int stopSignal() { return caught; }

}  // namespace trackplay::cli
