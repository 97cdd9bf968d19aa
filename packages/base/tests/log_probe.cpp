// Installs the logger the way the program does and writes one event of each level, so that the
// tests can look at what really reaches standard output.
#include "base/log.hpp"

int main() {
  base::log::install(base::log::colour_wanted_from_environment());
  // A second install must be refused and change nothing.
  base::log::install(false);
  base::log::debug("probe", "debug event");
  base::log::info("probe", "info event", {{"url", "http://x/"}, {"count", 3}});
  base::log::warn("probe", "warn event", {{"error", "line one\nline two"}});
  base::log::error("probe", "error event");
  return 0;
}
