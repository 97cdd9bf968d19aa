#pragma once
// The parts of the runtime that the templates every component uses (hooks, memos, effects,
// contexts) need: component instances (scopes), effect and memo nodes. Light on purpose: no
// Boost.Asio and no JSON here, since every component includes it. Not for component code.
// UI thread only.

#include "framework/reactive/graph.hpp"
#include "framework/reactive/signal.hpp"

#include <cstdint>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

namespace boost::asio {
class cancellation_signal;
}

namespace framework::detail {

struct LiveNode;
class EffectNode;
class MemoBase;

// Stops the program with a message: for programming errors of the component tree.
[[noreturn]] void fatal(std::string_view message);

// Logs an exception that reached the framework from component code (`what`: a render, an event
// handler, an effect, a memo, a task) as an ERROR naming the component. The program goes on.
void report_failure(std::string_view what, std::string_view component, std::exception_ptr error);

// What a task of a scope needs to resume: whether the scope (or the run) is still alive, and what
// to make current while it runs.
struct ExecToken {
  bool alive = true;
  Current context;
};

// Where a hook was called from: as a defaulted argument, `HookSite::here()` names the line of the
// hook's caller. (std::source_location would do the same, but not for clang 14's tools.)
struct HookSite {
  const char* file = "";
  unsigned line = 0;

  static constexpr HookSite here(const char* file = __builtin_FILE(),
                                 unsigned line = __builtin_LINE()) {
    return HookSite{file, line};
  }
};

struct HookSlot {
  virtual ~HookSlot() = default;
  const std::type_info* type = nullptr;
  HookSite site; // the call that created it: checked by debug builds
};
template <class T> struct HookValue final : HookSlot {
  template <class... A> explicit HookValue(A&&... args) : value(std::forward<A>(args)...) {}
  T value;
};

// A mounted component instance.
class Scope {
public:
  Scope(RuntimeCore& runtime, Scope* parent, LiveNode* live, std::uint64_t id);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

  // The hook at the current position: created by `init()` on the first render that reaches it.
  // A hook of another type at that position stops the program; so does, in debug builds, one
  // called from another place in the code (`site`), which a condition around a hook gives.
  template <class T, class Init> T& hook(Init&& init, const HookSite& site) {
    if (hook_cursor_ == hooks_.size()) {
      auto slot = std::make_unique<HookValue<T>>(init());
      slot->type = &typeid(T);
      slot->site = site;
      hooks_.push_back(std::move(slot));
    }
    HookSlot& slot = *hooks_[hook_cursor_++];
    if (slot.type != &typeid(T) && *slot.type != typeid(T))
      hook_order_changed(slot, site);
#ifndef NDEBUG
    if (!same_site(slot.site, site))
      hook_order_changed(slot, site);
#endif
    return static_cast<HookValue<T>&>(slot).value;
  }
  void begin_render() {
    hook_cursor_ = 0;
  }

  void provide(const void* type, std::shared_ptr<void> value);
  // This scope first, then its ancestors along the mounted tree. What is found is remembered: an
  // instance never moves to other ancestors, and a context keeps its first value.
  std::shared_ptr<void> find_context(const void* type) const;

  void adopt(std::shared_ptr<DisposableNode> node) {
    owned_nodes_.push_back(std::move(node));
  }
  void adopt(std::unique_ptr<Observer> observer) {
    owned_observers_.push_back(std::move(observer));
  }

  // Tasks: run while the scope is mounted; cancelled (and never resumed) when it goes.
  const std::shared_ptr<ExecToken>& token() const {
    return token_;
  }
  void add_task(const std::shared_ptr<boost::asio::cancellation_signal>& cancel);
  // Stops every task and disposes every node; the scope's destructor calls it.
  void teardown();

  std::string_view component_name() const;

  RuntimeCore& runtime;
  Scope* const parent;
  const int depth;
  const std::uint64_t id;
  LiveNode* live;

  // Rendering state (see RuntimeCore::flush).
  bool dirty = false;
  bool suspended = false;                  // its last render read a pending resource
  bool suspended_now = false;              // set while rendering
  bool is_boundary = false;                // a suspense boundary
  std::set<std::uint64_t> suspended_below; // boundary: suspended scopes it waits for
  // Counts the renders that brought other properties than the one before: a memo computed before
  // the latest of them captured values its component no longer has.
  std::uint64_t properties_version = 0;

  class RenderObserver final : public Observer {
  public:
    explicit RenderObserver(Scope& scope) : scope_(scope) {}
    void source_changed() override;

  private:
    Scope& scope_;
  };
  RenderObserver render_observer{*this};

private:
  [[noreturn]] void hook_order_changed(const HookSlot& slot, const HookSite& now) const;
  static bool same_site(const HookSite& a, const HookSite& b);

  std::vector<std::unique_ptr<HookSlot>> hooks_;
  std::size_t hook_cursor_ = 0;
  std::vector<std::pair<const void*, std::shared_ptr<void>>> contexts_;
  mutable std::vector<std::pair<const void*, std::shared_ptr<void>>> found_contexts_;
  std::vector<std::shared_ptr<DisposableNode>> owned_nodes_;
  std::vector<std::unique_ptr<Observer>> owned_observers_;
  std::shared_ptr<ExecToken> token_;
  std::vector<std::weak_ptr<boost::asio::cancellation_signal>> tasks_;
  bool torn_down_ = false;
};

// Re-run on demand by the flush: effects, and resources restarting their loader.
class EffectNode : public Observer {
public:
  EffectNode(RuntimeCore& runtime, Scope& scope);
  ~EffectNode() override;
  void source_changed() override;
  // Runs now, tracking what it reads.
  void run();
  virtual void body() = 0;

  RuntimeCore& runtime;
  Scope& scope;
  const std::uint64_t seq;
  bool queued = false;
};

class MemoBase : public Source, public Observer, public DisposableNode {
public:
  MemoBase(RuntimeCore& runtime, Scope& scope) : runtime_(&runtime), scope_(&scope) {}
  void source_changed() override;
  void dispose() override;
  // Recomputes when a source changed since the last computation.
  virtual void refresh() = 0;
  bool stale = true;
  bool disposed = false;
  Scope& scope() const { return *scope_; }

protected:
  RuntimeCore* runtime_;
  Scope* scope_;
};

// Scheduling, for the templates above (RuntimeCore does it): nothing runs inside the call.
void queue_effect(RuntimeCore& runtime, EffectNode& effect);
void queue_memo(RuntimeCore& runtime, std::weak_ptr<MemoBase> memo);

// The runtime and scope of what is running now; stops the program with a message naming `what`
// when nothing of a runtime is running (a hook or task started outside the UI).
Scope& current_scope(const char* what);
RuntimeCore& current_runtime(const char* what);

} // namespace framework::detail
