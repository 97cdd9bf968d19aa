#include "base/log.hpp"

#include "base/log_throttle.hpp"
#include "base/utf8.hpp"

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <stop_token>
#include <system_error>
#include <thread>

namespace base::log {
namespace {

// Writes the level as the five-character upper-case name ("DEBUG", " INFO", " WARN", "ERROR").
class LevelFlag final : public spdlog::custom_flag_formatter {
public:
  void format(const spdlog::details::log_msg& msg, const std::tm&,
              spdlog::memory_buf_t& dest) override {
    std::string_view name;
    switch (msg.level) {
    case spdlog::level::debug:
      name = "DEBUG";
      break;
    case spdlog::level::info:
      name = " INFO";
      break;
    case spdlog::level::warn:
      name = " WARN";
      break;
    default:
      name = "ERROR";
      break;
    }
    dest.append(name.data(), name.data() + name.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<LevelFlag>();
  }
};

std::unique_ptr<spdlog::formatter> line_formatter() {
  auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
  formatter->add_flag<LevelFlag>('*').set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %^%*%$ %v");
  return formatter;
}

std::shared_ptr<spdlog::logger> make_logger(spdlog::sink_ptr sink) {
  sink->set_formatter(line_formatter());
  auto logger = std::make_shared<spdlog::logger>("trelm", std::move(sink));
  logger->set_level(spdlog::level::info);
  logger->flush_on(spdlog::level::trace);
  return logger;
}

// The same event at most this many times per window.
constexpr std::size_t kBurst = 10;

struct State {
  std::mutex mutex;
  std::shared_ptr<spdlog::logger> installed;
  std::shared_ptr<spdlog::logger> capture;
  Throttle throttle{kBurst, kThrottleWindow};
  // Bumped when an event starts being held back: its window may end before the one the reporter
  // waits for.
  std::uint64_t held_back_generation = 0;
  std::condition_variable_any held_back_changed;
  // Writes the count of a window that ends with nobody logging its event again. Started with the
  // first line held back; declared last, so that it is stopped and joined first.
  std::jthread reporter;
};

State& state() {
  static State instance;
  return instance;
}

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
  case Level::Debug:
    return spdlog::level::debug;
  case Level::Info:
    return spdlog::level::info;
  case Level::Warn:
    return spdlog::level::warn;
  case Level::Error:
    return spdlog::level::err;
  }
  return spdlog::level::err;
}

std::shared_ptr<spdlog::logger> current_logger(const State& s) {
  return s.capture ? s.capture : s.installed;
}

// The reporter's body: waits for the first window with lines held back to end, writes one line
// per such event with its count, and so on until the process ends.
void report_held_back(const std::stop_token& stop) {
  auto& s = state();
  std::unique_lock lock(s.mutex);
  while (!stop.stop_requested()) {
    const std::uint64_t seen = s.held_back_generation;
    const auto changed = [&] { return s.held_back_generation != seen; };
    if (const auto next = s.throttle.next_end()) {
      s.held_back_changed.wait_until(lock, stop, *next, changed);
    } else {
      s.held_back_changed.wait(lock, stop, changed);
    }
    auto ended = s.throttle.take_ended(Throttle::Clock::now());
    auto logger = current_logger(s);
    if (ended.empty() || !logger) {
      continue;
    }
    lock.unlock();
    for (const auto& held : ended) {
      logger->log(to_spdlog(static_cast<Level>(held.tag)), "{}",
                  format_body(held.target, held.message, {}) +
                      " suppressed=" + std::to_string(held.count));
    }
    lock.lock();
  }
}

// Called under the state's lock when an event starts being held back.
void wake_reporter(State& s) {
  ++s.held_back_generation;
  if (!s.reporter.joinable()) {
    try {
      s.reporter = std::jthread(report_held_back);
    } catch (const std::system_error&) {
      // No thread: the count still comes with the event's next line.
    }
  }
  s.held_back_changed.notify_all();
}

// The logger to write to, and whether this event may be written now; none when no logger is
// installed or the event is held back.
std::shared_ptr<spdlog::logger> admit(Level level, std::string_view target,
                                      std::string_view message, std::uint64_t& suppressed) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto logger = current_logger(s);
  if (!logger) {
    return nullptr;
  }
  const auto decision =
      s.throttle.admit(target, message, Throttle::Clock::now(), static_cast<int>(level));
  if (!decision.write) {
    if (decision.first_held) {
      wake_reporter(s);
    }
    return nullptr;
  }
  suppressed = decision.suppressed;
  return logger;
}

constexpr char kHexDigits[] = "0123456789abcdef";

void append_hex_escape(std::string& out, unsigned value) {
  out += "\\x";
  out += kHexDigits[(value >> 4) & 0xf];
  out += kHexDigits[value & 0xf];
}

// "\u202e": four lower-case hexadecimal digits.
void append_unicode_escape(std::string& out, char32_t c) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) {
    out += kHexDigits[(c >> shift) & 0xf];
  }
}

// C0, DEL and C1 (U+0080 to U+009F, which some terminals obey as controls).
bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

// Characters that reorder or break what a reader of the log sees without being controls of
// their own: the bidirectional marks, embeddings, overrides and isolates (a right-to-left
// override makes a line read backwards), and the line and paragraph separators.
bool is_layout_control(char32_t c) {
  return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

// The value cut to kMaxFieldValueBytes at a character boundary, with its full size noted.
std::string_view cut_value(std::string_view value, std::string& note) {
  if (value.size() <= kMaxFieldValueBytes) {
    return value;
  }
  const std::size_t end = utf8::boundary_at_or_before(value, kMaxFieldValueBytes);
  note = "...(cut, " + std::to_string(value.size()) + " bytes in all)";
  return value.substr(0, end);
}

} // namespace

bool install(bool colour) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.installed) {
    return false;
  }
  auto sink = std::make_shared<spdlog::sinks::ansicolor_stdout_sink_mt>(
      colour ? spdlog::color_mode::always : spdlog::color_mode::never);
  s.installed = make_logger(std::move(sink));
  return true;
}

bool colour_wanted_from_environment() {
  const char* value = std::getenv("NO_COLOR");
  return value == nullptr || *value == '\0';
}

std::string escape_value(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  std::size_t offset = 0;
  while (offset < value.size()) {
    const std::size_t start = offset;
    const auto decoded = utf8::decode_next(value, offset);
    if (!decoded) {
      // Bytes that are no UTF-8 are written as bytes: a terminal must not read them as controls.
      for (std::size_t i = start; i < offset; ++i) {
        append_hex_escape(out, static_cast<unsigned char>(value[i]));
      }
      continue;
    }
    const char32_t c = *decoded;
    switch (c) {
    case U'\n':
      out += "\\n";
      break;
    case U'\r':
      out += "\\r";
      break;
    case U'\t':
      out += "\\t";
      break;
    case U'\\':
      out += "\\\\";
      break;
    default:
      if (is_control(c)) {
        append_hex_escape(out, static_cast<unsigned>(c));
      } else if (is_layout_control(c)) {
        append_unicode_escape(out, c);
      } else {
        out.append(value.substr(start, offset - start));
      }
    }
  }
  return out;
}

std::string format_body(std::string_view target, std::string_view message,
                        std::initializer_list<Field> fields) {
  std::string body;
  body.append(target).append(": ").append(escape_value(message));
  for (const auto& field : fields) {
    std::string note;
    const std::string_view value = cut_value(field.value, note);
    body.append(" ").append(field.key).append("=").append(escape_value(value)).append(note);
  }
  return body;
}

void event(Level level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields) {
  if (level == Level::Debug) {
    return;
  }
  std::uint64_t suppressed = 0;
  auto logger = admit(level, target, message, suppressed);
  if (!logger) {
    return;
  }
  std::string body = format_body(target, message, fields);
  if (suppressed > 0) {
    body.append(" suppressed=").append(std::to_string(suppressed));
  }
  logger->log(to_spdlog(level), "{}", body);
}

// Keeps each formatted line; the captured logger writes through it.
class LineSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    std::string line(formatted.data(), formatted.size());
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
      line.pop_back();
    }
    lines_.push_back(std::move(line));
  }
  void flush_() override {}

private:
  std::vector<std::string> lines_;
};

struct Capture::Impl {
  std::shared_ptr<LineSink> sink = std::make_shared<LineSink>();
};

Capture::Capture() : Capture(kThrottleWindow) {}

Capture::Capture(std::chrono::milliseconds throttle_window) : impl_(std::make_unique<Impl>()) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.capture = make_logger(impl_->sink);
  // What earlier events did must not hold back this capture's.
  s.throttle = Throttle(kBurst, throttle_window);
}

Capture::~Capture() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.capture.reset();
  s.throttle = Throttle(kBurst, kThrottleWindow);
}

std::vector<std::string> Capture::lines() const {
  return impl_->sink->lines();
}

std::string Capture::text() const {
  std::string all;
  for (const auto& line : lines()) {
    all.append(line).append("\n");
  }
  return all;
}

} // namespace base::log
