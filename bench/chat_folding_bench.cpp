// Folding one streamed token into an open conversation's state, as its store does for every
// "token" event the bridge hands it: with 1 and 1,000 turns before the open answer, and with 1 kB
// and 80 kB of answer so far. Reports the time per token.
//
// With --check, measures each case in alternating rounds and fails when a 1,000-turn transcript
// costs more than 1.3x a 1-turn transcript per token (earlier turns must cost nothing), then
// prints the cost per token at 1 kB and 80 kB.

#include "bench_main.hpp"
#include "bench_stats.hpp"
#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"
#include "ui/chat/conversation/store_over_state.hpp"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using framework::headless::TestApp;
using namespace ui::chat::realtime;
using namespace ui::chat::transcript;
using namespace ui::chat::conversation;

constexpr std::size_t kTokensPerRound = 2000;
const EventReceived kToken{ChatEvent{ChatEvent::Token{"word ", std::nullopt}}}; // 5 bytes

// The open conversation's store, over a state the bench sets up directly.
struct StoreHarness {
  framework::Signal<ConversationState>* state;
  ConversationStore* store;
  framework::Node render() const {
    *state = framework::use_signal(ConversationState{});
    *store = use_conversation_store(*state);
    return framework::Node();
  }
};

Turn stored_turn(std::size_t index) {
  Turn turn;
  turn.role = index % 2 == 0 ? TurnRole::User : TurnRole::Assistant;
  turn.text = std::string(300, static_cast<char>('a' + index % 26));
  if (turn.role == TurnRole::Assistant) {
    turn.request_id = "req_" + std::to_string(index);
  }
  return turn;
}

// A transcript of `earlier` finished turns and an open answer of `answer_bytes`, held in a store
// as the open conversation holds it.
class Transcript {
public:
  Transcript(std::size_t earlier, std::size_t answer_bytes)
      : app_(framework::Node(StoreHarness{&state_, &store_})) {
    for (std::size_t i = 0; i < earlier; ++i) {
      initial_.emplace_back(stored_turn(i));
    }
    Turn open;
    open.role = TurnRole::Assistant;
    open.streaming = true;
    open.text = std::string(answer_bytes, 'x');
    initial_.emplace_back(std::move(open));
    restart();
  }

  void fold_token() { store_.dispatch(kToken); }
  // Back to the answer's starting length, so that rounds measure the same length.
  void restart() {
    app_.act([&] {
      state_.update([&](ConversationState& state) {
        state.turns = initial_;
        state.sending = true;
      });
    });
  }

private:
  framework::Signal<ConversationState> state_;
  ConversationStore store_;
  TestApp app_;
  TurnList initial_;
};

void BM_FoldToken(benchmark::State& state) {
  Transcript transcript(static_cast<std::size_t>(state.range(0)) - 1,
                        static_cast<std::size_t>(state.range(1)) * 1024);
  std::size_t folded = 0;
  for (auto _ : state) {
    transcript.fold_token();
    if (++folded % kTokensPerRound == 0) {
      state.PauseTiming();
      transcript.restart();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_FoldToken)
    ->ArgNames({"turns", "answer_kb"})
    ->Args({1, 1})
    ->Args({1000, 1})
    ->Args({1, 80})
    ->Args({1000, 80})
    ->Unit(benchmark::kNanosecond);

// Nanoseconds per token of one round.
double round_ns(Transcript& transcript) {
  transcript.restart();
  auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < kTokensPerRound; ++i) {
    transcript.fold_token();
  }
  auto spent = std::chrono::steady_clock::now() - start;
  return std::chrono::duration<double, std::nano>(spent).count() / kTokensPerRound;
}

using bench_support::median;

// Median ns per token of a 1-turn and a 1,000-turn transcript, in alternating rounds so that a
// change in the machine's load affects both alike.
std::pair<double, double> measure(std::size_t answer_bytes) {
  Transcript short_one(0, answer_bytes);
  Transcript long_one(999, answer_bytes);
  for (int i = 0; i < 3; ++i) { // warm up
    round_ns(short_one);
    round_ns(long_one);
  }
  std::vector<double> shorts;
  std::vector<double> longs;
  for (int round = 0; round < 15; ++round) {
    shorts.push_back(round_ns(short_one));
    longs.push_back(round_ns(long_one));
  }
  return {median(shorts), median(longs)};
}

int check() {
  constexpr double kMaxRatio = 1.3;
  int failures = 0;
  for (std::size_t kb : {1, 80}) {
    auto [one, thousand] = measure(kb * 1024);
    double ratio = thousand / one;
    bool ok = ratio <= kMaxRatio;
    std::printf("%zu kB answer: 1 turn %.0f ns/token, 1000 turns %.0f ns/token, ratio %.2f "
                "(limit %.1f) %s\n",
                kb, one, thousand, ratio, kMaxRatio, ok ? "ok" : "TOO SLOW");
    failures += ok ? 0 : 1;
  }
  std::printf("%d passed, %d failed\n", 2 - failures, failures);
  return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  return bench_support::main_with_check(argc, argv, check);
}
