#pragma once
// Resources: an async loader run once per instance, Pending until it answers, then Ready.
//
//   auto conversations = use_resource(fetch_conversations, session); // a hook
//   const auto* list = conversations.read();
//   if (!list) return suspended();  // the nearest Suspense shows its fallback meanwhile
//
// The loader is called as `loader(args...)` and must return `boost::asio::awaitable<T>`. Signals
// it reads while it runs (in any of its steps) are tracked: when one changes, the run in flight is
// cancelled, the resource goes back to Pending and the loader runs again.
//
//   auto models = use_resource_keeping_answer(fetch_models, session, asked); // asked again
//   models.read();     // the last answer while a new one is on its way: nothing suspends
//   models.running();  // a run of the loader is under way
//
// UI thread only.

#include "framework/reactive/hooks.hpp"
#include "framework/task/spawn.hpp"

#include <boost/asio/awaitable.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace framework {

namespace detail {

// Marks the rendering instance (if `read` happens inside a render) as suspended.
void note_pending_read();

// What a resource shows while its loader runs again: Pending, or the answer it had.
enum class WhileRunningAgain { Pending, KeepAnswer };

// Sets a signal node's value and tells its readers, when the value differs.
template <class V> void set_node(SignalNode<V>& node, V value) {
  if (node.disposed || node.value == value)
    return;
  node.value = std::move(value);
  node.notify();
}

template <class T> class ResourceNode final : public EffectNode {
public:
  ResourceNode(RuntimeCore& runtime, Scope& scope,
               std::function<boost::asio::awaitable<T>()> loader, WhileRunningAgain again)
      : EffectNode(runtime, scope), loader_(std::move(loader)), again_(again),
        state_(std::make_shared<SignalNode<std::optional<T>>>(std::nullopt)),
        running_(std::make_shared<SignalNode<bool>>(false)) {
    scope.adopt(std::shared_ptr<DisposableNode>(state_));
    scope.adopt(std::shared_ptr<DisposableNode>(running_));
  }
  ~ResourceNode() override { stop(); }

  // (Re)starts the loader; runs from the flush, never inside a write.
  void body() override {
    stop();
    if (state_->value && again_ == WhileRunningAgain::Pending) {
      state_->value.reset();
      state_->notify();
    }
    set_node(*running_, true);
    run_ = std::make_shared<ExecToken>(ExecToken{true, {&runtime, &scope, this}});
    std::weak_ptr<SignalNode<std::optional<T>>> state = state_;
    std::weak_ptr<SignalNode<bool>> running = running_;
    cancel_ = spawn_with(scope, run_, optional_answer(loader_()),
                         [state, running, name = scope.component_name()](std::exception_ptr error,
                                                                         std::optional<T> value) {
                           if (auto r = running.lock())
                             set_node(*r, false);
                           if (error)
                             return report_failure("resource loader", name, error);
                           if (auto s = state.lock(); s && !s->disposed) {
                             s->value = std::move(value);
                             s->notify();
                           }
                         });
  }

  const std::shared_ptr<SignalNode<std::optional<T>>>& state() const { return state_; }
  const std::shared_ptr<SignalNode<bool>>& running() const { return running_; }

private:
  // The answer as an optional, so that answers without a default value (results of server calls)
  // can complete a spawned task too.
  static boost::asio::awaitable<std::optional<T>> optional_answer(boost::asio::awaitable<T> run) {
    co_return co_await std::move(run);
  }

  // Ends the run in flight: nothing of it runs again, and its pending operation (a server call,
  // a timer) is cancelled now rather than left open until it finishes on its own.
  void stop() {
    if (run_)
      run_->alive = false;
    if (auto cancel = cancel_.lock())
      cancel->emit(boost::asio::cancellation_type::terminal);
  }

  std::function<boost::asio::awaitable<T>()> loader_;
  WhileRunningAgain again_;
  std::shared_ptr<SignalNode<std::optional<T>>> state_;
  std::shared_ptr<SignalNode<bool>> running_;
  std::shared_ptr<ExecToken> run_;
  std::weak_ptr<boost::asio::cancellation_signal> cancel_;
};

} // namespace detail

template <class T> class Resource {
public:
  Resource() = default;
  explicit Resource(const detail::ResourceNode<T>& node)
      : state_(node.state()), running_(node.running()) {}

  // The answer, or null while pending (which, inside a render, suspends the rendering instance).
  // Subscribes. The pointer is valid until the resource restarts. A default handle gives null
  // without suspending anything.
  const T* read() const {
    if (!state_)
      return nullptr;
    state_->track();
    if (!state_->value) {
      detail::note_pending_read();
      return nullptr;
    }
    return &*state_->value;
  }
  bool ready() const {
    if (!state_)
      return false;
    state_->track();
    return state_->value.has_value();
  }
  const T* peek() const { return state_ && state_->value ? &*state_->value : nullptr; }
  // Whether a run of the loader is under way (the first one, or one after a tracked signal
  // changed). Subscribes.
  bool running() const {
    if (!running_)
      return false;
    running_->track();
    return running_->value;
  }

  friend bool operator==(const Resource& a, const Resource& b) { return a.state_ == b.state_; }

private:
  std::shared_ptr<detail::SignalNode<std::optional<T>>> state_;
  std::shared_ptr<detail::SignalNode<bool>> running_;
};

namespace detail {
template <class Loader, class... Args>
auto make_resource(const char* hook, WhileRunningAgain again, Loader& loader, Args&... args) {
  using Awaitable = std::invoke_result_t<Loader&, Args&...>;
  using T = typename Awaitable::value_type;
  return use_hook([&] {
    Scope& scope = current_scope(hook);
    auto node = std::make_unique<ResourceNode<T>>(
        scope.runtime, scope,
        std::function<boost::asio::awaitable<T>()>(
            [loader = std::move(loader), ... args = std::move(args)]() mutable {
              return loader(args...);
            }),
        again);
    auto* raw = node.get();
    scope.adopt(std::unique_ptr<Observer>(std::move(node)));
    raw->run();
    return Resource<T>(*raw);
  });
}
} // namespace detail

template <class Loader, class... Args> auto use_resource(Loader loader, Args... args) {
  return detail::make_resource("use_resource", detail::WhileRunningAgain::Pending, loader, args...);
}

// A resource that, once it has answered, keeps its answer while the loader runs again (after a
// tracked signal changed): what shows it stays as it is, and `running()` tells that a new answer
// is on its way. It is Pending only until its first answer.
template <class Loader, class... Args>
auto use_resource_keeping_answer(Loader loader, Args... args) {
  return detail::make_resource("use_resource_keeping_answer", detail::WhileRunningAgain::KeepAnswer,
                               loader, args...);
}

} // namespace framework
