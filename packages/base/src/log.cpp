#include "base/log.hpp"

#include "base/log_throttle.hpp"
#include "base/text.hpp"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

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

struct State {
  std::mutex mutex;
  std::shared_ptr<spdlog::logger> installed;
  std::shared_ptr<spdlog::logger> capture;
  Throttle throttle;
};

State& state() {
  static State instance;
  return instance;
}

// The logger to write to, and whether this event may be written now; none when no logger is
// installed or the event is held back.
std::shared_ptr<spdlog::logger> admit(std::string_view target, std::string_view message,
                                      std::uint64_t& suppressed) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto logger = s.capture ? s.capture : s.installed;
  if (!logger) {
    return nullptr;
  }
  const auto decision = s.throttle.admit(target, message, Throttle::Clock::now());
  if (!decision.write) {
    return nullptr;
  }
  suppressed = decision.suppressed;
  return logger;
}

void append_hex_escape(std::string& out, unsigned value) {
  static constexpr char hex[] = "0123456789abcdef";
  out += "\\x";
  out += hex[(value >> 4) & 0xf];
  out += hex[value & 0xf];
}

// The value cut to kMaxFieldValueBytes at a character boundary, with its full size noted.
std::string_view cut_value(std::string_view value, std::string& note) {
  if (value.size() <= kMaxFieldValueBytes) {
    return value;
  }
  std::size_t end = kMaxFieldValueBytes;
  while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) {
    --end; // never split a character
  }
  note = "...(cut, " + std::to_string(value.size()) + " bytes in all)";
  return value.substr(0, end);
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
    const auto decoded = text::decode_next(value, offset);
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
      // C0, DEL and C1 (U+0080 to U+009F, which some terminals obey as controls).
      if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
        append_hex_escape(out, static_cast<unsigned>(c));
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
  auto logger = admit(target, message, suppressed);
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

Capture::Capture() : impl_(std::make_unique<Impl>()) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.capture = make_logger(impl_->sink);
  s.throttle.reset(); // what earlier events did must not hold back this capture's
}

Capture::~Capture() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.capture.reset();
  s.throttle.reset();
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
