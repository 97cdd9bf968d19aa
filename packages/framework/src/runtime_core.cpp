#include "dom/live.hpp"
#include "framework/detail/core.hpp"
#include "framework/runtime.hpp"
#include "framework/task/eval.hpp"

#include <base/log.hpp>
#include <nlohmann/json.hpp>

namespace framework::detail {

namespace {
constexpr int kMaxRendersPerFlush = 1'000'000;

EventData event_data_from(const nlohmann::json& data) {
  EventData event;
  if (!data.is_object())
    return event;
  if (auto v = data.find("value"); v != data.end() && v->is_string())
    event.value = *v;
  if (auto v = data.find("key"); v != data.end() && v->is_string())
    event.key = *v;
  if (auto v = data.find("shiftKey"); v != data.end() && v->is_boolean())
    event.shift_key = *v;
  if (auto v = data.find("isComposing"); v != data.end() && v->is_boolean()) {
    event.is_composing = *v;
  }
  return event;
}
} // namespace

RuntimeCore::RuntimeCore(Host& host, UiExecutor executor)
    : host_(host), executor_(std::move(executor)), alive_(std::make_shared<bool>(true)),
      renderer_(std::make_unique<RendererState>()) {
  renderer_->root_scope = std::make_unique<Scope>(*this, nullptr, nullptr, next_seq());
  host_.set_receiver([this](std::string_view message) { receive(message); });
}

RuntimeCore::~RuntimeCore() {
  host_.set_receiver({});
  unmount_all();
  alive_.reset();
}

void RuntimeCore::mount_root(Node root) {
  auto pending = std::make_shared<Node>(std::move(root));
  // The first render runs in the first flush, like every other.
  renderer_->root_scope->dirty = true;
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
  if (flush_scheduled_)
    return;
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

void RuntimeCore::forget_effect(EffectNode& effect) {
  effects_.erase(effect.seq);
}

void RuntimeCore::queue_memo(std::weak_ptr<MemoBase> memo) {
  memos_.push_back(std::move(memo));
  schedule_flush();
}

// The flush, the one place that orders the work of the UI:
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
  flushing_ = true;

  auto settle_memos = [this] {
    while (!memos_.empty()) {
      auto batch = std::move(memos_);
      memos_.clear();
      for (auto& weak : batch) {
        if (auto memo = weak.lock())
          memo->refresh();
      }
    }
  };

  settle_memos();
  int renders = 0;
  while (!dirty_.empty() || !renderer_->boundaries.empty()) {
    while (!dirty_.empty()) {
      auto [depth, id] = *dirty_.begin();
      dirty_.erase(dirty_.begin());
      Scope* scope = find_scope(id);
      if (scope == nullptr || !scope->dirty || scope->live == nullptr)
        continue;
      if (++renders > kMaxRendersPerFlush) {
        base::log::error("framework", "renders keep writing what they read; flush stopped",
                         {{"component", scope->component_name()}});
        dirty_.clear();
        break;
      }
      render_scope(*this, *scope);
      settle_memos();
    }
    update_boundaries(*this);
    settle_memos();
  }
  renderer_->root_scope->dirty = false;

  if (!renderer_->edits.empty())
    host_.send_to_page(renderer_->edits.take());
  auto waiting = std::move(outgoing_);
  outgoing_.clear();
  flushing_ = false;
  for (auto& [is_script, text] : waiting)
    send_now(is_script, std::move(text));

  run_effects();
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
  if (flush_scheduled_ || flushing_) {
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

void RuntimeCore::receive(std::string_view text) {
  nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object()) {
    base::log::warn("framework", "unreadable message from the page");
    return;
  }
  const std::string type = message.value("t", "");
  if (type == "event") {
    auto id = message.value("id", std::uint32_t{0});
    auto name = event_from_dom_name(message.value("name", ""));
    auto found = renderer_->elements.find(id);
    if (!name || found == renderer_->elements.end())
      return; // the element is gone
    LiveNode& live = *found->second;
    for (const Listener& listener : live.element->listeners) {
      if (listener.name != *name)
        continue;
      EventHandler handler = listener.handler; // the handler may outlive this render's data
      CurrentGuard guard({this, live.owner, nullptr});
      handler(event_data_from(message.value("data", nlohmann::json::object())));
      return;
    }
  } else if (type == "ch" || type == "chErr") {
    auto found = channels_.find(message.value("c", std::uint64_t{0}));
    if (found == channels_.end())
      return; // its task is gone
    if (type == "ch") {
      found->second->incoming.send(message.value("m", nlohmann::json()));
    } else {
      found->second->incoming.send(base::Err(message.value("error", std::string("script error"))));
    }
  }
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
