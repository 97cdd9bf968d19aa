/*
 * Folds streamed chat events into a conversation's list of shared turns and keeps track of
 * approvals. `reduce_chat_event` finds the open assistant turn, or opens one, applies the event to
 * a copy through `Reducer`, and puts the copy back in its place. `end_answer_on_lost_connection`
 * ends a reply with the connection-lost error. Approvals are named by an ordinal: their position
 * among all approval items of all turns, counted in order. `find_pending_approval` computes the
 * ordinal of the newest pending approval, and `mark_approval_decided` walks the same count to
 * settle that approval.
 */
#include "ui/chat/conversation/folding.hpp"

#include <algorithm>
#include <utility>

namespace ui::chat::conversation {
namespace {

using realtime::ChatEvent;
using transcript::ApprovalStatus;
using transcript::GrowingText;
using transcript::Turn;
using transcript::TurnItem;
using transcript::TurnList;
using transcript::TurnRole;

// A `Done` sets `request_id` and an `Error` sets `error`; after either one, the next event opens a
// fresh assistant turn.
bool is_open_assistant_turn(const Turn& turn) {
  return turn.role == TurnRole::Assistant && turn.streaming && !turn.request_id && !turn.error;
}

// The newest item of `turn` of kind `T` for which `matches` holds, or null.
template <class T, class Predicate> T* newest_item(Turn& turn, Predicate matches) {
  // The search runs from the back, so a repeated sub-agent number or tool name resolves to its
  // most recent item.
  for (auto it = turn.items.rbegin(); it != turn.items.rend(); ++it) {
    if (auto* item = std::get_if<T>(&it->value); item && matches(*item)) {
      return item;
    }
  }
  return nullptr;
}

TurnItem::SubAgent* sub_agent(Turn& turn, std::uint32_t sub) {
  return newest_item<TurnItem::SubAgent>(turn,
                                         [&](const TurnItem::SubAgent& a) { return a.sub == sub; });
}

// Changes the receiving turn for one event.
struct Reducer {
  Turn& turn;

  void operator()(const ChatEvent::Token& e) const {
    // A token without `sub` extends the answer. A token with `sub` extends that sub-agent's
    // output, first creating a "started" sub-agent item if none exists.
    if (!e.sub) {
      turn.text += e.text;
    } else if (auto* agent = sub_agent(turn, *e.sub)) {
      agent->output += e.text;
    } else {
      turn.items.push_back({TurnItem::SubAgent{"started", "", GrowingText(e.text), *e.sub}});
    }
  }
  void operator()(const ChatEvent::ToolCallStarted& e) const {
    turn.items.push_back({TurnItem::Tool{e.tool, e.args_preview, std::nullopt, e.sub}});
  }
  void operator()(const ChatEvent::ApprovalRequired& e) const {
    turn.items.push_back(
        {TurnItem::Approval{e.approval_id, e.tool, e.summary, ApprovalStatus::Pending}});
  }
  void operator()(const ChatEvent::ToolResult& e) const {
    transcript::ToolResult result{e.output_preview, e.ok};
    // A result fills the newest call that has the same tool and sub-agent and no result yet. With
    // two unfinished "search" calls, the first result goes to the later call.
    auto* running = newest_item<TurnItem::Tool>(turn, [&](const TurnItem::Tool& t) {
      return t.tool == e.tool && !t.result && t.sub == e.sub;
    });
    if (running) {
      running->result = std::move(result);
    } else {
      // With no matching unfinished call, the result stands as its own tool item with an empty
      // argument preview.
      turn.items.push_back({TurnItem::Tool{e.tool, "", std::move(result), e.sub}});
    }
  }
  void operator()(const ChatEvent::SubAgent& e) const {
    if (auto* agent = sub_agent(turn, e.sub)) {
      agent->status = e.status;
      // An empty task keeps the task already recorded.
      if (!e.task.empty()) {
        agent->task = e.task;
      }
    } else {
      turn.items.push_back({TurnItem::SubAgent{e.status, e.task, GrowingText(), e.sub}});
    }
  }
  void operator()(const ChatEvent::Done& e) const {
    turn.streaming = false;
    turn.request_id = e.request_id;
    turn.decision = e.decision;
    turn.use_case = e.use_case;
  }
  void operator()(const ChatEvent::Error& e) const {
    turn.streaming = false;
    turn.error = e.message;
  }
  // Handled before a turn is chosen.
  void operator()(const ChatEvent::RunnerStatus&) const {}
  void operator()(const ChatEvent::TitleUpdated&) const {}
};

// Runner-status and title events are dropped before a turn is chosen, so they never open an empty
// assistant turn.
bool changes_turns(const ChatEvent& event) {
  return !std::holds_alternative<ChatEvent::RunnerStatus>(event.kind) &&
         !std::holds_alternative<ChatEvent::TitleUpdated>(event.kind);
}

bool is_approval(const TurnItem& item) {
  return std::holds_alternative<TurnItem::Approval>(item.value);
}

std::size_t approval_count(const Turn& turn) {
  return static_cast<std::size_t>(std::count_if(turn.items.begin(), turn.items.end(), is_approval));
}

} // namespace

std::size_t current_assistant_turn(TurnList& turns) {
  if (!turns.empty() && is_open_assistant_turn(*turns.back())) {
    return turns.size() - 1;
  }
  // The last turn is a user turn or a finished answer, so a streaming assistant turn is appended
  // to receive the event.
  Turn opened;
  opened.streaming = true;
  opened.role = TurnRole::Assistant;
  turns.emplace_back(std::move(opened));
  return turns.size() - 1;
}

void reduce_chat_event(TurnList& turns, const ChatEvent& event) {
  if (!changes_turns(event)) {
    return;
  }
  std::size_t index = current_assistant_turn(turns);
  // The turn is immutable once shared: change a copy and put it in the turn's place. The copy
  // shares the answer's text, to which a token appends in place.
  Turn changed = *turns[index];
  std::visit(Reducer{changed}, event.kind);
  turns[index] = framework::Shared<Turn>(std::move(changed));
}

bool end_answer_on_lost_connection(TurnList& turns, bool reply_pending) {
  if (turns.empty()) {
    return false;
  }
  const Turn& last = *turns.back();
  if (is_open_assistant_turn(last)) {
    Turn closed = last;
    // The open answer is ended with `kConnectionLost`, and `true` tells the caller the list
    // changed.
    closed.streaming = false;
    closed.error = std::string(kConnectionLost);
    turns.back() = framework::Shared<Turn>(std::move(closed));
    return true;
  }
  // When the member's turn is last and a reply was awaited, an assistant turn holding only the
  // error is appended. It is not streaming, so a later event opens another turn.
  if (reply_pending && last.role == TurnRole::User) {
    Turn lost;
    lost.role = TurnRole::Assistant;
    lost.error = std::string(kConnectionLost);
    turns.emplace_back(std::move(lost));
    return true;
  }
  return false;
}

std::optional<PendingApproval> find_pending_approval(const TurnList& turns) {
  for (auto turn = turns.rbegin(); turn != turns.rend(); ++turn) {
    const auto& items = (*turn)->items;
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
      const auto* approval = std::get_if<TurnItem::Approval>(&item->value);
      // Turns and items are scanned from the back, so the newest pending approval wins.
      if (approval && approval->status == ApprovalStatus::Pending) {
        // Its ordinal: the approvals before it in its turn and in every earlier turn.
        auto ordinal =
            static_cast<std::size_t>(std::count_if(items.begin(), item.base() - 1, is_approval));
        for (auto earlier = turns.begin(); earlier != turn.base() - 1; ++earlier) {
          ordinal += approval_count(**earlier);
        }
        return PendingApproval{approval->approval_id, approval->tool, approval->summary,
                               ApprovalStatus::Pending, ordinal};
      }
    }
  }
  return std::nullopt;
}

bool mark_approval_decided(TurnList& turns, std::size_t ordinal, std::string_view approval_id,
                           bool approve) {
  for (auto& turn : turns) {
    const std::size_t here = approval_count(*turn);
    // Whole turns are skipped by subtracting their approvals. Ordinal 2 against a first turn
    // holding 2 becomes 0 in the second turn.
    if (ordinal >= here) {
      ordinal -= here;
      continue;
    }
    Turn changed = *turn;
    for (auto& item : changed.items) {
      auto* approval = std::get_if<TurnItem::Approval>(&item.value);
      // `ordinal--` counts down over approval items only, so the item reached at zero is the
      // target.
      if (approval == nullptr || ordinal-- != 0) {
        continue;
      }
      // A different id or an approval already decided refuses the change, so a click from an
      // outdated card alters nothing.
      if (approval->approval_id != approval_id || approval->status != ApprovalStatus::Pending) {
        return false;
      }
      approval->status = approve ? ApprovalStatus::Approved : ApprovalStatus::Denied;
      // The turn is swapped for the changed copy only when the decision is recorded.
      turn = framework::Shared<Turn>(std::move(changed));
      return true;
    }
  }
  // An ordinal beyond the last approval matches nothing.
  return false;
}

} // namespace ui::chat::conversation
