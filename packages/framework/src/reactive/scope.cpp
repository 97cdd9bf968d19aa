/*
 * Keeps the state of one component instance and the helpers that find it from the calling thread.
 * A Scope registers itself with its runtime when built, and it unregisters only after teardown has
 * cancelled its tasks and released its observers, hooks, nodes and contexts. Context lookup walks
 * up the parents and caches each hit per scope. Effects rerun through the runtime's queue. The
 * diagnostic helpers abort or log when hooks, stale signals or calls outside a component break the
 * rules.
 */
#include "dom/live.hpp"
#include "framework/detail/core.hpp"

#include <base/log.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>

namespace framework::detail {

// Never returns, so callers such as current_scope can go on to dereference without a second null
// check.
void fatal(std::string_view message) {
  base::log::error("framework", "fatal error in the component tree", {{"error", message}});
  std::fprintf(stderr, "trelm framework: %.*s\n", static_cast<int>(message.size()), message.data());
  std::abort();
}

// Rethrowing is the only way to reach the message. Exceptions not derived from std::exception are
// logged as "unknown exception", and nothing is rethrown to the caller.
void report_failure(std::string_view what, std::string_view component, std::exception_ptr error) {
  std::string text = "unknown exception";
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
  }
  base::log::error("framework", std::string(what) + " failed",
                   {{"component", component}, {"error", text}});
}

std::string demangle(const char* name) {
  int status = 0;
  // __cxa_demangle allocates with malloc and sets status to 0 only on success; otherwise the raw
  // name is kept. Freeing a null result is harmless.
  char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string result = status == 0 && readable ? readable : name;
  std::free(readable);
  return result;
}

Scope& current_scope(const char* what) {
  Scope* scope = current().scope;
  if (scope == nullptr) {
    fatal(std::string(what) +
          " needs a component instance: call it while rendering, or in an effect, an event "
          "handler or a task of a component");
  }
  return *scope;
}

RuntimeCore& current_runtime(const char* what) {
  RuntimeCore* runtime = current().runtime;
  if (runtime == nullptr) {
    fatal(std::string(what) + " needs a running UI: call it from a component, an effect, an "
                              "event handler or a task");
  }
  return *runtime;
}

void adopt_node(std::shared_ptr<DisposableNode> node, const char* what) {
  current_scope(what).adopt(std::move(node));
}

// A root scope has depth 0 and a child of a depth-2 scope gets 3. The token carries the alive flag
// and an execution context with this runtime and scope but no observer.
Scope::Scope(RuntimeCore& rt, Scope* parent_scope, LiveNode* live_node, std::uint64_t scope_id)
    : runtime(rt), parent(parent_scope), depth(parent_scope ? parent_scope->depth + 1 : 0),
      id(scope_id), live(live_node),
      token_(std::make_shared<ExecToken>(ExecToken{true, {&rt, this, nullptr}})) {
  runtime.register_scope(*this);
}

Scope::~Scope() {
  teardown();
  runtime.unregister_scope(*this);
}

void Scope::teardown() {
  // The destructor calls teardown again, possibly after an explicit call, so the flag makes
  // repeats do nothing.
  if (torn_down_)
    return;
  torn_down_ = true;
  // Tasks first: nothing of them may run again, whatever else goes.
  token_->alive = false;
  for (auto& weak : tasks_) {
    if (auto cancel = weak.lock())
      cancel->emit(boost::asio::cancellation_type::terminal);
  }
  tasks_.clear();
  owned_observers_.clear();
  // Popping one at a time destroys hooks newest first, whereas clear gives no such order
  // guarantee.
  while (!hooks_.empty())
    hooks_.pop_back(); // in reverse order of creation
  for (auto& node : owned_nodes_)
    node->dispose();
  owned_nodes_.clear();
  contexts_.clear();
  found_contexts_.clear();
}

// Only weak handles are kept, so finished tasks expire on their own. They are swept on each add.
void Scope::add_task(const std::shared_ptr<boost::asio::cancellation_signal>& cancel) {
  // Forget tasks that ended, so that a long-lived instance does not collect them.
  std::erase_if(tasks_, [](const auto& weak) { return weak.expired(); });
  tasks_.emplace_back(cancel);
}

// The cached entry must go, or find_context would keep returning the ancestor's value, since it
// checks the cache before this scope's own contexts. A second provide of the same type replaces
// the value rather than adding a duplicate.
void Scope::provide(const void* type, std::shared_ptr<void> value) {
  // What this instance found of the type above it is now hidden by its own.
  std::erase_if(found_contexts_, [type](const auto& found) { return found.first == type; });
  for (auto& [t, v] : contexts_) {
    if (t == type) {
      v = std::move(value);
      return;
    }
  }
  contexts_.emplace_back(type, std::move(value));
}

std::shared_ptr<void> Scope::find_context(const void* type) const {
  for (const auto& [t, v] : found_contexts_) {
    if (t == type)
      return v;
  }
  // The walk starts at this scope, so its own provision wins over any ancestor's.
  for (const Scope* scope = this; scope != nullptr; scope = scope->parent) {
    for (const auto& [t, v] : scope->contexts_) {
      if (t == type) {
        found_contexts_.emplace_back(type, v);
        return v;
      }
    }
  }
  return nullptr; // not remembered: a provider that has not rendered that far yet may come
}

std::string_view Scope::component_name() const {
  if (live != nullptr && live->component)
    return live->component->name();
  return "the root";
}

namespace {
std::string site_text(const HookSite& site) {
  return std::string(site.file) + ":" + std::to_string(site.line);
}
} // namespace

// File names are compared by text, not by pointer, because equal literals need not share an
// address.
bool Scope::same_site(const HookSite& a, const HookSite& b) {
  return a.line == b.line && std::string_view(a.file) == std::string_view(b.file);
}

// The cursor has already moved past the slot, so a cursor of 3 reports position 2.
void Scope::hook_order_changed(const HookSlot& slot, const HookSite& now) const {
  fatal("hooks were called in a different order than on the first render of " +
        std::string(component_name()) + ": the hook at position " +
        std::to_string(hook_cursor_ - 1) + " was created at " + site_text(slot.site) +
        " and is now called from " + site_text(now));
}

void Scope::RenderObserver::source_changed() {
  scope_.runtime.mark_dirty(scope_);
}

EffectNode::EffectNode(RuntimeCore& rt, Scope& s) : runtime(rt), scope(s), seq(rt.next_seq()) {}

EffectNode::~EffectNode() {
  runtime.forget_effect(*this);
}

void EffectNode::source_changed() {
  runtime.queue_effect(*this);
}

void EffectNode::run() {
  // Clearing queued first lets a change made during body queue the effect again. begin_run drops
  // the old subscriptions so that body tracks afresh, and a throwing body is reported rather than
  // propagated.
  queued = false;
  begin_run();
  CurrentGuard guard({&runtime, &scope, this});
  try {
    body();
  } catch (...) {
    report_failure("effect", scope.component_name(), std::current_exception());
  }
}

// A memo's own reaction to a change is empty here.
void MemoBase::source_changed() {}

// Cuts both directions: readers of the memo and the sources it read.
void MemoBase::dispose() {
  disposed = true;
  unlink_subscribers();
  begin_run();
}

// Reports at most once per flag, and only when an observer is reading. Debug builds abort and
// release builds log.
void note_stale_read(bool& reported) {
  const Current& now = current();
  if (now.observer == nullptr || reported)
    return;
  reported = true;
  const std::string_view reader = now.scope ? now.scope->component_name() : "an observer";
  const std::string message = "a signal whose component is gone was read by " +
                              std::string(reader) +
                              ": it holds a stale handle (pass the live one down, or read it "
                              "through the component that owns it)";
#ifndef NDEBUG
  fatal(message);
#else
  base::log::error("framework", "stale signal read", {{"error", message}});
#endif
}

void note_pending_read() {
  Current& now = current();
  // Only a read made by the scope's render pass marks it suspended; reads in effects leave the
  // flag alone.
  if (now.scope != nullptr && now.observer == &now.scope->render_observer) {
    now.scope->suspended_now = true;
  }
}

} // namespace framework::detail
