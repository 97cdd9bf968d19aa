// The work of one streamed token in the conversation view: the store folding the event, then
// one flush of the real transcript, approval card and composer on the headless host (render,
// diff, the edit batch applied, the scroll script). With 1 and 1,000 earlier turns, and with 1 kB
// and 80 kB of answer (or of a sub-agent's output) so far; and the bytes a whole 20,000-token
// answer sends to the page.
//
// With --check, measures the cases in alternating rounds (the fastest of each, by the thread's CPU
// time) and fails when a token at 1,000 earlier turns costs more than 1.3x one at 1 earlier turn,
// when a token at 80 kB of answer or of sub-agent output costs more than 2x one at 1 kB, or when
// the 20,000-token answer sends 50 MB or more. Then streams one ~113 kB answer of 20,000 tokens
// (paragraphs, lists, code fences) from empty, and fails when its last 500 tokens cost more than
// 1.2x its first 500 (the median of rounds): a token must not cost more for the answer before it.

#include "bench_clock.hpp"
#include "bench_main.hpp"
#include "framework/framework.hpp"
#include "framework/host/headless/test_app.hpp"
#include "markdown_documents.hpp"
#include "ui/chat/approvals/approval_card.hpp"
#include "ui/chat/composer/composer.hpp"
#include "ui/chat/conversation/store_over_state.hpp"
#include "ui/chat/transcript/transcript.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using framework::Node;
using framework::headless::TestApp;
using namespace ui::chat::realtime;
using namespace ui::chat::transcript;
using namespace ui::chat::conversation;

constexpr std::size_t kTokensPerRound = 1000;
constexpr std::size_t kTokenBytes = 5;

struct Handles {
  framework::Signal<ConversationState> state; // set up directly between rounds
  ConversationStore store;
};

// The open conversation's view as the chat page shows it, without a socket.
struct ViewHarness {
  Handles* h;
  Node render() const {
    h->state = framework::use_signal([] {
      ConversationState chosen;
      chosen.model = "mistral/mistral-small-latest";
      return chosen;
    });
    h->store = use_conversation_store(h->state);
    api::ModelView model;
    model.provider = "mistral";
    model.model = "mistral-small-latest";
    return framework::html::div().child(
        Transcript{h->store}, ui::chat::approvals::ApprovalCard{h->store, false},
        ui::chat::composer::Composer{
            .models = {model}, .policy = std::nullopt, .store = h->store, .read_only = false});
  }
};

std::string guide_text(std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) {
    out += markdown_documents::kGuide;
  }
  out.resize(bytes);
  return out;
}

// A finished exchange of the transcript: the member's question or a Markdown answer.
Turn earlier_turn(std::size_t index) {
  Turn turn;
  if (index % 2 == 0) {
    turn.role = TurnRole::User;
    turn.text = "Question " + std::to_string(index) + ": how do I set up the service?";
  } else {
    turn.role = TurnRole::Assistant;
    turn.text = guide_text(300);
    turn.request_id = "req_" + std::to_string(index);
  }
  return turn;
}

// The view with `earlier` finished turns, the member's message and an open answer of
// `answer_bytes` (or, given `sub`, an open answer whose running sub-agent has that much output);
// tokens are pieces of the guide, so blocks finish as they would in an answer.
class StreamingView {
public:
  StreamingView(std::size_t earlier, std::size_t answer_bytes,
                std::optional<std::uint32_t> sub = std::nullopt)
      : app_(Node(ViewHarness{&h_})), sub_(sub) {
    for (std::size_t i = 0; i < earlier; ++i) {
      initial_.emplace_back(earlier_turn(i));
    }
    Turn open;
    open.role = TurnRole::Assistant;
    open.streaming = true;
    if (sub) {
      open.items.push_back(
          {TurnItem::SubAgent{"started", "", GrowingText(guide_text(answer_bytes)), *sub}});
    } else {
      open.text = guide_text(answer_bytes);
    }
    initial_.emplace_back(std::move(open));
    restart();
  }

  void token() {
    std::string_view guide = markdown_documents::kGuide;
    std::string_view piece = guide.substr(at_, kTokenBytes);
    at_ = (at_ + kTokenBytes) % (guide.size() - kTokenBytes);
    fold(std::string(piece));
  }

  void fold(std::string text) {
    h_.store.dispatch(EventReceived{ChatEvent{ChatEvent::Token{std::move(text), sub_}}});
    app_.run_until_idle();
  }

  // Back to the starting length (its conversion happens here, untimed).
  void restart() {
    app_.act([&] {
      h_.state.update([&](ConversationState& state) {
        state.turns = initial_;
        state.sending = true;
      });
    });
    at_ = 0;
  }

  TestApp& app() { return app_; }
  Handles& handles() { return h_; }

private:
  Handles h_;
  TestApp app_;
  std::optional<std::uint32_t> sub_;
  TurnList initial_;
  std::size_t at_ = 0;
};

// Tokens into `view`, back to its starting length after each round (untimed).
void stream_tokens(benchmark::State& state, StreamingView& view) {
  std::size_t tokens = 0;
  for (auto _ : state) {
    view.token();
    if (++tokens % kTokensPerRound == 0) {
      state.PauseTiming();
      view.restart();
      state.ResumeTiming();
    }
  }
}

void BM_StreamToken(benchmark::State& state) {
  StreamingView view(static_cast<std::size_t>(state.range(0)),
                     static_cast<std::size_t>(state.range(1)) * 1024);
  stream_tokens(state, view);
}
BENCHMARK(BM_StreamToken)
    ->ArgNames({"earlier_turns", "answer_kb"})
    ->Args({1, 1})
    ->Args({1000, 1})
    ->Args({1, 80})
    ->Unit(benchmark::kMicrosecond);

void BM_StreamSubAgentToken(benchmark::State& state) {
  StreamingView view(1, static_cast<std::size_t>(state.range(0)) * 1024, 1);
  stream_tokens(state, view);
}
BENCHMARK(BM_StreamSubAgentToken)
    ->ArgNames({"output_kb"})
    ->Arg(1)
    ->Arg(80)
    ->Unit(benchmark::kMicrosecond);

double round_ns(StreamingView& view) {
  view.restart();
  auto start = bench_support::ThreadCpuClock::now();
  for (std::size_t i = 0; i < kTokensPerRound; ++i) {
    view.token();
  }
  auto spent = bench_support::ThreadCpuClock::now() - start;
  return std::chrono::duration<double, std::nano>(spent).count() / kTokensPerRound;
}

// The fastest round: other work on the machine only ever adds to a round's time, so the minimum
// is the closest to the view's own cost.
double fastest(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

// Ns per token of two views, the fastest of alternating rounds, so that a change in the machine's
// load affects both alike.
std::pair<double, double> measure(StreamingView& small, StreamingView& large) {
  for (int i = 0; i < 2; ++i) { // warm up
    round_ns(small);
    round_ns(large);
  }
  std::vector<double> smalls;
  std::vector<double> larges;
  for (int round = 0; round < 11; ++round) {
    smalls.push_back(round_ns(small));
    larges.push_back(round_ns(large));
  }
  return {fastest(smalls), fastest(larges)};
}

bool check_ratio(const char* name, std::pair<double, double> ns, double limit) {
  double ratio = ns.second / ns.first;
  bool ok = ratio <= limit;
  std::printf("%-36s %8.2f us/token vs %8.2f us/token, ratio %.2f (limit %.1f) %s\n", name,
              ns.first / 1e3, ns.second / 1e3, ratio, limit, ok ? "ok" : "TOO SLOW");
  return ok;
}

constexpr std::size_t kLongAnswerTokens = 20000;

// The tokens of a long answer as a model writes one: headings, paragraphs, lists and code fences,
// a word or a piece of syntax a token.
std::vector<std::string> long_answer_tokens() {
  std::vector<std::string> tokens = {"#", " A", " long", " answer"};
  auto add = [&](std::initializer_list<std::string_view> pieces) {
    tokens.insert(tokens.end(), pieces.begin(), pieces.end());
  };
  for (int block = 1; tokens.size() < kLongAnswerTokens; ++block) {
    switch (block % 4) {
    case 0:
      add({"\n\n##", " Step"});
      tokens.push_back(" " + std::to_string(block));
      break;
    case 1:
      add({"\n\nParagraph", " goes", " on", " about", " streaming:", " every", " word", " arrives",
           " as", " its", " own", " token,", " and", " the", " page", " must", " keep", " up."});
      break;
    case 2:
      add({"\n\n-", " first", " item", "\n-", " second", " **item**", "\n-", " third", " `one`"});
      break;
    default:
      add({"\n\n```cpp", "\nint", " main()", " {", "\n ", " return", " 0;", "\n}", "\n```"});
      break;
    }
  }
  tokens.resize(kLongAnswerTokens);
  return tokens;
}

// Empties the view's open answer, ready to stream a whole answer into.
void empty_answer(StreamingView& view) {
  view.app().act([&] {
    view.handles().state.update([](ConversationState& state) {
      Turn open;
      open.role = TurnRole::Assistant;
      open.streaming = true;
      state.turns.back() = framework::Shared<Turn>(std::move(open));
    });
  });
}

// Everything the page receives for a 20,000-token answer streamed into the view: the edit
// batches and the scripts, the final conversion included.
std::size_t bytes_for_long_answer() {
  StreamingView view(1, 0);
  empty_answer(view);
  auto& host = view.app().host();
  std::size_t bytes = 0;
  std::size_t scripts = host.scripts().size();
  std::size_t batches = host.batches();
  auto count_new = [&] {
    if (host.batches() != batches) {
      bytes += host.last_batch_bytes();
      batches = host.batches();
    }
    for (; scripts < host.scripts().size(); ++scripts) {
      bytes += host.scripts()[scripts].size();
    }
  };
  for (auto& token : long_answer_tokens()) {
    view.fold(std::move(token));
    count_new();
  }
  view.handles().store.dispatch(
      EventReceived{ChatEvent{ChatEvent::Done{.request_id = "req_long"}}});
  view.app().run_until_idle();
  count_new();
  return bytes;
}

constexpr std::size_t kEdgeTokens = 500;

// CPU ns per token of the first and of the last `kEdgeTokens` tokens of one long answer streamed
// from empty.
std::pair<double, double> answer_edges_ns(const std::vector<std::string>& tokens) {
  using Clock = bench_support::ThreadCpuClock;
  StreamingView view(1, 0);
  empty_answer(view);
  Clock::duration first{};
  Clock::duration last{};
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    bool edge = i < kEdgeTokens || i >= tokens.size() - kEdgeTokens;
    auto start = Clock::now();
    view.fold(tokens[i]);
    if (edge) {
      (i < kEdgeTokens ? first : last) += Clock::now() - start;
    }
  }
  auto per_token = [](Clock::duration spent) {
    return std::chrono::duration<double, std::nano>(spent).count() / kEdgeTokens;
  };
  return {per_token(first), per_token(last)};
}

// The first and last tokens' cost of the round with the median ratio among several.
std::pair<double, double> long_answer_edges() {
  const std::vector<std::string> tokens = long_answer_tokens();
  std::vector<std::pair<double, double>> rounds;
  for (int round = 0; round < 5; ++round) {
    rounds.push_back(answer_edges_ns(tokens));
  }
  std::sort(rounds.begin(), rounds.end(),
            [](const auto& a, const auto& b) { return a.second / a.first < b.second / b.first; });
  return rounds[rounds.size() / 2];
}

int check() {
  int failures = 0;
  {
    StreamingView one(1, 1024);
    StreamingView thousand(1000, 1024);
    failures +=
        check_ratio("1 kB answer, 1 vs 1000 earlier turns", measure(one, thousand), 1.3) ? 0 : 1;
  }
  {
    StreamingView short_answer(1, 1024);
    StreamingView long_answer(1, std::size_t{80} * 1024);
    failures +=
        check_ratio("1 earlier turn, 1 kB vs 80 kB answer", measure(short_answer, long_answer), 2.0)
            ? 0
            : 1;
  }
  {
    StreamingView short_output(1, 1024, 1);
    StreamingView long_output(1, std::size_t{80} * 1024, 1);
    failures +=
        check_ratio("sub-agent, 1 kB vs 80 kB output", measure(short_output, long_output), 2.0) ? 0
                                                                                                : 1;
  }
  constexpr std::size_t kLimit = 50'000'000;
  std::size_t bytes = bytes_for_long_answer();
  bool small_enough = bytes < kLimit;
  std::printf("20,000-token answer: %.2f MB sent to the page (limit 50 MB) %s\n",
              static_cast<double>(bytes) / 1e6, small_enough ? "ok" : "TOO MUCH");
  failures += small_enough ? 0 : 1;
  failures +=
      check_ratio("long answer, first vs last 500 tokens", long_answer_edges(), 1.2) ? 0 : 1;
  std::printf("%d passed, %d failed\n", 5 - failures, failures);
  return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  // Keep freed memory in the process, so that each answer length measures its own work rather
  // than glibc's changing mmap threshold (see the Markdown benchmark).
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  return bench_support::main_with_check(argc, argv, check);
}
