#include "fake_service/state.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace fake_service {

namespace {

// The first item that `matches`, or null.
template <class T, class Predicate> T* first_where(std::vector<T>& items, Predicate matches) {
  // The pointer refers into the vector and is invalidated by any later insertion into it.
  auto found = std::ranges::find_if(items, matches);
  return found == items.end() ? nullptr : &*found;
}

} // namespace

Account* Data::account_by_user(const std::string& user_id) {
  return first_where(accounts, [&](const Account& a) { return a.user_id == user_id; });
}

Account* Data::account_by_email(const std::string& email) {
  return first_where(accounts, [&](const Account& a) { return a.email == email; });
}

Organisation* Data::organisation(const std::string& id) {
  return first_where(organisations, [&](const Organisation& o) { return o.id == id; });
}

// Matching on the owner too means another user's conversation id yields null.
Conversation* Data::conversation(const std::string& id, const std::string& owner_user_id) {
  return first_where(conversations, [&](const Conversation& c) {
    return c.id == id && c.owner_user_id == owner_user_id;
  });
}

Runner* Data::runner(const std::string& id) {
  return first_where(runners, [&](const Runner& r) { return r.id == id; });
}

State::State() : random_(std::random_device{}()) {}

Data State::snapshot() const {
  std::lock_guard lock(mutex_);
  return data_;
}

void State::reset() {
  std::lock_guard lock(mutex_);
  data_ = Data{};
}

// Each of the two random draws is written as 16 hex digits, lowest nibble first, so an id is the
// prefix plus 32 digits, e.g. "sess_" and 32 digits for 37 characters.
std::string State::new_id(std::string_view prefix) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string id(prefix);
  std::lock_guard lock(random_mutex_);
  for (int part = 0; part < 2; ++part) {
    std::uint64_t bits = random_();
    for (int i = 0; i < 16; ++i) {
      id += digits[bits & 0xF];
      bits >>= 4;
    }
  }
  return id;
}

std::optional<std::string> State::open_session(const std::string& email) {
  // The token is made before update, so new_id's own lock is never taken inside it; for an unknown
  // email the token is simply discarded.
  std::string token = new_id("sess_");
  return update([&](Data& data) -> std::optional<std::string> {
    Account* account = data.account_by_email(email);
    if (!account) {
      return std::nullopt;
    }
    data.sessions[token] = account->user_id;
    return token;
  });
}

void State::on_runner_created(std::function<void(const CreatedRunner&)> hook) {
  std::lock_guard lock(mutex_);
  runner_hook_ = std::move(hook);
}

// The hook is copied under the lock and called after releasing it, so the hook may call back into
// State.
void State::notify_runner_created(const CreatedRunner& runner) {
  std::function<void(const CreatedRunner&)> hook;
  {
    std::lock_guard lock(mutex_);
    hook = runner_hook_;
  }
  if (hook) {
    hook(runner);
  }
}

std::optional<Runner> State::runner_by_install_token(const std::string& install_token) {
  return update([&](Data& data) -> std::optional<Runner> {
    for (const auto& runner : data.runners) {
      // An empty token matches nothing, even a runner whose install token is empty.
      if (!install_token.empty() && runner.install_token == install_token) {
        return runner;
      }
    }
    return std::nullopt;
  });
}

bool State::set_runner_online(const std::string& runner_id, bool online,
                              std::optional<std::string> platform,
                              std::optional<std::string> version) {
  return update([&](Data& data) {
    Runner* runner = data.runner(runner_id);
    if (!runner) {
      return false;
    }
    runner->online = online;
    // The status becomes "active" whether the runner goes online or offline.
    runner->status = "active";
    runner->last_seen_at = timestamp_now();
    // Platform and version keep their earlier values when not given.
    if (platform) {
      runner->platform = std::move(platform);
    }
    if (version) {
      runner->version = std::move(version);
    }
    return true;
  });
}

namespace {

// `local` as "2025-03-14T09:26:53+01:00".
std::string write_local_time(const std::tm& local) {
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  // tm_gmtoff is seconds east of UTC; 3600 gives "+01:00", and -16200 gives -270 minutes, written
  // "-04:30".
  long minutes = local.tm_gmtoff / 60;
  char zone[48];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", minutes < 0 ? '-' : '+',
                std::labs(minutes) / 60, std::labs(minutes) % 60);
  return std::string(text) + zone;
}

} // namespace

std::string timestamp_now(std::chrono::seconds offset) {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + offset);
  std::tm local{};
  localtime_r(&now, &local);
  return write_local_time(local);
}

std::string timestamp_on_day(int days_ago, int hour) {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  // mktime normalises out-of-range fields, so a day of month at or below zero rolls back into the
  // previous month.
  local.tm_mday -= days_ago;
  local.tm_hour = hour;
  local.tm_min = 0;
  local.tm_sec = 0;
  local.tm_isdst = -1; // the day's own offset, across a change of daylight saving time
  std::time_t moment = std::mktime(&local);
  // Read back so the fields and the offset are those of the normalised moment.
  localtime_r(&moment, &local);
  return write_local_time(local);
}

std::string timestamp_earlier_today(int hour) {
  const std::string at_hour = timestamp_on_day(0, hour);
  std::string start_of_day = timestamp_on_day(0, 0);
  const std::string a_while_ago = timestamp_now(-std::chrono::minutes(20));
  // Texts of one day and offset compare as their moments do.
  if (a_while_ago.compare(0, 10, start_of_day, 0, 10) != 0) {
    return start_of_day;
  }
  // The earlier of the two, e.g. at 09:00 with hour 10 this gives 08:40, so the result never lies
  // in the future.
  return std::min(at_hour, a_while_ago);
}

} // namespace fake_service
