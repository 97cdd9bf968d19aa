/*
 * Loads the account, organisations and billing data for the signed-in shell. Each fetch reads the
 * session token and calls one admin endpoint. Each task awaits its fetch and writes the answer or
 * an error text into its own `LoadSignal`. `load_shell_data` spawns the three tasks side by side,
 * so they finish in any order. A failed call only fills its own signal with an error and does not
 * hold back the others.
 */
#include "ui/console/account_data.hpp"

#include "framework/task/spawn.hpp"
#include "ui/console/util.hpp"

namespace ui::console::auth {

namespace {

// Stores the answer, or the display text of the failure, in `field`.
template <class T>
void store_outcome(const LoadSignal<T>& field, base::Result<T, api::ServiceCallError> outcome) {
  // A success stores the value. A failure stores `util::server_error_text` of the error, wrapped
  // in `base::Err`, so readers always get a `Loaded` and never an exception.
  field.set(outcome ? Loaded<T>(std::move(outcome).value())
                    : Loaded<T>(base::Err{util::server_error_text(outcome.error())}));
}

} // namespace

api::Call<api::AccountView> fetch_account(Session session) {
  // The token is copied into the coroutine's frame before the first suspension, so the call uses
  // the token as it was when the fetch started.
  const std::string token = session.tracked_token();
  co_return co_await api::admin_get_account(token);
}

api::Call<std::vector<api::OrgView>> fetch_orgs(Session session) {
  const std::string token = session.tracked_token();
  co_return co_await api::admin_list_orgs(token);
}

api::Call<api::BillingView> fetch_billing(Session session) {
  const std::string token = session.tracked_token();
  co_return co_await api::admin_get_billing(token);
}

boost::asio::awaitable<void> load_account_task(Session session,
                                               LoadSignal<api::AccountView> account) {
  auto outcome = co_await fetch_account(session);
  store_outcome(account, std::move(outcome));
}

boost::asio::awaitable<void> load_orgs_task(Session session,
                                            LoadSignal<std::vector<api::OrgView>> orgs) {
  auto outcome = co_await fetch_orgs(session);
  store_outcome(orgs, std::move(outcome));
}

boost::asio::awaitable<void> load_billing_task(Session session,
                                               LoadSignal<api::BillingView> billing) {
  auto outcome = co_await fetch_billing(session);
  store_outcome(billing, std::move(outcome));
}

// Nothing is awaited here: the three tasks are only started, and this returns before any answer
// arrives.
void load_shell_data(const ShellData& shell_data, const Session& session) {
  framework::spawn(load_account_task(session, shell_data.account));
  framework::spawn(load_orgs_task(session, shell_data.orgs));
  framework::spawn(load_billing_task(session, shell_data.billing));
}

} // namespace ui::console::auth
