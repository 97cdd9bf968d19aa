#include "ui/chat/shell/calendar.hpp"

#include "framework/reactive/hooks.hpp"

#include <ctime>

namespace ui::chat::shell {

CalendarDay local_today() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  return CalendarDay{std::chrono::year(local.tm_year + 1900),
                     std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                     std::chrono::day(static_cast<unsigned>(local.tm_mday))};
}

CalendarDay day_before(CalendarDay day) {
  using namespace std::chrono;
  if (day == year::min() / January / 1d) {
    return day;
  }
  return CalendarDay{sys_days(day) - days(1)};
}

std::string format_day(CalendarDay day) {
  const int year = static_cast<int>(day.year());
  const std::string digits = std::to_string(year < 0 ? -year : year);
  std::string text = year < 0 ? "-" : "";
  text.append(digits.size() < 4 ? 4 - digits.size() : 0, '0');
  text += digits;
  const auto two = [](unsigned n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
  return text + "-" + two(static_cast<unsigned>(day.month())) + "-" +
         two(static_cast<unsigned>(day.day()));
}

CalendarDay use_today() {
  const auto source = framework::try_use_context<TodaySource>();
  return source && source->read ? source->read() : local_today();
}

} // namespace ui::chat::shell
