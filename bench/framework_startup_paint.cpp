// What the member sees while the program starts: the display is sampled every few milliseconds
// from the moment a program is started until its sign-in form is on screen.
//
//   framework_startup_paint PROGRAM [ARGS...]
//       one start, each change of what the window shows printed with its time
//   framework_startup_paint --check BARE PROGRAM
//       starts each in turn, several times (after one unmeasured start each), and compares the
//       medians of start -> form: PROGRAM against BARE, the same window and web view showing a
//       bare page (startup_bare_window). Fails when the program ever showed a light frame, a form
//       did not appear, or the program took more than kMostRatio times the bare window's time.
//       A ratio of starts taken in turn in one run holds on a loaded machine too.
//
// Run on a display of its own: bench/with-display.sh.
//
// A frame is "light" when most of the window is light (GTK's default background), "dark" when it
// is the page's colour, and "form" once the sign-in button's mint is painted.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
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
constexpr int kRounds = 7;
constexpr double kMostRatio = 1.3;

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

// The processor time (user and system, in ms) that `root` and every process below it (the web
// view's own processes) have used so far: what a start costs, whatever else the machine does.
double tree_cpu_ms(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> parents; // (pid, parent)
  std::vector<std::pair<pid_t, double>> cpu;
  const double tick_ms = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  DIR* proc = opendir("/proc");
  if (proc == nullptr)
    return 0;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0)
      continue;
    std::ifstream file("/proc/" + std::string(entry->d_name) + "/stat");
    std::string line;
    if (!std::getline(file, line) || line.rfind(')') == std::string::npos)
      continue;
    // Fields after the command's closing parenthesis: state ppid ... utime (14th) stime (15th).
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    std::vector<std::string> fields;
    while (rest >> field)
      fields.push_back(field);
    if (fields.size() < 13)
      continue;
    parents.emplace_back(pid, static_cast<pid_t>(std::atoi(fields[1].c_str())));
    cpu.emplace_back(pid,
                     (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) * tick_ms);
  }
  closedir(proc);
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (const auto& [pid, parent] : parents) {
      if (parent == tree[i])
        tree.push_back(pid);
    }
  }
  double total = 0;
  for (const auto& [pid, ms] : cpu) {
    if (std::find(tree.begin(), tree.end(), pid) != tree.end())
      total += ms;
  }
  return total;
}

// One start of `command`: when the form appeared (if it did) and whether a light frame showed.
struct Start {
  double form_ms = 0;
  double cpu_ms = 0; // processor time of the program's processes until then
  bool form_seen = false;
  bool light_seen = false;
};

Start start_once(Display* display, char** command, bool print) {
  const Window root = DefaultRootWindow(display);
  Start result;
  const auto start = Clock::now();
  pid_t child = 0;
  if (posix_spawn(&child, command[0], nullptr, nullptr, command, environ) != 0) {
    std::perror("cannot start the program");
    return result;
  }
  Frame last = Frame::Nothing;
  if (print)
    std::printf("%8s  %s\n", "ms", "the window shows");
  while (Clock::now() - start < kLimit) {
    XImage* image = XGetImage(display, root, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    const double at = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const Frame frame = image != nullptr ? classify(image) : Frame::Nothing;
    if (image != nullptr)
      XDestroyImage(image);
    if (frame != last && print) {
      std::printf("%8.0f  %s\n", at, name_of(frame));
      std::fflush(stdout);
    }
    last = frame;
    result.light_seen = result.light_seen || frame == Frame::Light;
    if (frame == Frame::Form) {
      result.form_seen = true;
      result.form_ms = at;
      result.cpu_ms = tree_cpu_ms(child);
      if (print)
        std::printf("%8s  (%.0f ms of processor time)\n", "", result.cpu_ms);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  // Let the web process of the window just closed go before the next start is timed.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return result;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

int compare(Display* display, char* bare, char* program) {
  char* bare_command[] = {bare, nullptr};
  char* program_command[] = {program, nullptr};
  start_once(display, bare_command, false); // caches and profiles made, not timed
  start_once(display, program_command, false);
  std::vector<double> bare_ms, program_ms, bare_cpu, program_cpu;
  bool light = false;
  bool forms = true;
  for (int round = 0; round < kRounds; ++round) {
    const Start b = start_once(display, bare_command, false);
    const Start p = start_once(display, program_command, false);
    std::printf("round %d: bare window %6.0f ms (cpu %4.0f), program %6.0f ms (cpu %4.0f)%s\n",
                round + 1, b.form_ms, b.cpu_ms, p.form_ms, p.cpu_ms,
                p.light_seen ? " (a light frame)" : "");
    std::fflush(stdout);
    forms = forms && b.form_seen && p.form_seen;
    light = light || p.light_seen;
    bare_ms.push_back(b.form_ms);
    program_ms.push_back(p.form_ms);
    bare_cpu.push_back(b.cpu_ms);
    program_cpu.push_back(p.cpu_ms);
  }
  std::printf("processor time until the form, median: bare window %.0f ms, program %.0f ms\n",
              median(bare_cpu), median(program_cpu));
  const double ratio = median(program_ms) / median(bare_ms);
  std::printf("start -> form, median of %d: bare window %.0f ms, program %.0f ms, ratio %.2f "
              "(at most %.2f)\n",
              kRounds, median(bare_ms), median(program_ms), ratio, kMostRatio);
  std::printf("%s, %s\n", light ? "a light frame was shown" : "no light frame",
              forms ? "every form appeared" : "a form did not appear");
  return !light && forms && ratio <= kMostRatio ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  const bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
  if ((check && argc != 4) || (!check && argc < 2)) {
    std::fprintf(stderr, "usage: %s PROGRAM [ARGS...] | --check BARE PROGRAM\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  const int status = check ? compare(display, argv[2], argv[3])
                           : (start_once(display, argv + 1, true).form_seen ? 0 : 1);
  XCloseDisplay(display);
  return status;
}
