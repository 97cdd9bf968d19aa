// Real key presses through the X server (the XTEST extension), for benchmarks that need to know
// when each key was sent: the program under test receives them as it would from a keyboard.
//
//   x_keys INTERVAL_MS TEXT
//
// Types TEXT (lower-case letters, digits and spaces) into the window that has the keyboard focus
// on $DISPLAY, one key every INTERVAL_MS milliseconds (0: as fast as the X server takes them),
// and prints one line of JSON: {"sent":[...]}, the wall-clock time in milliseconds (the Unix
// epoch, as a page's Date.now()) at which each key's press and release had been flushed to the
// server.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

double wall_ms() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Sleeps until `deadline` on the monotonic clock.
void sleep_until(const timespec& deadline) {
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

timespec after(timespec start, long long milliseconds) {
  long long nanoseconds = start.tv_nsec + (milliseconds % 1000) * 1'000'000;
  start.tv_sec += static_cast<time_t>(milliseconds / 1000 + nanoseconds / 1'000'000'000);
  start.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
  return start;
}

KeySym keysym_of(char c) {
  if (c == ' ')
    return XK_space;
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
    return static_cast<KeySym>(c); // Latin-1 keysyms are the characters themselves
  return NoSymbol;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: x_keys INTERVAL_MS TEXT\n");
    return 2;
  }
  const long long interval = std::atoll(argv[1]);
  const std::string text = argv[2];
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x_keys: cannot open the display\n");
    return 2;
  }
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (XTestQueryExtension(display, &event_base, &error_base, &major, &minor) == False) {
    std::fprintf(stderr, "x_keys: the X server has no XTEST extension\n");
    XCloseDisplay(display);
    return 2;
  }
  std::vector<KeyCode> codes;
  for (char c : text) {
    const KeySym sym = keysym_of(c);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (code == 0) {
      std::fprintf(stderr, "x_keys: no key for '%c'\n", c);
      XCloseDisplay(display);
      return 2;
    }
    codes.push_back(code);
  }

  std::vector<double> sent;
  sent.reserve(codes.size());
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (interval > 0)
      sleep_until(after(start, interval * static_cast<long long>(i)));
    XTestFakeKeyEvent(display, codes[i], True, CurrentTime);
    XTestFakeKeyEvent(display, codes[i], False, CurrentTime);
    XFlush(display);
    sent.push_back(wall_ms());
  }
  XSync(display, False);
  XCloseDisplay(display);

  std::printf("{\"sent\":[");
  for (std::size_t i = 0; i < sent.size(); ++i)
    std::printf(i == 0 ? "%.3f" : ",%.3f", sent[i]);
  std::printf("]}\n");
  return 0;
}
