// The open conversation driven at random, through its real view on the headless host: the member
// types and sends, double-clicks and clicks approvals, switches languages, leaves the
// conversation and opens it again (also while a message waits); the service streams every kind of
// chat event, sends ends that belong to no answer, finishes a reply started elsewhere, asks for
// approvals, stores exchanges (every stored turn carrying its request id) and answers the history
// late, past the time a message may wait for the socket or for the history, with texts of its
// own; the socket opens, is refused and is cut, time passes and the messages are cleared (also
// while a message waits or is answered). When a message comes back into the field, the page is
// at times slow to answer the program and the member types between its batches. The test plays
// the bridge, its timers included. After every step:
//
// - every message the member sent is shown once, in order, and nothing of the stored history is
//   shown twice or lost;
// - every answer the member's message caused (its text, tool rows, sub-agents, approvals, marks)
//   shows under that message;
// - each approval is decided at most once, and only by a click on that approval;
// - at most one of the member's messages is on its way (queued, or answered by the service);
// - a message is given back only when the socket could not take it for the delivery wait, and
//   then always: never while it waits for the history on an open socket; it waits for the history
//   no longer than the history wait;
// - a message still waiting when the member leaves never goes out, and its text is in the message
//   field when they open the conversation again;
// - a message given back is in the field with every key the member typed while it came back.
//
// Seeded: a failure names the seed and the step (CONVERSATION_SEED=<n> runs that one sequence).

#include "base/text.hpp"
#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"
#include "ui/chat/approvals/approval_card.hpp"
#include "ui/chat/composer/composer.hpp"
#include "ui/chat/composer/typing_between_batches.hpp"
#include "ui/chat/conversation/draft_text.hpp"
#include "ui/chat/conversation/store.hpp"
#include "ui/chat/conversation/unsent_messages.hpp"
#include "ui/chat/transcript/transcript.hpp"
#include "ui/i18n/hooks.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ui::chat::conversation;
using framework::Node;
using framework::headless::NodeRef;
using framework::headless::TestApp;
using ui::chat::realtime::ChatEvent;
using ui::chat::realtime::ClientMessage;
using ui::chat::transcript::ApprovalStatus;
using ui::chat::transcript::Turn;
using ui::chat::transcript::TurnItem;
using ui::chat::transcript::TurnList;
using ui::chat::transcript::TurnRole;
using E = ChatEvent;

constexpr const char* kConversation = "c1";
constexpr const char* kElsewhereConversation = "c2";

struct Handles {
  ConversationStore store;
  ui::i18n::LangSignal lang;
  framework::Signal<int> visit; // odd: the member is in another conversation
};

// The open conversation's view without a socket: the test plays the bridge.
struct View {
  Handles* h;
  std::string id;
  bool operator==(const View&) const = default;
  Node render() const {
    h->lang = ui::i18n::use_lang_provider();
    h->store = use_conversation_store();
    use_unsent_messages_kept(id, h->store);
    return framework::html::div().child(ui::chat::transcript::Transcript{h->store},
                                        ui::chat::approvals::ApprovalCard{h->store, false},
                                        ui::chat::composer::Composer{.store = h->store});
  }
};

// The signed-in session around the conversation, which the member leaves and opens again.
struct Session {
  Handles* h;
  Node render() const {
    use_unsent_messages_provider();
    h->visit = framework::use_signal(0);
    const int visit = h->visit.get();
    return framework::keyed(std::to_string(visit),
                            View{h, visit % 2 == 0 ? kConversation : kElsewhereConversation});
  }
};

// Collapses white space, as a stored copy of a message may have other spacing.
std::string normalised(std::string_view text) {
  std::istringstream words{std::string(text)};
  std::string word;
  std::string out;
  while (words >> word) {
    out += (out.empty() ? "" : " ") + word;
  }
  return out;
}

// The tag "x<k>" of the exchange an item or text belongs to, or -1.
int exchange_of(std::string_view text) {
  auto at = text.find("x");
  while (at != std::string_view::npos) {
    std::size_t end = at + 1;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
      ++end;
    }
    if (end > at + 1) {
      return std::stoi(std::string(text.substr(at + 1, end - at - 1)));
    }
    at = text.find("x", at + 1);
  }
  return -1;
}

// How often the sequences reached the states that matter, so that a change to the walk cannot
// make the test pass without testing anything.
struct Reached {
  int late_histories = 0;           // the history arrived after the member had sent
  int slow_histories = 0;           // … while a message waited for it past the delivery wait
  int timed_out_histories = 0;      // a message waited for the history as long as it may
  int double_clicks_on_another = 0; // the second click landed on the next approval's card
  int decisions = 0;
  int early_ends = 0;             // an end event while the member's message waited in the outbox
  int given_back = 0;             // a message the socket could not take was given back
  int elsewhere_merged = 0;       // a history holding a reply also shown live
  int cleared_pending = 0;        // a clear while the member's message waited or was answered
  int returned_on_open = 0;       // a message waiting when the member left came back in the field
  int typed_while_given_back = 0; // keys reached the field while a message came back into it
};

// The bridge's waits, in the test's own time: each "time passes" step is one tick.
constexpr int kTickSeconds = 10;
constexpr int kDeliverySeconds = 8;
constexpr int kHistorySeconds = 30;

class Sequence {
public:
  Sequence(unsigned seed, Reached& reached)
      : rng_(seed), reached_(reached), app_(Node(Session{&h_})) {
    app_.act([&] { h_.store.dispatch(ModelChosen{"mistral/mistral-small-latest"}); });
    for (int i = 0; i < 3; ++i) {
      prior_.push_back("h" + std::to_string(i) + " question");
    }
    if (pick(2) == 0) {
      open_socket();
    }
  }

  // One random step; returns what it did, for the failure message.
  std::string step() {
    std::string what = random_step();
    start_timers();
    return what;
  }

private:
  std::string random_step() {
    const int roll = pick(100);
    if (roll < 12) {
      return send();
    }
    if (roll < 26) {
      return transmit();
    }
    if (roll < 54) {
      return service_event();
    }
    if (roll < 67) {
      return decide();
    }
    if (roll < 75) {
      return history();
    }
    if (roll < 77) {
      return cut();
    }
    if (roll < 80) {
      return clear();
    }
    if (roll < 82) {
      return leave_and_return();
    }
    if (roll < 86) {
      return time_passes();
    }
    if (roll < 89) {
      ui::i18n::LangSignal lang = h_.lang;
      const char* codes[] = {"en", "fr", "de", "pl"};
      const char* code = codes[pick(4)];
      app_.act([&] { ui::i18n::set_lang_from_code(lang, code); });
      return std::string("language ") + code;
    }
    if (roll < 93) {
      open_socket();
      return "socket opened";
    }
    if (roll < 96) {
      return elsewhere_reply();
    }
    app_.act([&] { h_.store.dispatch(EventReceived{{E::RunnerStatus{pick(2) == 0}}}); });
    return "runner status";
  }

public:
  // The invariants; an empty text when they hold.
  std::string check() const {
    const ConversationState& state = h_.store.peek();
    std::ostringstream problems;

    // The member's messages: once each, in order; the stored history once each.
    std::vector<std::string> shown_live;
    std::map<std::string, int> shown_prior;
    std::set<const Turn*> seen_turns;
    // Something of exchange `belongs` sits only on the answer to its own message: after the
    // member turn of that exchange (`exchange`, -1 for none or a stored one), before the next.
    auto misplaced = [](int belongs, int exchange) { return belongs != exchange; };
    int exchange = -1; // of the last member turn seen
    for (const auto& shared : state.turns) {
      const Turn& turn = *shared;
      if (!seen_turns.insert(&turn).second) {
        problems << "a turn is shown twice; ";
      }
      if (turn.role == TurnRole::User) {
        const std::string text = normalised(turn.text);
        if (text.starts_with("h")) {
          ++shown_prior[text];
          exchange = -1;
        } else {
          shown_live.push_back(text);
          exchange = exchange_of(text);
        }
        continue;
      }
      for (const auto& item : turn.items) {
        const int belongs = exchange_of(item_tag(item));
        if (misplaced(belongs, exchange)) {
          problems << "an item of exchange " << belongs << " sits on the answer to " << exchange
                   << "; ";
        }
      }
      const int text_of = exchange_of(turn.text);
      if (text_of != -1 && misplaced(text_of, exchange)) {
        problems << "answer text of exchange " << text_of << " after message " << exchange << "; ";
      }
    }
    if (shown_live != accepted_) {
      problems << "member turns differ from the messages sent; ";
    }
    for (const auto& [text, count] : shown_prior) {
      if (count != 1) {
        problems << "stored turn '" << text << "' shown " << count << " times; ";
      }
    }
    if (history_shown_ && shown_prior.size() != prior_.size() + (stored_elsewhere_ ? 1 : 0)) {
      problems << "stored turns lost; ";
    }
    const auto answers_of_elsewhere =
        std::count_if(state.turns.begin(), state.turns.end(), [](const auto& turn) {
          return turn->role == TurnRole::Assistant && turn->request_id == kElsewhere;
        });
    if (answers_of_elsewhere > 1) {
      problems << "the reply started elsewhere is shown " << answers_of_elsewhere << " times; ";
    }

    // One of the member's messages on its way at most.
    const auto queued_messages =
        std::count_if(state.outbox.begin(), state.outbox.end(), [](const Outgoing& out) {
          return std::holds_alternative<ClientMessage::UserMessage>(out.message.kind);
        });
    if (queued_messages > 1 || (queued_messages == 1 && answering_)) {
      problems << "two of the member's messages are on their way; ";
    }

    // Decisions: at most once each (queued or sent), and only on the approval clicked.
    std::map<std::string, int> decided;
    for (const auto& id : all_decisions()) {
      ++decided[id];
    }
    for (const auto& [id, count] : decided) {
      if (count > 1) {
        problems << "approval " << id << " decided " << count << " times; ";
      }
    }
    for (const auto& shared : state.turns) {
      for (const auto& item : shared->items) {
        const auto* approval = std::get_if<TurnItem::Approval>(&item.value);
        if (approval && approval->status != ApprovalStatus::Pending &&
            !decided.contains(approval->approval_id)) {
          problems << "approval " << approval->approval_id << " marked but not sent; ";
        }
      }
    }
    problems << decision_problems_;
    return problems.str();
  }

private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  static std::string item_tag(const TurnItem& item) {
    if (const auto* tool = std::get_if<TurnItem::Tool>(&item.value)) {
      return tool->tool;
    }
    if (const auto* agent = std::get_if<TurnItem::SubAgent>(&item.value)) {
      return agent->task + std::string(agent->output.view());
    }
    return std::get<TurnItem::Approval>(item.value).approval_id;
  }

  std::string send() {
    const std::string text = "m" + std::to_string(next_message_) + " x" +
                             std::to_string(next_message_) + (pick(2) ? "  please\n" : "");
    const bool pending = h_.store.peek().sending;
    const std::size_t turns_before = h_.store.peek().turns.size();
    auto input = *app_.find_by_id("chat-input");
    app_.input(input, text);
    app_.keydown(input, "Enter");
    if (pending) {
      if (h_.store.peek().turns.size() != turns_before) {
        decision_problems_ += "a message went out while a reply was pending; ";
      }
      return "send while a reply is pending";
    }
    accepted_.push_back(normalised(text));
    queued_ = std::string(base::text::trim(text)); // as the composer sends it
    sent_at_ = clock_;
    ++next_message_;
    return "send " + text;
  }

  // The bridge writes what the outbox releases while the socket stands; the service receives
  // and stores it.
  std::string transmit() {
    if (!socket_open_) {
      return "no socket to write to";
    }
    std::string what = "transmit";
    app_.act([&] {
      while (auto message = h_.store.take_outgoing()) {
        if (const auto* user = std::get_if<ClientMessage::UserMessage>(&message->kind)) {
          if (answering_) {
            decision_problems_ += "a message went out while the service answered another; ";
          }
          if (std::find(given_back_on_open_.begin(), given_back_on_open_.end(), user->content) !=
              given_back_on_open_.end()) {
            decision_problems_ += "a message given back went out too; ";
          }
          received_.push_back(normalised(user->content));
          stored_messages_.push_back(normalised(user->content));
          queued_.reset();
          answering_ = exchange_of(user->content);
          what += " '" + user->content + "'";
        } else {
          const auto& approve = std::get<ClientMessage::Approve>(message->kind);
          sent_decisions_.push_back(approve.approval_id);
          what += " decision " + approve.approval_id;
        }
      }
    });
    return what;
  }

  // An event of the answer under way; without one, now and then an end that belongs to no
  // answer of the member's (a stale "done", an error of the service's own).
  std::string service_event() {
    if (!answering_) {
      if (pick(3) != 0) {
        return "no answer under way";
      }
      if (h_.store.peek().unwritten_message) {
        ++reached_.early_ends;
      }
      const bool done = pick(2) == 0;
      app_.act([&] {
        h_.store.dispatch(
            done ? EventReceived{{E::Done{1, 1, "req-stale", std::nullopt, std::nullopt}}}
                 : EventReceived{{E::Error{"busy", "try later"}}});
      });
      return done ? "stale done" : "error of no answer";
    }
    const std::string x = "x" + std::to_string(*answering_);
    const std::uint32_t sub = static_cast<std::uint32_t>(pick(2));
    std::optional<ChatEvent> event;
    std::string what;
    switch (pick(10)) {
    case 0:
    case 1:
      event = {E::Token{x + " word ", std::nullopt}};
      what = "token";
      break;
    case 2:
      event = {E::ToolCallStarted{"tool-" + x, "args", std::nullopt}};
      what = "tool call";
      break;
    case 3:
      event = {E::ToolResult{"tool-" + x, pick(2) == 0, "out", std::nullopt}};
      what = "tool result";
      break;
    case 4:
      event = {E::SubAgent{sub, "started", "task " + x}};
      what = "sub-agent";
      break;
    case 5:
      event = {E::Token{" " + x, sub}};
      what = "sub-agent token";
      break;
    case 6:
    case 7: {
      const std::string id = "ap-" + x + "-" + std::to_string(next_approval_++);
      event = {E::ApprovalRequired{id, "shell.exec", "run " + id}};
      what = "approval " + id;
      break;
    }
    case 8:
      event = {E::Done{1, 1, "req-" + x,
                       pick(2) ? std::optional<std::string>("allow") : std::nullopt, std::nullopt}};
      answering_.reset();
      what = "done";
      break;
    default:
      event = {E::Error{"failed", "boom"}};
      answering_.reset();
      what = "error";
      break;
    }
    app_.act([&] { h_.store.dispatch(EventReceived{*event}); });
    return what;
  }

  std::optional<NodeRef> approval_button(bool approve) {
    auto actions = app_.find_by_class("chat-chamber-actions");
    if (!actions) {
      return std::nullopt;
    }
    return actions->children().at(approve ? 1 : 0);
  }
  std::optional<std::string> shown_approval() const {
    auto pending =
        h_.store.peek().turns.empty() ? std::nullopt : find_pending_approval(h_.store.peek().turns);
    return pending ? std::optional<std::string>(pending->approval_id) : std::nullopt;
  }

  // The member clicks the card: after a look, at once, or twice as a double-click.
  std::string decide() {
    const auto seen = shown_approval();
    if (!seen || !approval_button(true)) {
      return "no approval shown";
    }
    const bool approve = pick(2) == 0;
    const int gesture = pick(3);
    const auto before = all_decisions();
    if (gesture != 1) {
      app_.host().advance_page_clock(ui::chat::approvals::kApprovalArmDelay);
    }
    app_.click(*approval_button(approve));
    if (gesture == 2 && approval_button(approve)) {
      if (shown_approval() != seen) {
        ++reached_.double_clicks_on_another;
      }
      app_.click(*approval_button(approve)); // the second click of a double-click
    }
    ++reached_.decisions;
    const auto after = all_decisions();
    for (const auto& id : after) {
      if (after.count(id) > before.count(id) && id != *seen) {
        decision_problems_ += "a click decided " + id + " though " + *seen + " was shown; ";
      }
    }
    const char* names[] = {"click after a look", "click at once", "double-click"};
    return std::string(names[gesture]) + " on " + *seen;
  }

  // Every decision queued or sent so far.
  std::multiset<std::string> all_decisions() const {
    std::multiset<std::string> ids(sent_decisions_.begin(), sent_decisions_.end());
    for (const auto& out : h_.store.peek().outbox) {
      if (const auto* a = std::get_if<ClientMessage::Approve>(&out.message.kind)) {
        ids.insert(a->approval_id);
      }
    }
    return ids;
  }

  // The service answers the history once: what it had stored when it read it, its own texts.
  std::string history() {
    if (history_sent_) {
      return "history already answered";
    }
    if (!snapshot_) {
      // Every stored turn carries the request id of its exchange, the member's too.
      TurnList stored;
      for (std::size_t i = 0; i < prior_.size(); ++i) {
        const std::string id = "req-h" + std::to_string(i);
        stored.emplace_back(stored_turn(TurnRole::User, prior_[i] + "\n", id));
        stored.emplace_back(stored_turn(TurnRole::Assistant, "stored answer", id));
      }
      if (service_has_elsewhere_) {
        stored.emplace_back(stored_turn(TurnRole::User, "h-e question", kElsewhere));
        stored.emplace_back(stored_turn(TurnRole::Tool, "stored tool output", kElsewhere));
        stored.emplace_back(stored_turn(TurnRole::Assistant, "stored answer", kElsewhere));
        stored_elsewhere_ = true;
      }
      // The member's messages from earlier visits, each with its answer.
      for (const auto& message : stored_messages_) {
        stored.emplace_back(stored_turn(TurnRole::User, " " + message + " "));
        stored.emplace_back(stored_turn(TurnRole::Tool, "stored tool output"));
        stored.emplace_back(stored_turn(TurnRole::Assistant, "stored answer"));
      }
      snapshot_ = std::move(stored);
      snapshot_messages_ = stored_messages_;
      return "history read by the service";
    }
    history_sent_ = true;
    const ConversationState& state = h_.store.peek();
    // Dropped when the messages were cleared meanwhile, or a message waited for it too long.
    const bool dropped =
        state.history.superseded || state.history.stage != HistoryState::Stage::Loading;
    if (!accepted_.empty()) {
      ++reached_.late_histories;
    }
    if (state.unwritten_message && state.unwritten_message == waited_past_delivery_) {
      ++reached_.slow_histories;
    }
    if (stored_elsewhere_ && !dropped) {
      ++reached_.elsewhere_merged;
    }
    app_.act([&] { h_.store.dispatch(HistoryArrived{*snapshot_}); });
    history_shown_ = !dropped;
    if (history_shown_) {
      accepted_.insert(accepted_.begin(), snapshot_messages_.begin(), snapshot_messages_.end());
    } else {
      stored_elsewhere_ = false;
    }
    return dropped ? "history arrives late: dropped" : "history arrives";
  }

  static Turn stored_turn(TurnRole role, std::string text,
                          std::optional<std::string> request_id = std::nullopt) {
    Turn turn;
    turn.role = role;
    turn.text = std::move(text);
    turn.request_id = std::move(request_id);
    return turn;
  }

  // The end of a reply the member started in another window, streamed before the history came
  // (which may then hold it under the same request id).
  std::string elsewhere_reply() {
    if (elsewhere_done_ || history_sent_ || answering_) {
      return "no reply elsewhere";
    }
    elsewhere_done_ = true;
    service_has_elsewhere_ = true;
    if (h_.store.peek().unwritten_message) {
      ++reached_.early_ends;
    }
    app_.act([&] {
      h_.store.dispatch(EventReceived{{E::Token{"elsewhere words", std::nullopt}}});
      h_.store.dispatch(EventReceived{{E::Done{1, 1, kElsewhere, "allow", std::nullopt}}});
    });
    return "a reply started elsewhere ends";
  }

  void open_socket() {
    app_.act([&] { h_.store.dispatch(SocketOpened{}); });
    socket_open_ = true;
  }

  // A standing connection ends; without one, an attempt is refused.
  std::string cut() {
    const bool was_open = std::exchange(socket_open_, false);
    app_.act(
        [&] { h_.store.dispatch(was_open ? Action{SocketClosed{}} : Action{AttemptFailed{}}); });
    if (!was_open) {
      return "attempt refused";
    }
    if (!h_.store.peek().unwritten_message) {
      answering_.reset(); // the service gives up on the answer with the connection
    }
    return "cut";
  }

  // The service clears what it stored; the exchange under way is no part of it: the member's
  // message whose reply is pending stays on screen, and the service answers it as before.
  std::string clear() {
    const bool pending = h_.store.peek().sending;
    app_.act([&] { h_.store.dispatch(MessagesCleared{}); });
    if (pending && !accepted_.empty()) {
      ++reached_.cleared_pending;
      accepted_.erase(accepted_.begin(), std::prev(accepted_.end()));
    } else {
      accepted_.clear();
    }
    history_shown_ = false;
    prior_.clear();
    service_has_elsewhere_ = false;
    stored_messages_.clear();
    if (answering_ && !received_.empty()) {
      stored_messages_.push_back(received_.back());
    }
    return pending ? "clear while a reply is pending" : "clear";
  }

  // The member opens another conversation and comes back (the view is built anew, with a socket
  // of its own and the history asked for again). The service finishes what it was answering. A
  // message that had not gone out is not sent: its text is back in the message field.
  std::string leave_and_return() {
    const std::optional<std::string> waiting = queued_;
    const auto next_visit = [&] { h_.visit.update([](int& visit) { ++visit; }); };
    app_.act(next_visit);
    const std::string typed = with_keys_in_flight(next_visit);
    answering_.reset();
    queued_.reset();
    accepted_.clear();
    socket_open_ = false;
    timers_.clear(); // the waits of the view that went
    last_delivery_wait_.reset();
    last_history_wait_.reset();
    snapshot_.reset();
    history_sent_ = false;
    history_shown_ = false;
    stored_elsewhere_ = false;
    if (pick(2) == 0) {
      open_socket();
    }
    check_field(waiting, "", typed, "back in the conversation");
    if (waiting) {
      given_back_on_open_.push_back(*waiting);
      ++reached_.returned_on_open;
      return "leave and return: the waiting message is back in the field" + typed_note(typed);
    }
    return "leave and return" + typed_note(typed);
  }

  // Runs `change`; now and then the page is slow to answer the program meanwhile, and the member
  // types between its batches. Gives the keys that reached the field.
  std::string with_keys_in_flight(const std::function<void()>& change) {
    if (pick(2) == 0) {
      app_.act(change);
      return {};
    }
    app_.host().hold_messages(true);
    app_.act(change);
    return ui::chat::composer::type_between_batches(app_, "kq");
  }
  static std::string typed_note(const std::string& typed) {
    return typed.empty() ? "" : " ('" + typed + "' typed meanwhile)";
  }

  // The field after `given` came back (none: nothing did) into a field that held `before`, the
  // member typing `typed` meanwhile: the texts are all there, the keys after the text or, when they
  // reached the page first, after it and a blank line.
  void check_field(const std::optional<std::string>& given, const std::string& before,
                   const std::string& typed, const char* when) {
    const std::string field = app_.find_by_id("chat-input")->value();
    const bool whole = given ? field == joined_draft(*given, before) + typed ||
                                   field == joined_draft(*given, before + typed)
                             : field == before + typed;
    if (!whole) {
      decision_problems_ += std::string(when) + ", the field holds '" + field + "'; ";
    }
    if (given && !typed.empty()) {
      ++reached_.typed_while_given_back;
    }
  }

  // As the bridge does: a timer for each wait that starts, due after that wait's time.
  void start_timers() {
    const ConversationState& state = h_.store.peek();
    follow_timer(state.delivery_wait, last_delivery_wait_, kDeliverySeconds,
                 [](std::uint64_t wait) { return Action{DeliveryOverdue{wait}}; });
    follow_timer(state.history_wait, last_history_wait_, kHistorySeconds,
                 [](std::uint64_t wait) { return Action{HistoryOverdue{wait}}; });
  }
  template <class MakeAction>
  void follow_timer(std::optional<std::uint64_t> wait, std::optional<std::uint64_t>& last,
                    int seconds, MakeAction make) {
    if (wait && wait != last) {
      timers_.push_back({clock_ + seconds, make(*wait)});
    }
    last = wait;
  }

  // Time passes: the timers that are due fire (those of waits that ended meanwhile too). A
  // message the socket could not take all along is given back; one that waits only for the
  // history, on an open socket, stays until the history wait is over.
  std::string time_passes() {
    const auto waiting = h_.store.peek().unwritten_message;
    if (waiting && socket_open_) {
      waited_past_delivery_ = waiting;
    }
    clock_ += kTickSeconds;
    const auto due = std::stable_partition(timers_.begin(), timers_.end(),
                                           [&](const Timer& timer) { return timer.due > clock_; });
    const bool history_was_loading = h_.store.peek().history.stage == HistoryState::Stage::Loading;
    const std::string before = app_.find_by_id("chat-input")->value();
    const std::string typed = with_keys_in_flight([&] {
      for (auto timer = due; timer != timers_.end(); ++timer) {
        h_.store.dispatch(timer->action);
      }
    });
    timers_.erase(due, timers_.end());
    const ConversationState& state = h_.store.peek();
    if (history_was_loading && state.history.stage == HistoryState::Stage::TimedOut) {
      ++reached_.timed_out_histories;
    }
    if (state.unwritten_message && state.history.stage == HistoryState::Stage::Loading &&
        clock_ - sent_at_ >= kHistorySeconds) {
      decision_problems_ += "a message waited for the history past its time; ";
    }
    const bool given_back = waiting && state.unwritten_message != waiting;
    check_field(given_back ? queued_ : std::nullopt, before, typed, "after time passed");
    if (!waiting) {
      return "time passes" + typed_note(typed);
    }
    if (given_back && socket_open_) {
      decision_problems_ += "a message waiting for the history on an open socket was given back; ";
    }
    if (!given_back && !socket_open_) {
      decision_problems_ += "a message the socket could not take was not given back in time; ";
    }
    if (given_back) {
      queued_.reset();
      ++reached_.given_back;
      return "time passes: the message is given back" + typed_note(typed);
    }
    return "time passes: the message waits for the history";
  }

  static constexpr const char* kElsewhere = "req-e";

  std::mt19937 rng_;
  Reached& reached_;
  Handles h_;
  TestApp app_;
  struct Timer {
    int due = 0; // on the test's clock, in seconds
    Action action;
  };

  std::vector<std::string> prior_;              // stored before the conversation opened
  std::vector<std::string> accepted_;           // the member's messages shown, in order
  std::vector<std::string> received_;           // what the service received, in order
  std::vector<std::string> stored_messages_;    // … and holds now (a clear removes them)
  std::vector<std::string> snapshot_messages_;  // … of which the history read holds these
  std::optional<std::string> queued_;           // the member's message that has not gone out yet
  std::vector<std::string> given_back_on_open_; // texts that came back when the member returned
  std::optional<int> answering_;                // the exchange the service answers
  std::vector<std::string> sent_decisions_;
  std::string decision_problems_;
  std::optional<TurnList> snapshot_;
  bool history_sent_ = false;
  bool history_shown_ = false;
  bool socket_open_ = false;
  int clock_ = 0;             // seconds
  int sent_at_ = 0;           // when the member's last message was sent
  std::vector<Timer> timers_; // timers of waits that have not fired yet
  std::optional<std::uint64_t> last_delivery_wait_;
  std::optional<std::uint64_t> last_history_wait_;
  std::optional<std::uint64_t> waited_past_delivery_; // a message that waited for the history
  bool elsewhere_done_ = false;                       // the reply started elsewhere has ended live
  bool service_has_elsewhere_ = false;                // … and the service holds it
  bool stored_elsewhere_ = false;                     // … and the history shown holds it
  int next_message_ = 0;
  int next_approval_ = 0;
};

TEST(ConversationProperty, RandomSequencesKeepEveryTurnAndDecision) {
  unsigned first = 1;
#ifdef NDEBUG
  unsigned count = 3000;
#else
  unsigned count = 500; // unoptimised sanitizer builds: the same walk, shorter
#endif
  if (const char* fixed = std::getenv("CONVERSATION_SEED")) {
    first = static_cast<unsigned>(std::strtoul(fixed, nullptr, 10));
    count = 1;
  }
  constexpr int kSteps = 60;
  Reached reached;
  for (unsigned seed = first; seed < first + count; ++seed) {
    Sequence sequence(seed, reached);
    std::vector<std::string> steps;
    for (int i = 0; i < kSteps; ++i) {
      steps.push_back(sequence.step());
      const std::string problems = sequence.check();
      if (!problems.empty()) {
        std::string trail;
        for (const auto& s : steps) {
          trail += "\n  " + s;
        }
        FAIL() << "seed " << seed << " (CONVERSATION_SEED=" << seed << "), step " << i + 1 << ": "
               << problems << trail;
      }
    }
  }
  RecordProperty("late_histories", reached.late_histories);
  RecordProperty("slow_histories", reached.slow_histories);
  RecordProperty("double_clicks_on_another", reached.double_clicks_on_another);
  RecordProperty("decisions", reached.decisions);
  RecordProperty("early_ends", reached.early_ends);
  RecordProperty("given_back", reached.given_back);
  RecordProperty("elsewhere_merged", reached.elsewhere_merged);
  RecordProperty("timed_out_histories", reached.timed_out_histories);
  RecordProperty("cleared_pending", reached.cleared_pending);
  RecordProperty("returned_on_open", reached.returned_on_open);
  RecordProperty("typed_while_given_back", reached.typed_while_given_back);
  if (count >= 500) {
    EXPECT_GT(reached.late_histories, count / 30);
    EXPECT_GT(reached.slow_histories, count / 60);
    EXPECT_GT(reached.double_clicks_on_another, count / 200);
    EXPECT_GT(reached.decisions, count / 6);
    EXPECT_GT(reached.early_ends, count / 60);
    EXPECT_GT(reached.given_back, count / 60);
    EXPECT_GT(reached.elsewhere_merged, count / 60);
    EXPECT_GT(reached.timed_out_histories, count / 60);
    EXPECT_GT(reached.cleared_pending, count / 60);
    EXPECT_GT(reached.returned_on_open, count / 60);
    EXPECT_GT(reached.typed_while_given_back, count / 60);
  }
}

} // namespace
