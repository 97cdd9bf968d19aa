#include "dom/live.hpp"
#include "framework/detail/core.hpp"
#include "framework/runtime.hpp"
#include "framework/task/eval.hpp"
#include "page_message.hpp"

#include <algorithm>
#include <base/log.hpp>
#include <string>

namespace framework::detail {

namespace {
std::string pace_message(std::chrono::milliseconds pace) {
  return "{\"t\":\"pace\",\"ms\":" + std::to_string(pace.count()) + "}";
}

// A component that renders more often than this in one flush keeps writing what it reads: it is
// stopped for the rest of the flush (and named in the log) rather than spinning the UI.
constexpr int kMaxRendersPerScope = 100;
// A backstop over all instances together.
constexpr int kMaxRendersPerFlush = 1'000'000;
} // namespace

RuntimeCore::RuntimeCore(Host& host, UiExecutor executor)
    : host_(host), executor_(std::move(executor)), alive_(std::make_shared<bool>(true)),
      renderer_(std::make_unique<RendererState>()) {
  renderer_->root_scope = std::make_unique<Scope>(*this, nullptr, nullptr, next_seq());
  host_.set_receiver([this](std::string_view message) { receive(message); });
  host_.set_reload_handler([this] { page_reloaded(); });
}

RuntimeCore::~RuntimeCore() {
  host_.set_receiver({});
  host_.set_reload_handler({});
  unmount_all();
  alive_.reset();
}

void RuntimeCore::mount_root(Node root) {
  auto pending = std::make_shared<Node>(std::move(root));
  // The first render runs in the first flush, like every other.
  renderer_->root_scope->dirty = true;
  flush_scheduled_ = true;
  executor_.execute([alive = std::weak_ptr<bool>(alive_), this, pending] {
    if (alive.expired())
      return;
    detail::mount_root(*this, *pending);
    flush();
  });
}

void RuntimeCore::unmount_all() {
  for (auto& [id, channel] : channels_)
    channel->runtime = nullptr;
  channels_.clear();
  drop_tree(*this);
  renderer_->root_scope.reset();
  outgoing_.clear();
}

void RuntimeCore::schedule_flush() {
  if (flush_scheduled_ || flush_held_)
    return;
  if (awaiting_page()) {
    flush_held_ = true; // released by the page's acknowledgement
    return;
  }
  flush_scheduled_ = true;
  executor_.execute([alive = std::weak_ptr<bool>(alive_), this] {
    if (!alive.expired())
      flush();
  });
}

void RuntimeCore::mark_dirty(Scope& scope) {
  if (!scope.dirty) {
    scope.dirty = true;
    dirty_.insert({scope.depth, scope.id});
  }
  schedule_flush();
}

void RuntimeCore::queue_effect(EffectNode& effect) {
  if (!effect.queued) {
    effect.queued = true;
    effects_[effect.seq] = &effect;
  }
  schedule_flush();
}

void queue_effect(RuntimeCore& runtime, EffectNode& effect) {
  runtime.queue_effect(effect);
}

void queue_memo(RuntimeCore& runtime, std::weak_ptr<MemoBase> memo) {
  runtime.queue_memo(std::move(memo));
}

void RuntimeCore::forget_effect(EffectNode& effect) {
  effects_.erase(effect.seq);
}

void RuntimeCore::queue_memo(std::weak_ptr<MemoBase> memo) {
  memos_.push_back(std::move(memo));
  schedule_flush();
}

// The flush, the one place that orders the work of the UI:
//  0. while the page has not applied the previous batch, nothing runs: the flush is held, and
//     the page's acknowledgement starts it with everything written meanwhile;
//  1. memos whose sources changed recompute, so that renders read settled values;
//  2. dirty instances render again from the root downward: a parent before its children, and a
//     child that its parent's pass rendered is not rendered again; each render is diffed into the
//     one edit batch of this flush. Suspense boundaries then show or hide what waits below them;
//  3. the batch goes to the page as one message, followed by the scripts and channel messages
//     asked for since this flush was scheduled;
//  4. the effects queued by these renders and by writes run, in creation order. What they write
//     schedules the next flush: nothing of it runs inside this one.
void RuntimeCore::flush() {
  flush_scheduled_ = false;
  if (awaiting_page()) {
    flush_held_ = true;
    return;
  }
  flushing_ = true;

  settle_memos();
  render_dirty_scopes();
  renderer_->root_scope->dirty = false;

  send_batch();
  auto waiting = std::move(outgoing_);
  outgoing_.clear();
  flushing_ = false;
  for (auto& [is_script, text] : waiting)
    send_now(is_script, std::move(text));

  run_effects();
}

void RuntimeCore::settle_memos() {
  while (!memos_.empty()) {
    auto batch = std::move(memos_);
    memos_.clear();
    for (auto& weak : batch) {
      auto memo = weak.lock();
      if (!memo)
        continue;
      try {
        memo->refresh();
      } catch (...) {
        report_failure("memo", memo->scope().component_name(), std::current_exception());
      }
    }
  }
}

void RuntimeCore::render_dirty_scopes() {
  std::unordered_map<std::uint64_t, int> renders_of;
  int renders = 0;
  while (!dirty_.empty() || !renderer_->boundaries.empty()) {
    while (!dirty_.empty()) {
      auto [depth, id] = *dirty_.begin();
      dirty_.erase(dirty_.begin());
      Scope* scope = find_scope(id);
      if (scope == nullptr || !scope->dirty || scope->live == nullptr)
        continue;
      const int renders_of_scope = ++renders_of[id];
      if (renders_of_scope > kMaxRendersPerScope) {
        if (renders_of_scope == kMaxRendersPerScope + 1) {
          base::log::error("framework",
                           "component renders again and again: it writes a signal it reads while "
                           "rendering; stopped for now",
                           {{"component", scope->component_name()}});
        }
        scope->dirty = false;
        continue;
      }
      if (++renders > kMaxRendersPerFlush) {
        base::log::error("framework", "renders keep writing what they read; flush stopped",
                         {{"component", scope->component_name()}});
        for (auto [d, rest] : dirty_) {
          if (Scope* other = find_scope(rest))
            other->dirty = false;
        }
        dirty_.clear();
        break;
      }
      render_scope(*this, *scope);
      settle_memos();
    }
    update_boundaries(*this);
    settle_memos();
  }
}

void RuntimeCore::send_batch() {
  if (renderer_->edits.empty() && !answer_owed_)
    return;
  const std::uint64_t answered = answer_owed_ ? renderer_->input_seq : 0;
  answer_owed_ = false;
  host_.send_to_page(renderer_->edits.take(++batches_sent_, answered));
}

void RuntimeCore::run_effects() {
  auto batch = std::move(effects_);
  effects_.clear();
  for (auto& [seq, effect] : batch) {
    // Effects cannot unmount anything (that takes a render), so every one here still exists.
    if (effect->queued)
      effect->run();
  }
}

void RuntimeCore::send_script(std::string script) {
  send_after_pending_render(true, std::move(script));
}

void RuntimeCore::send_message(std::string message) {
  send_after_pending_render(false, std::move(message));
}

void RuntimeCore::send_after_pending_render(bool is_script, std::string text) {
  if (flush_scheduled_ || flushing_ || flush_held_) {
    outgoing_.emplace_back(is_script, std::move(text));
  } else {
    send_now(is_script, std::move(text));
  }
}

void RuntimeCore::send_now(bool is_script, std::string text) {
  if (is_script) {
    host_.evaluate_script(std::move(text));
  } else {
    host_.send_to_page(std::move(text));
  }
}

void RuntimeCore::set_acknowledgement_pace(std::chrono::milliseconds pace) {
  pace = std::max(pace, std::chrono::milliseconds(0));
  if (pace == acknowledgement_pace_)
    return;
  acknowledgement_pace_ = pace;
  send_message(pace_message(pace));
}

void RuntimeCore::receive(std::string_view text) {
  auto message = read_page_message(text);
  if (!message) {
    base::log::warn("framework", "malformed message from the page dropped",
                    {{"reason", message.error()}, {"size", text.size()}});
    return;
  }
  std::visit(
      [this](auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, PageEvent>) {
          handle_event(m);
        } else if constexpr (std::is_same_v<M, BatchApplied>) {
          if (m.number <= batches_acked_ || m.number > batches_sent_)
            return; // a batch of a page that is gone, or none of ours
          batches_acked_ = m.number;
          if (m.number == reload_batch_)
            base::log::info("framework", "the page shows the whole tree again");
          if (!awaiting_page() && flush_held_) {
            flush_held_ = false;
            schedule_flush();
          }
        } else {
          auto found = channels_.find(m.channel);
          if (found == channels_.end())
            return; // its task is gone
          if constexpr (std::is_same_v<M, ChannelMessage>) {
            found->second->incoming.send(std::move(m.message));
          } else {
            found->second->incoming.send(base::Err(std::move(m.error)));
          }
        }
      },
      *message);
}

void RuntimeCore::handle_event(const PageEvent& event) {
  auto& elements = renderer_->elements;
  if (event.input_seq && *event.input_seq > renderer_->input_seq)
    renderer_->input_seq = *event.input_seq;
  const bool typing = event.name == EventName::Input || event.name == EventName::Change;
  if (event.input_seq && !typing) {
    // A numbered key holds its field in the page until a batch sent after this answers it.
    answer_owed_ = true;
    schedule_flush();
  }
  if (event.target && typing) {
    // What the member typed is in the page already: a render with the same value sends nothing.
    if (auto target = elements.find(*event.target); target != elements.end()) {
      LiveNode& typed = *target->second;
      typed.page_value = event.data.value;
      // A controlled field whose state does not take the typing as it is (a handler that trims,
      // or writes the value it already holds, which notifies no one) renders again, so that the
      // state's value goes back to the page.
      if (typed.element && typed.element->value && typed.element->value != typed.page_value &&
          typed.owner != nullptr)
        mark_dirty(*typed.owner);
    }
  }
  auto found = elements.find(event.id);
  if (found == elements.end())
    return; // the element is gone
  LiveNode& live = *found->second;
  for (const Listener& listener : live.element->listeners) {
    if (listener.name != event.name)
      continue;
    EventHandler handler = listener.handler; // the handler may outlive this render's data
    Scope* owner = live.owner;
    CurrentGuard guard({this, owner, nullptr});
    try {
      handler(event.data);
    } catch (...) {
      report_failure(std::string(event_dom_name(event.name)) + " handler",
                     owner != nullptr ? owner->component_name() : "the root",
                     std::current_exception());
    }
    return;
  }
}

void RuntimeCore::page_reloaded() {
  base::log::warn("framework", "the page was loaded again; sending the whole tree");
  // Nothing sent to the old page counts any more, and the new page numbers its input afresh.
  batches_acked_ = batches_sent_;
  renderer_->input_seq = 0;
  answer_owed_ = false;
  for (auto& [id, channel] : channels_) {
    channel->incoming.send(base::Err(std::string("the page was loaded again")));
    channel->runtime = nullptr;
  }
  channels_.clear();
  renderer_->edits.clear();
  write_whole_page(*this);
  send_batch();
  reload_batch_ = batches_sent_;
  // The new page starts with no pace.
  if (acknowledgement_pace_ > std::chrono::milliseconds(0))
    send_now(false, pace_message(acknowledgement_pace_));
}

std::uint64_t RuntimeCore::open_channel(std::shared_ptr<EvalChannelState> state) {
  std::uint64_t id = ++next_channel_;
  state->id = id;
  state->runtime = this;
  channels_[id] = std::move(state);
  return id;
}

void RuntimeCore::close_channel(std::uint64_t id) {
  if (channels_.erase(id) == 0)
    return;
  send_message("{\"t\":\"chClose\",\"c\":" + std::to_string(id) + "}");
}

Scope& RuntimeCore::root_scope() {
  return *renderer_->root_scope;
}

Scope* RuntimeCore::find_scope(std::uint64_t id) const {
  auto found = scopes_.find(id);
  return found == scopes_.end() ? nullptr : found->second;
}

void RuntimeCore::register_scope(Scope& scope) {
  scopes_[scope.id] = &scope;
}

void RuntimeCore::unregister_scope(Scope& scope) {
  scopes_.erase(scope.id);
  dirty_.erase({scope.depth, scope.id});
  renderer_->boundaries.erase({scope.depth, scope.id});
}

} // namespace framework::detail

namespace framework {

Runtime::Runtime(Host& host, UiExecutor executor, Node root)
    : core_(std::make_unique<detail::RuntimeCore>(host, std::move(executor))) {
  core_->mount_root(std::move(root));
}

Runtime::~Runtime() = default;

const UiExecutor& Runtime::executor() const {
  return core_->executor();
}

} // namespace framework
