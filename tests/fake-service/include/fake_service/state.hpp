#pragma once
// The stand-in service's in-memory data: accounts, sessions, organisations with their billing,
// policy, models and knowledge, conversations with their messages, and runners. Every member
// function may be called from any thread; handlers of the server thread and test code share it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace fake_service {

struct TwoFactorFlags {
  bool required = false;
  bool satisfied = false;
  bool exempt = false;
  bool has_passkey = false;
};

struct Account {
  std::string user_id;
  std::string email;
  std::string password;
  std::string org_id;
  std::string role = "owner";
  bool email_verified = true;
  TwoFactorFlags two_factor;
  bool needs_second_factor = false; // password sign-in answers "Mfa"
  bool needs_enrolment = false;     // password sign-in answers "Enroll"
  std::vector<std::string> recovery_codes;
};

struct Organisation {
  std::string id;
  std::string name;
  std::string kind = "organisation";
  std::optional<std::string> parent_id;
  std::optional<std::int64_t> allocated_budget_microeur;
  std::int32_t margin_bps = 0;
  // What the organisation's calls answer, as JSON records in the service's key order.
  nlohmann::ordered_json billing;
  nlohmann::ordered_json policy;
  std::vector<nlohmann::ordered_json> models;
  std::vector<nlohmann::ordered_json> knowledge;
};

struct Conversation {
  std::string id;
  std::string owner_user_id;
  std::string title;
  std::string model;
  std::string status = "idle";
  std::string visibility = "org";
  bool writable = true;
  std::string updated_at;
};

struct Message {
  std::string id;
  std::string role;
  nlohmann::ordered_json content;
  std::string created_at;
};

struct Runner {
  std::string id;
  std::string owner_user_id;
  std::string name;
  std::string status = "pending";
  std::optional<std::string> version;
  std::optional<std::string> platform;
  std::optional<std::string> last_seen_at;
  bool online = false;
  std::string install_token; // presented on the runner's first connection
};

// What the runner control side needs to know of a runner just registered.
struct CreatedRunner {
  std::string runner_id;
  std::string owner_user_id;
  std::string name;
  std::string install_token;
};

struct Data {
  std::vector<Account> accounts;
  std::vector<Organisation> organisations;
  std::map<std::string, std::string> sessions;              // session token -> user id
  std::map<std::string, std::string> second_factor_pending; // state token -> user id
  std::vector<Conversation> conversations;
  std::map<std::string, std::vector<Message>> messages; // by conversation id
  std::vector<Runner> runners;
  std::string gateway_origin; // answered by "/api/realtime/ws-url"; may be empty

  Account* account_by_user(const std::string& user_id);
  Account* account_by_email(const std::string& email);
  Organisation* organisation(const std::string& id);
  Conversation* conversation(const std::string& id, const std::string& owner_user_id);
  Runner* runner(const std::string& id);
};

class State {
public:
  State();

  // Runs `change` with the data locked and returns what it returns.
  template <class F> decltype(auto) update(F&& change) {
    std::lock_guard lock(mutex_);
    return change(data_);
  }
  Data snapshot() const;
  void reset(); // empty data; the hook stays

  // A fresh random identifier: `prefix` followed by 32 lower-case hexadecimal digits. May be
  // called inside update().
  std::string new_id(std::string_view prefix);

  // Signs an account in without a password and gives its session token (for tests).
  std::optional<std::string> open_session(const std::string& email);

  // Called, outside the lock and on the server thread, after each runner registration.
  void on_runner_created(std::function<void(const CreatedRunner&)> hook);
  void notify_runner_created(const CreatedRunner& runner);

  // For the runner control side: the runner that `install_token` belongs to, and marking one
  // online or offline.
  std::optional<Runner> runner_by_install_token(const std::string& install_token);
  bool set_runner_online(const std::string& runner_id, bool online,
                         std::optional<std::string> platform = std::nullopt,
                         std::optional<std::string> version = std::nullopt);

private:
  mutable std::mutex mutex_;
  Data data_;
  std::mutex random_mutex_; // apart from the data's, so that new_id() works inside update()
  std::mt19937_64 random_;
  std::function<void(const CreatedRunner&)> runner_hook_;
};

// The local time as the service writes it: "2025-03-14T09:26:53+01:00"; `offset` moves it.
std::string timestamp_now(std::chrono::seconds offset = std::chrono::seconds(0));

// `hour`:00 local time on the calendar day `days_ago` days before today, written as above: a
// date that falls on that day whatever the hour now.
std::string timestamp_on_day(int days_ago, int hour = 12);

// Today at `hour`:00, or earlier when that is still to come (twenty minutes ago, but never before
// midnight): a time of today that lies in the past, so a conversation made now sorts before it.
std::string timestamp_earlier_today(int hour);

} // namespace fake_service
