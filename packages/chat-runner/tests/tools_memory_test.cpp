// One memory ceiling for all of the runner's tool calls: running glob walks and answers not yet
// written share it, so that calls side by side hold no more than one could; a walk that finds no
// room stops with its text, an answer that finds none is replaced by an error, a small one is
// always taken, and everything held is given back once the answers are gone.

#include "base/json_writer.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"
#include "budget/allocation_account.hpp"
#include "budget/drawn_memory.hpp"
#include "glob/glob.hpp"
#include "tools_test_support.hpp"
#include "trelm_chat_runner/tools/call_queue.hpp"
#include "trelm_chat_runner/tools/gate.hpp"
#include "trelm_chat_runner/tools/memory_ceiling.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>
#include <latch>
#include <memory>
#include <optional>
#include <random>
#include <stop_token>
#include <test_support/waits.hpp>
#include <thread>
#include <vector>

namespace {

using namespace tools_test;
using nlohmann::json;
using trelm_chat_runner::tools::AllocationAccount;
using trelm_chat_runner::tools::AllocationScope;
using trelm_chat_runner::tools::CallArguments;
using trelm_chat_runner::tools::DrawnMemory;
using trelm_chat_runner::tools::end_session;
using trelm_chat_runner::tools::glob_workspaces;
using trelm_chat_runner::tools::GlobWork;
using trelm_chat_runner::tools::IncomingToolCall;
using trelm_chat_runner::tools::kGlobBudget;
using trelm_chat_runner::tools::kMaxRunningToolCalls;
using trelm_chat_runner::tools::kOutgoingQueueCapacity;
using trelm_chat_runner::tools::MemoryCeiling;
using trelm_chat_runner::tools::MemoryShare;
using trelm_chat_runner::tools::NoLocalApprover;
using trelm_chat_runner::tools::OutgoingChannel;
using trelm_chat_runner::tools::OutgoingMessage;
using trelm_chat_runner::tools::run_tool_call;
using trelm_chat_runner::tools::session_call_context;
using trelm_chat_runner::tools::SessionCalls;
using trelm_chat_runner::tools::ToolCallContext;
using trelm_chat_runner::tools::ToolCallQueue;
using trelm_chat_runner::tools::ToolContext;
using trelm_chat_runner::tools::ToolSettings;
using trelm_chat_runner::tunnel::measure_down_msg;
using trelm_chat_runner::tunnel::MeasuredDownMsg;
using trelm_chat_runner::tunnel::RunnerDownMsg;
using trelm_chat_runner::tunnel::RunnerUpMsg;

constexpr std::size_t kMiB = std::size_t{1} << 20U;

std::string held_too_much(std::size_t capacity) {
  return "more than " + std::to_string(capacity) + " bytes held by the runner's tool calls";
}

// `files` files of 200-byte names three folders of 200-byte names down: every match is a path of
// about 800 bytes, so an answer of all of them holds a few hundred kB.
fs::path long_matches_tree(const TempTree& tree, std::size_t files) {
  const fs::path folder = tree.dir(fs::path("w") / std::string(200, 'a') / std::string(200, 'b') /
                                   std::string(200, 'c'));
  for (std::size_t i = 0; i < files; ++i) {
    tree.file(folder / (std::to_string(100000 + i) + std::string(194, 'f')));
  }
  return tree / "w";
}

constexpr std::size_t kSharedCapacity = 4 * kMiB;

TEST(RunnerMemory, SharesNeverTakeMoreThanTheCeilingHoweverTheyInterleave) {
  constexpr std::size_t kCapacity = kSharedCapacity;
  const auto ceiling = std::make_shared<MemoryCeiling>(kCapacity);
  std::vector<std::thread> threads;
  for (unsigned seed = 0; seed < 8; ++seed) {
    threads.emplace_back([ceiling, seed] {
      std::mt19937 random(seed);
      std::vector<MemoryShare> shares(3);
      for (auto& share : shares) {
        share = MemoryShare(ceiling);
      }
      for (int step = 0; step < 20000; ++step) {
        MemoryShare& share = shares[random() % shares.size()];
        const std::size_t bytes = random() % (kSharedCapacity / 4);
        const std::size_t before = share.bytes();
        switch (random() % 4) {
        case 0:
          EXPECT_EQ(share.bytes(), share.grow(bytes) ? before + bytes : before);
          break;
        case 1:
          share.shrink(bytes);
          EXPECT_EQ(share.bytes(), before - std::min(before, bytes));
          break;
        case 2:
          EXPECT_EQ(share.bytes(), share.resize(bytes) ? bytes : before);
          break;
        default:
          shares[random() % shares.size()] = MemoryShare(ceiling); // gives the old one back
        }
        EXPECT_LE(ceiling->held(), kSharedCapacity);
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(ceiling->held(), 0U);
  EXPECT_LE(ceiling->peak(), kCapacity);
}

TEST(RunnerMemory, AWalkStopsWhenTheCallsBesideItLeaveNoRoomAndItsMatchesKeepTheirShare) {
  TempTree tree;
  const fs::path root = long_matches_tree(tree, 200);
  const auto ceiling = std::make_shared<MemoryCeiling>(2 * kMiB);

  // A walk older than the one tested: only the oldest waits for room.
  const std::uint64_t older = ceiling->begin_walk();
  MemoryShare beside(ceiling);
  ASSERT_TRUE(beside.grow(ceiling->capacity() - 100'000));
  {
    MemoryShare share(ceiling);
    GlobWork work(kGlobBudget, {}, &share);
    const auto found = glob_workspaces({root}, "**/*", std::nullopt, {}, work);
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error(), "glob search stopped: " + held_too_much(2 * kMiB));
  }
  EXPECT_EQ(ceiling->held(), beside.bytes());
  ceiling->end_walk(older);

  beside.shrink(beside.bytes());
  MemoryShare share(ceiling);
  GlobWork work(kGlobBudget, {}, &share);
  const auto found = glob_workspaces({root}, "**/*", std::nullopt, {}, work);
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_EQ(found->matches.size(), 203U);
  // What stays held is the answer: every match, and its text as it will be written.
  std::size_t written = 0;
  for (const auto& match : found->matches) {
    written += base::json::string_length(match.get_ref<const std::string&>());
  }
  EXPECT_GE(share.bytes(), 2 * written);
  EXPECT_EQ(ceiling->held(), share.bytes());
}

TEST(RunnerMemory, TheOldestWalkWaitsForRoomUntilItIsGivenBackOrTheCallIsStopped) {
  TempTree tree;
  const fs::path root = long_matches_tree(tree, 200);
  const auto ceiling = std::make_shared<MemoryCeiling>(2 * kMiB);
  MemoryShare beside(ceiling);
  ASSERT_TRUE(beside.grow(ceiling->capacity() - 100'000));

  std::stop_source stop;
  std::thread stopper([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop.request_stop();
  });
  {
    MemoryShare share(ceiling);
    GlobWork work(kGlobBudget, {}, &share, stop.get_token());
    const auto found = glob_workspaces({root}, "**/*", std::nullopt, {}, work);
    EXPECT_FALSE(found.ok());
  }
  stopper.join();

  std::thread giver([&beside] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    beside.shrink(beside.bytes());
  });
  MemoryShare share(ceiling);
  GlobWork work(kGlobBudget, {}, &share);
  const auto found = glob_workspaces({root}, "**/*", std::nullopt, {}, work);
  giver.join();
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(found->matches.size(), 203U);
}

// What a call's work allocates on its thread is counted where it is allocated, whether a holder
// counted it or not: beyond the allowance it is drawn from the ceiling, and once the ceiling has
// no room the work stops with the ceiling's text; what it frees is given back as it counts on.
TEST(RunnerMemory, WhatAWorksThreadAllocatesIsDrawnFromTheCeilingBeyondAnAllowance) {
  const auto ceiling = std::make_shared<MemoryCeiling>(4 * kMiB);
  // A walk older than the one tested: only the oldest waits for room.
  const std::uint64_t older = ceiling->begin_walk();
  MemoryShare share(ceiling);
  AllocationAccount account;
  const AllocationScope scope(&account);
  DrawnMemory memory(&share, &account, {});
  auto uncounted = std::make_unique<std::vector<char>>(3 * kMiB);
  EXPECT_TRUE(memory.cover_allocations());
  EXPECT_GE(share.bytes(), 2 * kMiB);
  EXPECT_LE(share.bytes(), 3 * kMiB);
  auto more = std::make_unique<std::vector<char>>(3 * kMiB);
  EXPECT_FALSE(memory.cover_allocations());
  EXPECT_TRUE(memory.out_of_room());
  EXPECT_EQ(memory.exceeded_text(), held_too_much(4 * kMiB));
  EXPECT_LE(ceiling->held(), 4 * kMiB);
  more.reset();
  uncounted.reset();
  EXPECT_LE(account.net(), static_cast<std::int64_t>(kMiB / 4));
  ceiling->end_walk(older);
}

// A session's calls through the runner's own queue, with an outgoing queue that no one reads
// until the test takes the answers.
class Dispatch : public ::testing::Test {
protected:
  Dispatch() {
    context->memory = std::make_shared<MemoryCeiling>(kCapacity);
    call_context.outgoing = std::make_shared<OutgoingChannel>(runtime.context(), 16);
  }

  RunnerDownMsg::ToolCall call(std::string tool, json args) {
    return {base::Uuid::generate_v4(), std::move(tool), std::move(args), std::nullopt};
  }

  OutgoingMessage take() { return runtime.run(take(call_context.outgoing)); }

  static boost::asio::awaitable<OutgoingMessage> take(std::shared_ptr<OutgoingChannel> channel) {
    co_return co_await channel->async_receive(boost::asio::use_awaitable);
  }

  // Whether the ceiling holds nothing within a second: a call's task gives its arguments' share
  // back as it ends, just after its answer was taken.
  bool nothing_held_soon() const {
    for (int waited = 0; context->memory->held() > 0 && waited < 100; ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return context->memory->held() == 0;
  }

  static std::string error_text(const OutgoingMessage& answer) {
    const auto& result = std::get<RunnerUpMsg::ToolResult>(answer.message.value);
    return result.ok ? std::string() : result.output.at("error").get<std::string>();
  }

  // Sixteen calls submitted at once, all taken before any runs; their answers, taken but kept as a
  // session keeps one until it has written it.
  std::vector<OutgoingMessage> sixteen(const std::string& tool, const json& args) {
    const auto queue = std::make_shared<ToolCallQueue>(runtime.context().get_executor());
    SessionCalls calls(queue, {});
    std::latch release(1);
    hold_the_pool(release);
    std::optional<std::string> refused;
    for (int i = 0; i < 16 && !refused; ++i) {
      refused = calls.submit(call_context, call(tool, args));
    }
    release.count_down();
    EXPECT_FALSE(refused) << *refused;
    std::vector<OutgoingMessage> answers;
    for (int i = 0; i < 16 && !refused; ++i) {
      answers.push_back(take());
    }
    return answers;
  }

  // The answers whose error is not `stopped`; every other answer must be that error.
  static std::vector<std::string> answered(const std::vector<OutgoingMessage>& answers,
                                           const std::string& stopped) {
    std::vector<std::string> others;
    for (const auto& answer : answers) {
      const auto& result = std::get<RunnerUpMsg::ToolResult>(answer.message.value);
      const std::string text = result.ok ? result.output.dump() : error_text(answer);
      if (text != stopped) {
        others.push_back(text);
      }
    }
    return others;
  }

  // Holds every thread of the runtime's pool until `release` counts down, so that calls submitted
  // meanwhile are all taken before any walk starts (on a loaded machine the first walks could
  // otherwise fill the ceiling while the later calls are still being submitted).
  void hold_the_pool(std::latch& release) {
    for (std::size_t i = 0; i < kPoolThreads; ++i) {
      boost::asio::post(runtime.blocking(), [&release] { release.wait(); });
    }
  }

  static constexpr std::size_t kCapacity = 2 * kMiB;
  static constexpr std::size_t kPoolThreads = 16;
  TempTree tree;
  Runtime runtime{kPoolThreads};
  std::vector<fs::path> roots{long_matches_tree(tree, 300)};
  std::shared_ptr<ToolContext> context = std::make_shared<ToolContext>(roots, runtime.blocking());
  ToolCallContext call_context = session_call_context(ToolSettings{roots}, context,
                                                      std::make_shared<NoLocalApprover>(), false);
};

TEST_F(Dispatch, SixteenGlobsAtOnceHoldNoMoreThanTheRunnersCeilingUntilTheirAnswersAreWritten) {
  // The answers are taken but kept, as a session keeps one until it has written it.
  std::vector<OutgoingMessage> answers = sixteen("fs.glob", {{"pattern", "**/*"}});
  ASSERT_EQ(answers.size(), 16U);
  std::size_t answered = 0;
  for (const auto& answer : answers) {
    const std::string error = error_text(answer);
    if (error.empty()) {
      ++answered;
    } else {
      EXPECT_EQ(error, "glob search stopped: " + held_too_much(kCapacity));
    }
  }
  // Each answer is several hundred kB, so a few fit and the others stop; errors are so small
  // that they are taken whatever is held.
  EXPECT_GE(answered, 1U);
  EXPECT_LT(answered, 16U);
  EXPECT_LE(context->memory->peak(), kCapacity + 16 * 1024);
  // Beside the answers, only the small arguments of calls whose tasks are still ending.
  std::size_t held = 0;
  for (const auto& answer : answers) {
    held += answer.held.bytes();
  }
  EXPECT_GE(context->memory->held(), held);
  EXPECT_LE(context->memory->held(), held + 16 * 1024);
  answers.clear();
  EXPECT_TRUE(nothing_held_soon());
}

TEST_F(Dispatch, TheArgumentsOfTheCallsTakenHoldTheirPartUntilEachIsAnswered) {
  const auto queue = std::make_shared<ToolCallQueue>(runtime.context().get_executor());
  std::optional<SessionCalls> calls(std::in_place, queue, std::stop_token{});
  // No room in the outgoing queue: each call waits there until its answer is taken.
  call_context.outgoing = std::make_shared<OutgoingChannel>(runtime.context(), 0);
  // Arguments of 700 kB beside the path: two fit in the ceiling, a third does not.
  const json args = {{"path", "."}, {"padding", std::string(700'000, 'p')}};
  ASSERT_FALSE(calls->submit(call_context, call("fs.list", args)));
  ASSERT_FALSE(calls->submit(call_context, call("fs.list", args)));
  EXPECT_EQ(calls->submit(call_context, call("fs.list", args)),
            "runner busy: " + held_too_much(kCapacity));
  EXPECT_LE(context->memory->peak(), kCapacity);
  // Once answered (and the answers gone), nothing is held.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(error_text(take()), "");
  }
  calls.reset();
  EXPECT_TRUE(nothing_held_soon());
}

TEST_F(Dispatch, AnAnswerWithNoRoomIsReplacedByAnErrorAndASmallOneIsAlwaysTaken) {
  // 400 kB of control characters: 2.4 MB once escaped for the tunnel.
  tree.file(roots[0] / "controls.txt", std::string(400'000, '\x01'));
  runtime.run(run_tool_call(call_context, call("fs.read", {{"path", "controls.txt"}})));
  const OutgoingMessage refused = take();
  EXPECT_EQ(error_text(refused), "fs.read answer not sent: " + held_too_much(kCapacity));

  MemoryShare everything(context->memory);
  ASSERT_TRUE(everything.grow(kCapacity - refused.held.bytes()));
  runtime.run(run_tool_call(call_context, call("fs.list", {{"path", "."}})));
  const OutgoingMessage small = take();
  EXPECT_EQ(error_text(small), "");
  EXPECT_GT(context->memory->held(), kCapacity);

  context->memory = std::make_shared<MemoryCeiling>(); // the runner's own: 64 MB
  runtime.run(run_tool_call(call_context, call("fs.read", {{"path", "controls.txt"}})));
  EXPECT_EQ(error_text(take()), "");
}

// Sessions that end while their answers wait: forty reads of 512 KiB that nobody takes, so that
// sixteen answers wait in the queue, sixteen wait to be queued and eight calls wait to run. Each
// end gives back everything they held, and the next session's calls find the ceiling whole.
TEST_F(Dispatch, ASessionThatEndsWithAnswersWaitingGivesBackAllTheyHeld) {
  context->memory = std::make_shared<MemoryCeiling>(); // the runner's own: 64 MiB
  tree.file(roots[0] / "half.txt", std::string(std::size_t{512} << 10U, 'h'));
  const json read = {{"path", "half.txt"}};
  const auto queue = std::make_shared<ToolCallQueue>(runtime.context().get_executor());
  for (int session = 0; session < 3; ++session) {
    call_context.outgoing =
        std::make_shared<OutgoingChannel>(runtime.context(), kOutgoingQueueCapacity);
    SessionCalls calls(queue, {});
    for (int i = 0; i < 40; ++i) {
      ASSERT_FALSE(calls.submit(call_context, call("fs.read", read)));
    }
    // Thirty-two answers of a megabyte (the file's text and its serialised form).
    ASSERT_TRUE(test_support::eventually([&] { return context->memory->held() >= 32 * kMiB; }))
        << context->memory->held();
    EXPECT_EQ(queue->running(), kMaxRunningToolCalls);
    EXPECT_EQ(queue->waiting(), 8U);
    end_session(calls, *call_context.outgoing);
    call_context.outgoing.reset();
    EXPECT_TRUE(nothing_held_soon()) << "session " << session << ": " << context->memory->held();
    EXPECT_EQ(queue->running(), 0U);
  }

  call_context.outgoing =
      std::make_shared<OutgoingChannel>(runtime.context(), kOutgoingQueueCapacity);
  SessionCalls calls(queue, {});
  for (std::size_t i = 0; i < kMaxRunningToolCalls; ++i) {
    ASSERT_FALSE(calls.submit(call_context, call("fs.read", read)));
  }
  for (std::size_t i = 0; i < kMaxRunningToolCalls; ++i) {
    EXPECT_EQ(error_text(take()), "");
  }
}

// What the file tools and the glob hold while they work is drawn from the ceiling too: the names
// that a listing keeps to match U+FFFD, the links' targets a resolution remembers (for "fs.read",
// and for "fs.write" while the gate learns where it lands, before any approval), and the matchers
// a pattern of distinct bracket expressions builds. Sixteen such calls at once: the ceiling never
// counts more than it holds, the calls beyond it stop with its text, and the others answer.
TEST_F(Dispatch, WhatTheFileToolsAndTheGlobHoldWhileTheyWorkIsDrawnFromTheCeiling) {
  const fs::path root = roots[0];
  // 5,000 names of 240 bytes that are no UTF-8, and the one that "\uFFFD" names.
  tree.file(root / "big" / "\xFF", "found");
  for (int i = 0; i < 5000; ++i) {
    tree.file(root / "big" / ("\xFE" + std::string(235, 'n') + std::to_string(1000 + i)));
  }
  // 400 links whose targets are 3.9 kB paths down a chain of 16 folders of 240-byte names.
  std::string chain = "c";
  for (int level = 0; level < 16; ++level) {
    chain += "/" + std::string(240, static_cast<char>('a' + level));
  }
  tree.dir(root / chain);
  std::string through = "l/";
  for (int i = 0; i < 400; ++i) {
    const std::string name = "k" + std::to_string(1000 + i);
    tree.link(root / "l" / name, "../" + chain);
    through += name + "/y\\z/../../../";
  }
  // 1,000 distinct bracket expressions down a chain of 1,000 folders.
  std::string brackets;
  for (int i = 0; i < 1000; ++i) {
    std::string upper;
    base::utf8::append(upper, static_cast<char32_t>(0x101 + i));
    brackets += "[!\u0100-" + upper + "]/";
  }
  const DeepFolders deep = make_deep_folders(tree.dir(root / "deep"), 1000, 1);
  struct Case {
    const char* tool;
    json args;
    std::string stopped;
    std::string answer;
  };
  const std::string resolution = "path resolution stopped: " + held_too_much(kCapacity);
  const Case cases[] = {
      {"fs.read", {{"path", "big/\uFFFD"}}, resolution, R"({"content":"found"})"},
      {"fs.read",
       {{"path", through + "x.txt"}},
       resolution,
       "No such file or directory (os error 2)"},
      {"fs.write",
       {{"path", through + "x.txt"}, {"content", "x"}},
       resolution,
       "fs.write requires approval (ask_once) for this workspace"},
      {"fs.glob",
       {{"pattern", "deep/" + brackets.substr(0, brackets.size() - 1)}},
       "glob search stopped: " + held_too_much(kCapacity),
       R"({"matches":["deep/)" + deep.below.substr(0, deep.below.size() - 1) +
           R"("],"truncated":false})"},
  };
  for (const auto& c : cases) {
    std::vector<OutgoingMessage> answers = sixteen(c.tool, c.args);
    const auto others = answered(answers, c.stopped);
    EXPECT_GE(others.size(), 1U) << c.tool;
    EXPECT_LT(others.size(), 16U) << c.tool;
    for (const auto& other : others) {
      EXPECT_EQ(other, c.answer) << c.tool;
    }
    EXPECT_LE(context->memory->peak(), kCapacity + 64 * 1024) << c.tool;
    answers.clear();
    EXPECT_TRUE(nothing_held_soon()) << c.tool;
    context->memory = std::make_shared<MemoryCeiling>(kCapacity);
  }
}

// A call taken from a frame holds the frame's text and what its arguments will hold while it
// waits; its task then builds the arguments, frees the text, and holds only what they do.
TEST_F(Dispatch, ACallWaitsWithItsFramesTextAndHoldsOnlyItsBuiltArgumentsOnceBuilt) {
  const auto queue = std::make_shared<ToolCallQueue>(runtime.context().get_executor(), 1);
  std::optional<SessionCalls> calls(std::in_place, queue, std::stop_token{});
  call_context.outgoing = std::make_shared<OutgoingChannel>(runtime.context(), 0);
  // The first call holds the one slot until its answer is taken.
  ASSERT_FALSE(calls->submit(call_context, call("fs.list", {{"path", "."}})));

  // A megabyte the arguments do not need stands beside them in the frame.
  std::string frame = R"({"type":"tool_call","data":{"id":")" +
                      base::Uuid::generate_v4().to_string() +
                      R"(","tool":"fs.list","args":{"path":"."},"skipped":")" +
                      std::string(1'000'000, 'x') + R"("}})";
  auto measured = measure_down_msg(frame);
  ASSERT_TRUE(measured.ok()) << measured.error();
  const auto& head = std::get<MeasuredDownMsg::ToolCall>(measured->value);
  CallArguments args(std::move(frame), head.args);
  const std::size_t waiting = args.held_bytes();
  EXPECT_GT(waiting, 1'000'000U);
  const std::size_t before = context->memory->held();
  ASSERT_FALSE(calls->submit(call_context,
                             IncomingToolCall{head.id, head.tool, std::move(args), std::nullopt}));
  EXPECT_EQ(queue->waiting(), 1U);
  EXPECT_EQ(context->memory->held(), before + waiting);

  EXPECT_EQ(error_text(take()), "");
  // Only the small built arguments and the answer that waits to be taken.
  ASSERT_TRUE(test_support::eventually([&] { return context->memory->held() < 100'000; }))
      << context->memory->held();
  EXPECT_EQ(error_text(take()), ""); // "." was listed: the arguments read as they were sent
  calls.reset();
  EXPECT_TRUE(nothing_held_soon());
}

} // namespace
