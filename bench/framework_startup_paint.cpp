// What the member sees while the program starts: the display is sampled every few milliseconds
// from the moment the program is started until its sign-in form is on screen, and each change of
// what the window shows is printed with its time.
//
//   framework_startup_paint [--check] PROGRAM [ARGS...]   (on a display of its own:
//   bench/with-display.sh)
//
// A frame is "light" when most of the window is light (GTK's default background), "dark" when it
// is the page's colour, and "form" once the sign-in button's mint is painted. With --check it
// fails when a light frame was ever shown or the form did not appear within the time limit.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The window opens at the top left of a display without a window manager, 1180 x 820.
constexpr int kWidth = 1180;
constexpr int kHeight = 820;
// Points inside the sign-in button ("Sign in", mint on the form's left half).
constexpr int kButtonPoints[][2] = {{100, 445}, {274, 440}, {440, 465}};
constexpr auto kLimit = std::chrono::seconds(30);

struct Rgb {
  int r, g, b;
};

Rgb pixel(XImage* image, int x, int y) {
  const unsigned long value = XGetPixel(image, x, y);
  return {static_cast<int>((value >> 16) & 0xff), static_cast<int>((value >> 8) & 0xff),
          static_cast<int>(value & 0xff)};
}

bool near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

enum class Frame { Nothing, Light, Dark, Other, Form };

const char* name_of(Frame frame) {
  switch (frame) {
  case Frame::Nothing:
    return "nothing (no window)";
  case Frame::Light:
    return "light (GTK's background)";
  case Frame::Dark:
    return "dark (the page's colour)";
  case Frame::Other:
    return "something else";
  case Frame::Form:
    return "the sign-in form";
  }
  return "";
}

Frame classify(XImage* image) {
  constexpr Rgb kMint{0x45, 0xe0, 0xa6};
  bool form = true;
  for (const auto& point : kButtonPoints)
    form = form && near(pixel(image, point[0], point[1]), kMint, 40);
  if (form)
    return Frame::Form;
  int black = 0, light = 0, dark = 0, total = 0;
  for (int y = 0; y < kHeight; y += 16) {
    for (int x = 0; x < kWidth; x += 16) {
      const Rgb p = pixel(image, x, y);
      ++total;
      if (p.r == 0 && p.g == 0 && p.b == 0)
        ++black;
      else if (p.r + p.g + p.b > 3 * 180)
        ++light;
      else if (p.r + p.g + p.b < 3 * 48)
        ++dark;
    }
  }
  if (black * 10 > total * 9)
    return Frame::Nothing;
  if (light * 2 > total)
    return Frame::Light;
  if (dark * 10 > total * 9)
    return Frame::Dark;
  return Frame::Other;
}

} // namespace

int main(int argc, char** argv) {
  const bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
  char** command = argv + (check ? 2 : 1);
  if (*command == nullptr) {
    std::fprintf(stderr, "usage: %s [--check] PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  const Window root = DefaultRootWindow(display);

  const auto start = Clock::now();
  pid_t child = 0;
  if (posix_spawn(&child, command[0], nullptr, nullptr, command, environ) != 0) {
    std::perror("cannot start the program");
    return 2;
  }
  Frame last = Frame::Nothing;
  bool light_seen = false;
  bool form_seen = false;
  std::printf("%8s  %s\n", "ms", "the window shows");
  while (Clock::now() - start < kLimit) {
    XImage* image = XGetImage(display, root, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    const auto at = Clock::now() - start;
    const Frame frame = image != nullptr ? classify(image) : Frame::Nothing;
    if (image != nullptr)
      XDestroyImage(image);
    if (frame != last) {
      std::printf("%8.0f  %s\n", std::chrono::duration<double, std::milli>(at).count(),
                  name_of(frame));
      std::fflush(stdout);
      last = frame;
    }
    light_seen = light_seen || frame == Frame::Light;
    if (frame == Frame::Form) {
      form_seen = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  XCloseDisplay(display);
  if (!check)
    return 0;
  std::printf("%s, %s\n", light_seen ? "a light frame was shown" : "no light frame",
              form_seen ? "the form appeared" : "the form did not appear");
  return !light_seen && form_seen ? 0 : 1;
}
