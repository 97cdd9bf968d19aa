/*
 * Tracks the local calendar day and provides day arithmetic and year-month-day formatting.
 * use_today takes a TodaySource from context, or the local clock when none with a read function is
 * given. It reads the source once for the first value, then starts a task that reads it again
 * after each local midnight or recheck interval.
 */
#include "ui/chat/shell/calendar.hpp"

#include "framework/reactive/hooks.hpp"
#include "framework/task/spawn.hpp"

#include <algorithm>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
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
  // The earliest representable day has no day before it, so it comes back unchanged.
  if (day == year::min() / January / 1d) {
    return day;
  }
  return CalendarDay{sys_days(day) - days(1)};
}

std::string format_day(CalendarDay day) {
  const int year = static_cast<int>(day.year());
  const std::string digits = std::to_string(year < 0 ? -year : year);
  std::string text = year < 0 ? "-" : "";
  // Years pad to four digits after any sign, e.g. 987 becomes 0987 and -5 becomes -0005; longer
  // years are not cut.
  text.append(digits.size() < 4 ? 4 - digits.size() : 0, '0');
  text += digits;
  const auto two = [](unsigned n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
  return text + "-" + two(static_cast<unsigned>(day.month())) + "-" +
         two(static_cast<unsigned>(day.day()));
}

std::chrono::milliseconds until_local_midnight() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  // Seconds left in the local day, e.g. 23:59:30 gives 30. It is kept at least 1, and one more
  // second is added so the wake lands after midnight.
  const long seconds_left =
      24L * 3600 - (local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec);
  return std::chrono::seconds(std::max(seconds_left, 1L)) + std::chrono::seconds(1);
}

namespace {

// Reads the day again after each midnight (or `recheck`), for as long as the instance lives.
boost::asio::awaitable<void> follow_the_day(TodaySource source,
                                            framework::Signal<CalendarDay> today) {
  for (;;) {
    // A fresh wait each round, the shorter of time to midnight and recheck, so a clock change is
    // caught within one recheck.
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor,
                                    std::min(until_local_midnight(), source.recheck));
    co_await timer.async_wait(boost::asio::use_awaitable);
    today.set(source.read());
  }
}

} // namespace

framework::ReadSignal<CalendarDay> use_today() {
  const TodaySource source = framework::use_hook([] {
    auto found = framework::try_use_context<TodaySource>();
    // A provided source without a read function is ignored in favour of the local clock.
    return found && found->read ? *found : TodaySource{local_today};
  });
  // Filled from the source at once, so the first render has a day without waiting for the task.
  auto today = framework::use_signal([&] { return source.read(); });
  framework::use_effect([source, today] { framework::spawn(follow_the_day(source, today)); });
  return today;
}

} // namespace ui::chat::shell
