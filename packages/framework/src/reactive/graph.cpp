#include "framework/reactive/graph.hpp"

#include <algorithm>

namespace framework::detail {

Current& current() {
  thread_local Current now;
  return now;
}

Source::~Source() {
  unlink_subscribers();
}

void Source::track() {
  Observer* observer = current().observer;
  if (observer == nullptr)
    return;
  // Reading the same source again in one run is common (a signal read in a loop): link once.
  if (last_tracker_ == observer && last_run_ == observer->run_)
    return;
  last_tracker_ = observer;
  last_run_ = observer->run_;
  if (std::find(subscribers_.begin(), subscribers_.end(), observer) != subscribers_.end())
    return;
  subscribers_.push_back(observer);
  observer->sources_.push_back(this);
}

void Source::notify() {
  // source_changed only marks and queues, so the list cannot change while it is walked; a copy
  // guards against an observer that does more.
  if (subscribers_.empty())
    return;
  if (subscribers_.size() == 1) {
    subscribers_.front()->source_changed();
    return;
  }
  std::vector<Observer*> now = subscribers_;
  for (Observer* observer : now)
    observer->source_changed();
}

void Source::unlink_subscribers() {
  for (Observer* observer : subscribers_)
    std::erase(observer->sources_, this);
  subscribers_.clear();
  last_tracker_ = nullptr;
}

Observer::~Observer() {
  begin_run();
}

void Observer::begin_run() {
  for (Source* source : sources_) {
    std::erase(source->subscribers_, this);
    if (source->last_tracker_ == this)
      source->last_tracker_ = nullptr;
  }
  sources_.clear();
  ++run_;
}

} // namespace framework::detail
