#pragma once
// The runtime's core: scheduling, the flush, messages to and from the page. For the framework's
// own sources and the templates that start tasks (they need the UI executor, and so Boost.Asio).
// Not for component code. UI thread only.

#include "framework/detail/scope.hpp"
#include "framework/host/host.hpp"
#include "framework/task/ui_executor.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace framework {
class Node;
}

namespace framework::detail {

struct EvalChannelState;
struct PageEvent;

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

  // How often the page acknowledges batches (framework/task/acknowledgement_pace.hpp).
  void set_acknowledgement_pace(std::chrono::milliseconds pace);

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
  std::uint64_t reload_batch_ = 0; // the batch that rebuilt a page loaded afresh
  // A key that holds its field was handled: the next flush sends a batch (empty if need be)
  // that tells the page, so that it frees the field.
  bool answer_owed_ = false;
  std::set<std::pair<int, std::uint64_t>> dirty_; // (depth, scope id): roots first
  std::map<std::uint64_t, EffectNode*> effects_;  // by creation order
  std::vector<std::weak_ptr<MemoBase>> memos_;
  std::vector<std::pair<bool, std::string>> outgoing_; // waiting for the next batch
  std::unordered_map<std::uint64_t, Scope*> scopes_;
  std::unordered_map<std::uint64_t, std::shared_ptr<EvalChannelState>> channels_;
  std::uint64_t next_channel_ = 0;
  // The pace of acknowledgements as last given to the page.
  std::chrono::milliseconds acknowledgement_pace_{0};
  std::unique_ptr<RendererState> renderer_;
};

} // namespace framework::detail
