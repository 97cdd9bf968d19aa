#pragma once
// The runtime's internals that the public templates (hooks, tasks, resources) need. Not for
// component code. UI thread only.

#include "framework/host/host.hpp"
#include "framework/reactive/graph.hpp"
#include "framework/reactive/signal.hpp"
#include "framework/task/ui_executor.hpp"

#include <boost/asio/cancellation_signal.hpp>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace framework {
class Node;
}

namespace framework::detail {

struct LiveNode;
class ComponentBase;
class EffectNode;
struct EvalChannelState;
struct PageEvent;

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

struct HookSlot {
  virtual ~HookSlot() = default;
  const std::type_info* type = nullptr;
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
  template <class T, class Init> T& hook(Init&& init) {
    if (hook_cursor_ == hooks_.size()) {
      auto slot = std::make_unique<HookValue<T>>(init());
      slot->type = &typeid(T);
      hooks_.push_back(std::move(slot));
    }
    HookSlot& slot = *hooks_[hook_cursor_++];
    if (slot.type != &typeid(T) && *slot.type != typeid(T))
      hook_order_changed();
    return static_cast<HookValue<T>&>(slot).value;
  }
  void begin_render() { hook_cursor_ = 0; }

  void provide(const void* type, std::shared_ptr<void> value);
  // This scope first, then its ancestors along the mounted tree.
  std::shared_ptr<void> find_context(const void* type) const;

  void adopt(std::shared_ptr<DisposableNode> node) { owned_nodes_.push_back(std::move(node)); }
  void adopt(std::unique_ptr<Observer> observer) {
    owned_observers_.push_back(std::move(observer));
  }

  // Tasks: run while the scope is mounted; cancelled (and never resumed) when it goes.
  const std::shared_ptr<ExecToken>& token() const { return token_; }
  void add_task(std::shared_ptr<boost::asio::cancellation_signal> cancel);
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

  class RenderObserver final : public Observer {
  public:
    explicit RenderObserver(Scope& scope) : scope_(scope) {}
    void source_changed() override;

  private:
    Scope& scope_;
  };
  RenderObserver render_observer{*this};

private:
  [[noreturn]] void hook_order_changed() const;

  std::vector<std::unique_ptr<HookSlot>> hooks_;
  std::size_t hook_cursor_ = 0;
  std::vector<std::pair<const void*, std::shared_ptr<void>>> contexts_;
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

class RuntimeCore {
public:
  RuntimeCore(Host& host, UiExecutor executor);
  ~RuntimeCore();

  void mount_root(Node root);
  void unmount_all();

  const UiExecutor& executor() const { return executor_; }

  std::uint64_t next_seq() { return ++seq_; }

  // Scheduling. Nothing here runs a render or an effect inside the call.
  void schedule_flush();
  void mark_dirty(Scope& scope);
  void queue_effect(EffectNode& effect);
  void forget_effect(EffectNode& effect);
  void queue_memo(std::weak_ptr<MemoBase> memo);

  // One flush: see the comment at its definition.
  void flush();

  // Outgoing text, in one order with the edit batches.
  void send_script(std::string script);
  void send_message(std::string message);

  // Messages from the page.
  void receive(std::string_view message);
  // The page was loaded afresh (its web process ended): it gets the whole tree again.
  void page_reloaded();

  // Whether every batch sent has been applied by the page and no flush is waiting (benchmarks).
  bool page_caught_up() const {
    return batches_acked_ == batches_sent_ && !flush_scheduled_ && !flush_held_ && !flushing_;
  }
  std::uint64_t batches_sent() const { return batches_sent_; }

  // Eval channels.
  std::uint64_t open_channel(std::shared_ptr<EvalChannelState> state);
  void close_channel(std::uint64_t id);

  // Scopes by id, for the flush and suspense.
  Scope* find_scope(std::uint64_t id) const;
  void register_scope(Scope& scope);
  void unregister_scope(Scope& scope);

  // The instance above the root component: owns what the app itself creates (tests).
  Scope& root_scope();

  // The renderer (dom/) keeps its state here.
  struct RendererState;
  RendererState& renderer() { return *renderer_; }

private:
  // Queued behind the flush that is scheduled or running, so that the page has its edits first.
  void send_after_pending_render(bool is_script, std::string text);
  void send_now(bool is_script, std::string text);
  void send_batch();
  bool awaiting_page() const { return batches_acked_ < batches_sent_; }
  void render_dirty_scopes();
  void settle_memos();
  void run_effects();
  void handle_event(const PageEvent& event);

  Host& host_;
  UiExecutor executor_;
  std::shared_ptr<bool> alive_;
  std::uint64_t seq_ = 0;
  bool flush_scheduled_ = false;
  bool flushing_ = false;
  // Pacing: one batch at a time is on its way to the page; a flush asked for meanwhile is held
  // until the page has applied it, and then carries everything written in between.
  bool flush_held_ = false;
  std::uint64_t batches_sent_ = 0;
  std::uint64_t batches_acked_ = 0;
  std::uint64_t reload_batch_ = 0;                // the batch that rebuilt a page loaded afresh
  std::set<std::pair<int, std::uint64_t>> dirty_; // (depth, scope id): roots first
  std::map<std::uint64_t, EffectNode*> effects_;  // by creation order
  std::vector<std::weak_ptr<MemoBase>> memos_;
  std::vector<std::pair<bool, std::string>> outgoing_; // waiting for the next batch
  std::unordered_map<std::uint64_t, Scope*> scopes_;
  std::unordered_map<std::uint64_t, std::shared_ptr<EvalChannelState>> channels_;
  std::uint64_t next_channel_ = 0;
  std::unique_ptr<RendererState> renderer_;
};

// The runtime and scope of what is running now; stops the program with a message naming `what`
// when nothing of a runtime is running (a hook or task started outside the UI).
Scope& current_scope(const char* what);
RuntimeCore& current_runtime(const char* what);

} // namespace framework::detail
