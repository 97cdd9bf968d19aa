#pragma once
// The signed-in area and its account data: `Authed` wraps everything shown while a session exists,
// provides `ShellData` (account, organisations, billing, each loaded once per mount) and the
// console realtime context, and shows the shell skeleton while anything below waits for data.
//
// UI thread only.

#include "api/records.hpp"
#include "api/server_functions.hpp"
#include "framework/dom/node.hpp"
#include "framework/reactive/signal.hpp"
#include "ui/console/session.hpp"

#include <base/result.hpp>
#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>
#include <vector>

namespace ui::console::auth {

// A loaded value, or the display text of the failed call that should have brought it.
template <class T> using Loaded = base::Result<T, std::string>;

// One field of `ShellData`: none until its load ends, then the answer or the error text.
template <class T> using LoadSignal = framework::Signal<std::optional<Loaded<T>>>;

// The account data context. Each field is written once, by its own load task; readers subscribe
// as with any signal.
struct ShellData {
  LoadSignal<api::AccountView> account;
  LoadSignal<std::vector<api::OrgView>> orgs;
  LoadSignal<api::BillingView> billing;

  bool operator==(const ShellData&) const = default;
};

// The account data loaders. Each reads the session token when it starts (the empty text when
// signed out), sends one request and yields the answer or the failed call unchanged.
api::Call<api::AccountView> fetch_account(Session session);
api::Call<std::vector<api::OrgView>> fetch_orgs(Session session);
api::Call<api::BillingView> fetch_billing(Session session);

// The load tasks: run the loader and store the answer, or `server_error_text` of the failure, in
// their one field.
boost::asio::awaitable<void> load_account_task(Session session,
                                               LoadSignal<api::AccountView> account);
boost::asio::awaitable<void> load_orgs_task(Session session,
                                            LoadSignal<std::vector<api::OrgView>> orgs);
boost::asio::awaitable<void> load_billing_task(Session session,
                                               LoadSignal<api::BillingView> billing);

// Spawns the three load tasks as tasks of the current instance, in the order account,
// organisations, billing, without waiting for them.
void load_shell_data(const ShellData& shell_data, const Session& session);

// The signed-in wrapper. Requires `Session` above it; provides `ShellData` and the console
// realtime context; renders the console realtime bridge and a suspense boundary around
// `children` whose fallback is the shell skeleton. Rendered by `ConsoleGuard` keyed by the token,
// so a new token builds a new one.
struct Authed {
  framework::Node children;

  framework::Node render() const;
};

} // namespace ui::console::auth
