#pragma once
// Calendar days for the sidebar's Today and Yesterday groups: today's date in the machine's local
// time zone, the day before a date, and the "%Y-%m-%d" text a conversation's `updated_at` starts
// with. A test (or a bench) fixes "today" by providing `TodaySource` above the chat page.

#include "framework/reactive/signal.hpp"

#include <chrono>
#include <functional>
#include <string>

namespace ui::chat::shell {

using CalendarDay = std::chrono::year_month_day;

// Today in the machine's local time zone, read from the system clock. Any thread.
CalendarDay local_today();

// The calendar day before `day`; the earliest day the calendar can hold is its own day before.
CalendarDay day_before(CalendarDay day);

// "2026-03-05": the year in at least four digits, month and day in two.
std::string format_day(CalendarDay day);

// How long until the next local midnight (at least a second, so that a wait at midnight ends
// after it). Any thread.
std::chrono::milliseconds until_local_midnight();

// Where the chat page reads today's date: provided as a context, or the system clock without one.
struct TodaySource {
  std::function<CalendarDay()> read;
  // The longest wait before the day is read again (a suspended machine or a changed time zone
  // would otherwise keep yesterday until the next midnight).
  std::chrono::milliseconds recheck{std::chrono::minutes(10)};
};

// Hook: today from the nearest `TodaySource` (or `local_today()` without one), read again at each
// local midnight and at least every `recheck`; it changes only when the day does. UI thread.
framework::ReadSignal<CalendarDay> use_today();

} // namespace ui::chat::shell
