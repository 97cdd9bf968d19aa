#include "framework/task/ui_executor.hpp"

#include <boost/asio/post.hpp>
#include <deque>
#include <glib.h>
#include <mutex>

namespace framework {

namespace {

class IoContextLoop final : public UiLoop {
public:
  explicit IoContextLoop(boost::asio::io_context& io) : io_(io) {}
  void post(detail::UniqueFunction work) override {
    boost::asio::post(io_, [work = std::move(work)]() mutable { work(); });
  }

private:
  boost::asio::io_context& io_;
};

// One queue drained by one idle source on GLib's default main context: work runs in the order it
// was posted. Attaching a source is thread-safe and never runs the work inside the call (unlike
// g_main_context_invoke on the owning thread).
class GlibLoop final : public UiLoop {
public:
  GlibLoop() : state_(std::make_shared<State>()) {}

  void post(detail::UniqueFunction work) override {
    std::lock_guard lock(state_->mutex);
    state_->queue.push_back(std::move(work));
    if (state_->scheduled)
      return;
    state_->scheduled = true;
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, &GlibLoop::drain, new std::shared_ptr<State>(state_),
                          [](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
  }

private:
  struct State {
    std::mutex mutex;
    std::deque<detail::UniqueFunction> queue;
    bool scheduled = false;
  };

  static gboolean drain(gpointer data) {
    State& state = **static_cast<std::shared_ptr<State>*>(data);
    // Only what is queued now: work posted meanwhile waits for the next round, so that GTK gets
    // to draw and handle input in between.
    std::deque<detail::UniqueFunction> batch;
    {
      std::lock_guard lock(state.mutex);
      batch.swap(state.queue);
      state.scheduled = false;
    }
    for (auto& work : batch)
      work();
    return G_SOURCE_REMOVE;
  }

  std::shared_ptr<State> state_;
};

} // namespace

UiExecutor make_glib_ui_executor(boost::asio::io_context& io) {
  return UiExecutor(std::make_shared<GlibLoop>(), io);
}

UiExecutor make_io_context_ui_executor(boost::asio::io_context& io) {
  return UiExecutor(std::make_shared<IoContextLoop>(io), io);
}

} // namespace framework
