/*
 * Tests the tool-call gate: the shell metacharacter check and allow-list matching feed
 * check_policy, which decides each call from the policy in force, the call's gathered facts, an
 * approval flag and a set of workspace roots already approved once. The Gate fixture builds a
 * ToolContext over two temporary roots and always calls gather_gate_facts before check_policy.
 * ToolCalls adds session contexts, an approver and an outgoing channel, so whole calls run through
 * run_tool_call and their queued results are taken back. Policies are swapped with replace_policy
 * between checks, and throwing while a lock is held stands for a failed holder.
 */
#include "base/log.hpp"
#include "budget/allocation_account.hpp"
#include "tools_test_support.hpp"
#include "trelm_chat_runner/tools/gate.hpp"

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using namespace tools_test;
using nlohmann::json;
using namespace std::chrono_literals;
using trelm_chat_runner::tools::AllocationAccount;
using trelm_chat_runner::tools::AllocationScope;
using trelm_chat_runner::tools::allowlist_allows;
using trelm_chat_runner::tools::ApprovedRoots;
using trelm_chat_runner::tools::Approver;
using trelm_chat_runner::tools::check_policy;
using trelm_chat_runner::tools::current_policy;
using trelm_chat_runner::tools::gather_gate_facts;
using trelm_chat_runner::tools::has_shell_metachar;
using trelm_chat_runner::tools::MemoryCeiling;
using trelm_chat_runner::tools::MemoryShare;
using trelm_chat_runner::tools::NoLocalApprover;
using trelm_chat_runner::tools::OutgoingChannel;
using trelm_chat_runner::tools::OutgoingMessage;
using trelm_chat_runner::tools::PolicyInForce;
using trelm_chat_runner::tools::replace_policy;
using trelm_chat_runner::tools::run_tool_call;
using trelm_chat_runner::tools::session_call_context;
using trelm_chat_runner::tools::ToolCallContext;
using trelm_chat_runner::tools::ToolContext;
using trelm_chat_runner::tools::ToolSettings;
using trelm_chat_runner::tunnel::RunnerDownMsg;
using trelm_chat_runner::tunnel::RunnerPolicy;
using trelm_chat_runner::tunnel::RunnerUpMsg;

// Results are compared to these texts exactly, so any change of wording in the gate must be made
// here too.
const std::string kAskShell = "shell.exec requires approval for every command (ask)";
const std::string kNotAllowlisted = "shell.exec command is not allowlisted (needs approval)";
const std::string kAskOnce = "fs.write requires approval (ask_once) for this workspace";
const std::string kAskWrite = "fs.write requires approval for every write (ask)";

// Each of the thirteen strings holds exactly one metacharacter. The negative line packs quotes,
// glob characters, tilde, brackets, backslash and a tab together to show that none of those count.
TEST(ShellMetachar, CountsExactlyThirteenCharacters) {
  for (const char* text : {"a\nb", "a\rb", "$HOME", "a&b", "(a", "a)", "a;b", "a<b", "a>b", "`a`",
                           "{a", "a|b", "a}"}) {
    EXPECT_TRUE(has_shell_metachar(text)) << text;
  }
  EXPECT_FALSE(has_shell_metachar("ls -la 'x' \"y\" * ? % ^ ! # ~ [a] \\ \t"));
}

TEST(Allowlist, MatchesWholeLeadingWordsOfTrimmedEntries) {
  struct Case {
    std::vector<std::string> allowlist;
    std::string command;
    bool allowed;
  };
  const std::vector<std::string> git{"git status"};
  // The cases trace the rule: entry and command are both trimmed, then the command must equal the
  // entry or continue it with a space or tab. Case matters, a shorter command never matches, and a
  // blank entry matches nothing, not even an empty command.
  const Case cases[] = {
      {git, "git status", true},
      {git, "git status --short", true},
      {git, "   git status --short", true},
      {git, "\xE3\x80\x80git status", true}, // Unicode white space before the command
      {git, "git status\tmore", true},
      {git, "git status ", true},
      {git, "gitstatus", false},
      {git, "git statusx", false},
      {git, "git status;", false}, // the prefix is followed by neither space nor tab
      {git, "Git status", false},
      {git, "git", false},
      {{"   "}, "git status", false},
      {{""}, "", false},
      {{"  git status \t"}, "git status -s", true},
      {{"ls", "git status"}, "git status", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(allowlist_allows(c.allowlist, c.command), c.allowed) << c.command;
  }
}

// Only w2 holds existing.txt, which lets a test tell which root a write resolves under. roots_set
// starts empty and collects the roots approved under ask_once across the checks of one test.
class Gate : public ::testing::Test {
protected:
  Gate() { tree.file("w2/existing.txt", "old"); }

  // Facts are gathered first because check_policy takes them as an argument. approved stands for
  // an approval that came with the call.
  base::Result<void> check(const std::string& tool, const json& args, bool approved) {
    return check_policy(*context, gather_gate_facts(*context, tool, args), tool, args, approved,
                        roots_set);
  }

  TempTree tree;
  Runtime runtime;
  // Members are initialized in declaration order, so roots and context can use tree and runtime
  // only because those are declared above them.
  std::vector<fs::path> roots{tree.dir("w1"), tree.dir("w2")};
  std::shared_ptr<ToolContext> context = std::make_shared<ToolContext>(roots, runtime.blocking());
  std::set<fs::path> roots_set;
};

TEST_F(Gate, DecidesEveryToolUnderEveryMode) {
  struct Case {
    RunnerPolicy policy;
    std::string tool;
    json args;
    bool approved;
    std::string error; // "" when the call passes
  };
  // A RunnerPolicy lists the shell mode, the allow-list and the write mode. odd misspells both
  // modes' case: its shell mode falls back to asking for every command and its write mode to
  // asking for every write, as the cases below show.
  const RunnerPolicy ask{"ask", {}, "ask"};
  const RunnerPolicy allow{"allowlist", {"git status", "ls"}, "auto"};
  const RunnerPolicy odd{"Allowlist", {"ls"}, "ASK_ONCE"};
  const json ls = {{"command", "ls"}};
  const json write = {{"path", "new.txt"}, {"content", "x"}};
  // Approval lets any well-formed command run, even one with ';'. Under the allow-list, a matching
  // prefix followed by a newline, pipe or ';' is still refused. "auto" passes a write with no
  // arguments at all.
  const Case cases[] = {
      // Reading tools pass whatever the policy.
      {ask, "fs.read", nullptr, false, ""},
      {ask, "fs.list", nullptr, false, ""},
      {ask, "fs.glob", nullptr, false, ""},
      // Shell.
      {ask, "shell.exec", ls, false, kAskShell},
      {ask, "shell.exec", ls, true, ""},
      {ask, "shell.exec", {{"command", "rm -rf x; y"}}, true, ""},
      {ask, "shell.exec", {{"command", 5}}, true, "shell.exec requires a 'command'"},
      {ask, "shell.exec", nullptr, false, "shell.exec requires a 'command'"},
      {allow, "shell.exec", {{"command", "git status --short"}}, false, ""},
      {allow, "shell.exec", {{"command", "ls\n"}}, false, kNotAllowlisted},
      {allow, "shell.exec", {{"command", "git status | more"}}, false, kNotAllowlisted},
      {allow, "shell.exec", {{"command", "git status; ls"}}, false, kNotAllowlisted},
      {allow, "shell.exec", {{"command", "cat x"}}, false, kNotAllowlisted},
      {allow, "shell.exec", {{"command", "cat x | y"}}, true, ""},
      {odd, "shell.exec", ls, false, kAskShell}, // mode compared exactly
      // Writes.
      {allow, "fs.write", nullptr, false, ""}, // "auto" does not look at the path
      {ask, "fs.write", write, false, kAskWrite},
      {ask, "fs.write", write, true, ""},
      {odd, "fs.write", write, false, kAskWrite},
      {odd, "fs.write", write, true, ""},
      // Names are exact.
      {ask, "Shell.exec", ls, true, "unknown tool: Shell.exec"},
      {ask, "fs.read ", ls, true, "unknown tool: fs.read "},
  };
  // Each case installs its own policy, so no case inherits the one before.
  for (const auto& c : cases) {
    replace_policy(*context, c.policy);
    const auto decided = check(c.tool, c.args, c.approved);
    EXPECT_EQ(decided.ok() ? "" : decided.error(), c.error) << c.tool << " " << c.args.dump();
  }
}

// The default policy asks once per root for writes, as the first step's refusal shows.
TEST_F(Gate, AskOnceRemembersEachRootItsApprovalWasGivenFor) {
  replace_policy(*context, trelm_chat_runner::tunnel::default_policy());
  const json in_w1 = {{"path", "a.txt"}};
  const json in_w2 = {{"path", "existing.txt"}}; // exists only under the second root
  struct Step {
    json args;
    bool approved;
    std::string error;
  };
  // An approval does not let a bad path through: absolute paths, escaping paths and a non-string
  // path are refused, and none of them records its root.
  const Step steps[] = {
      {in_w1, false, kAskOnce},
      {{{"path", "/etc/passwd"}}, true, "absolute paths are not allowed: /etc/passwd"},
      {{{"path", "a/b/c.txt"}}, true, "path escapes the workspace: a/b/c.txt"},
      {{{"path", 1}}, true, "fs.write requires a 'path'"},
      {in_w1, true, ""},  // recorded
      {in_w1, false, ""}, // remembered
      {{{"path", "other.txt"}}, false, ""},
      {in_w2, false, ""}, // resolves under the first root too
  };
  for (const auto& step : steps) {
    const auto decided = check("fs.write", step.args, step.approved);
    EXPECT_EQ(decided.ok() ? "" : decided.error(), step.error) << step.args.dump();
  }
  // Only the first root was recorded, because every path resolved under roots[0], including
  // existing.txt, which exists only under w2.
  EXPECT_EQ(roots_set, std::set<fs::path>{roots[0]});

  // A root of its own needs its own approval.
  const auto second_only =
      std::make_shared<ToolContext>(std::vector<fs::path>{roots[1]}, runtime.blocking());
  // A context whose only root is w2 does not find w2 in the shared set, so it is refused although
  // the set is not empty.
  const json args = {{"path", "x.txt"}};
  EXPECT_EQ(check_policy(*second_only, gather_gate_facts(*second_only, "fs.write", args),
                         "fs.write", args, false, roots_set)
                .error(),
            kAskOnce);
}

// Throwing while the guard from context->policy.lock() is alive marks the lock poisoned. The later
// replace_policy is then ignored, and shell and write checks fail even when approved. Reading
// tools and unknown names are still decided, because they do not need the policy.
TEST_F(Gate, BrokenLocksRefuseAndKeepTheOldPolicy) {
  replace_policy(*context, RunnerPolicy{"ask", {}, "auto"});
  try {
    auto held = context->policy.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  replace_policy(*context, RunnerPolicy{"allowlist", {"ls"}, "auto"}); // dropped
  EXPECT_EQ(check("shell.exec", {{"command", "ls"}}, true).error(), "policy lock poisoned");
  EXPECT_EQ(check("fs.write", {{"path", "x"}}, true).error(), "policy lock poisoned");
  EXPECT_TRUE(check("fs.read", nullptr, false).ok());
  EXPECT_EQ(check("nope", nullptr, true).error(), "unknown tool: nope");
}

// The policy in force is one value that the calls read where it stands: a check under a long
// allow-list or a long write mode allocates nothing of it, and a policy replaced while a call
// still reads it stays whole, with its share of the ceiling, until that call lets it go.
TEST_F(Gate, CallsReadThePolicyInForceWithoutCopyingIt) {
  // 200,000 entries of 40 bytes come to about 8 MB, far above the 4,096-byte peak one check may
  // allocate, so any copy of the list or of the 1,000,000-byte write mode shows up in the account.
  std::vector<std::string> allowlist(200'000, std::string(40, 'a'));
  allowlist.emplace_back("printf");
  const auto ceiling = std::make_shared<MemoryCeiling>();
  // The 1,000,000 bytes are charged to the ceiling and handed over with the policy, so the charge
  // lasts as long as that policy value does.
  MemoryShare share(ceiling);
  ASSERT_TRUE(share.grow(1'000'000));
  replace_policy(*context, RunnerPolicy{"allowlist", allowlist, std::string(1'000'000, 'm')},
                 std::move(share));
  struct Case {
    std::string tool;
    json args;
    std::string error;
  };
  const Case cases[] = {
      {"shell.exec", {{"command", "printf ok"}}, ""},
      {"shell.exec", {{"command", "cat x"}}, kNotAllowlisted},
      {"fs.write", {{"path", "new.txt"}}, kAskWrite},
  };
  for (const auto& c : cases) {
    AllocationAccount account;
    base::Result<void> decided;
    {
      // Only allocations made while scope lives are counted, and it ends before the result is
      // compared, so EXPECT_EQ's own allocations stay out of account.
      AllocationScope scope(&account);
      decided = check(c.tool, c.args, false);
    }
    EXPECT_EQ(decided.ok() ? "" : decided.error(), c.error) << c.tool;
    EXPECT_LT(account.peak(), 4096) << c.tool << ": the check copied the policy";
  }

  // The handle from current_policy keeps the replaced policy whole with its share: the ceiling
  // still holds 1,000,000 bytes, while new checks already see the ask policy. The share is
  // released only by reset.
  auto found = current_policy(*context);
  ASSERT_TRUE(found.ok());
  PolicyInForce reading = std::move(*found);
  replace_policy(*context, RunnerPolicy{"ask", {}, "auto"});
  EXPECT_EQ(reading->shell_allowlist.size(), allowlist.size());
  EXPECT_EQ(ceiling->held(), 1'000'000U) << "the replaced policy gave its share back too soon";
  EXPECT_EQ(check("shell.exec", {{"command", "printf ok"}}, false).error(), kAskShell);
  reading.reset();
  EXPECT_EQ(ceiling->held(), 0U);
}

// Records the approver's questions and answers with a fixed answer.
class RecordingApprover final : public Approver {
public:
  // The mutex guards questions_, because approve may be called from a call's own thread while the
  // test reads questions(). Each question is kept as "tool / summary".
  explicit RecordingApprover(bool answer) : answer_(answer) {}
  bool approve(std::string_view tool, std::string_view summary) override {
    std::lock_guard lock(mutex_);
    questions_.emplace_back(std::string(tool) + " / " + std::string(summary));
    return answer_;
  }
  std::vector<std::string> questions() {
    std::lock_guard lock(mutex_);
    return questions_;
  }

private:
  bool answer_;
  std::mutex mutex_;
  std::vector<std::string> questions_;
};

class ToolCalls : public Gate {
protected:
  // Each session makes a new call context around the fixture's shared ToolContext, with its own
  // approved-roots set. Its outgoing channel is replaced by one of capacity 16 on the runtime's
  // context.
  ToolCallContext
  session(std::shared_ptr<Approver> approver = std::make_shared<NoLocalApprover>()) {
    ToolCallContext call_context =
        session_call_context(ToolSettings{roots, 2s, 1s}, context, std::move(approver), false);
    call_context.outgoing = std::make_shared<OutgoingChannel>(runtime.context(), 16);
    return call_context;
  }

  // Runs one call to its end and takes the result it queued.
  RunnerUpMsg::ToolResult call(const ToolCallContext& call_context, std::string tool, json args,
                               bool approved = false) {
    // A call counts as approved only when approval_id is set, which is why the flag sets a fresh
    // id.
    RunnerDownMsg::ToolCall call{base::Uuid::generate_v4(), std::move(tool), std::move(args),
                                 std::nullopt};
    if (approved) {
      call.approval_id = base::Uuid::generate_v4();
    }
    runtime.run(run_tool_call(call_context, call));
    // The result is taken only after the call ends; this works because the channel of 16 has room,
    // so queuing does not wait.
    auto taken = runtime.run(take(call_context.outgoing));
    auto& result = std::get<RunnerUpMsg::ToolResult>(taken.value);
    EXPECT_EQ(result.id, call.id);
    return result;
  }

  static boost::asio::awaitable<RunnerUpMsg> take(std::shared_ptr<OutgoingChannel> channel) {
    auto queued = co_await channel->async_receive(boost::asio::use_awaitable);
    co_return std::move(queued.message);
  }
};

// The approver always says no, so each gate refusal without an approval id ends in an error result
// after one question. Malformed and unknown calls are asked about too; a command that is not a
// string gives an empty summary. Operating-system errors from fs.read pass through as text.
TEST_F(ToolCalls, RefusalsAndFailuresBecomeErrorResults) {
  const auto approver = std::make_shared<RecordingApprover>(false);
  const auto context_ = session(approver);
  struct Case {
    std::string tool;
    json args;
    bool approved;
    bool ok;
    json output;
  };
  tree.file("w1/hello.txt", "hi");
  const Case cases[] = {
      {"shell.exec", {{"command", "echo hi"}}, false, false, {{"error", kAskShell}}},
      {"fs.write", {{"path", "x.txt"}, {"content", "x"}}, false, false, {{"error", kAskOnce}}},
      {"shell.exec",
       {{"command", 5}},
       false,
       false,
       {{"error", "shell.exec requires a 'command'"}}},
      {"nope", {{"pattern", "*.txt"}}, false, false, {{"error", "unknown tool: nope"}}},
      {"fs.read", {{"path", "hello.txt"}}, false, true, {{"content", "hi"}}},
      {"fs.read",
       {{"path", "missing.txt"}},
       false,
       false,
       {{"error", "No such file or directory (os error 2)"}}},
      {"shell.exec",
       {{"command", "echo hi"}},
       true,
       true,
       {{"exit_code", 0}, {"stderr", ""}, {"stdout", "hi\n"}, {"timed_out", false}}},
      {"fs.write",
       {{"path", "/x"}, {"content", "x"}},
       true,
       false,
       {{"error", "absolute paths are not allowed: /x"}}},
  };
  for (const auto& c : cases) {
    const auto result = call(context_, c.tool, c.args, c.approved);
    EXPECT_EQ(result.ok, c.ok) << c.tool << " " << c.args.dump();
    EXPECT_EQ(result.output, c.output) << c.tool << " " << c.args.dump();
  }
  // Only refusals without an approval id reach the approver, once each.
  EXPECT_EQ(
      approver->questions(),
      (std::vector<std::string>{"shell.exec / shell.exec: echo hi", "fs.write / fs.write: x.txt",
                                "shell.exec / shell.exec: ", "nope / nope: *.txt"}));
}

TEST_F(ToolCalls, ALocalYesLetsTheCallRun) {
  const auto approver = std::make_shared<RecordingApprover>(true);
  // A local yes turns the ask_once refusal into a run, and the file lands under the first root.
  const auto result = call(session(approver), "fs.write", {{"path", "y.txt"}, {"content", "yes"}});
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(read_file(roots[0] / "y.txt"), "yes");
}

// The first write is approved with a folder as its path, so the root is recorded before the write
// fails. Later unapproved writes in the session pass, and a copied context sees the same set. A
// new session starts with an empty set and is refused.
TEST_F(ToolCalls, AskOnceLastsForOneSessionAndSurvivesAFailedWrite) {
  tree.dir("w1/folder");
  auto first = session();
  // Approved, recorded before the tool runs, and the write itself fails.
  EXPECT_FALSE(call(first, "fs.write", {{"path", "folder"}, {"content", "x"}}, true).ok);
  EXPECT_TRUE(call(first, "fs.write", {{"path", "a.txt"}, {"content", "x"}}).ok);
  // A copy of the same session's context shares the set.
  const auto copy = first;
  EXPECT_TRUE(call(copy, "fs.write", {{"path", "b.txt"}, {"content", "x"}}).ok);

  auto reconnected = session();
  EXPECT_EQ(call(reconnected, "fs.write", {{"path", "c.txt"}, {"content", "x"}}).output,
            json({{"error", kAskOnce}}));
}

// An "ask_once" write's path is resolved on the blocking pool with no lock held: while it waits
// there (here: for a pool the test holds), every other call passes the gate and is answered.
TEST_F(ToolCalls, AWritesPathIsResolvedOnThePoolWithNoLockHeld) {
  auto calls = session();
  std::mutex mutex;
  std::condition_variable changed;
  int holding = 0;
  bool release = false;
  // Two parked tasks fill the pool, which the loop's comment gives as two threads. Each waits
  // until release is set.
  for (int i = 0; i < 2; ++i) { // every thread of the test runtime's pool
    boost::asio::post(runtime.blocking(), [&] {
      std::unique_lock lock(mutex);
      ++holding;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
    });
  }
  auto let_go = [&] {
    std::lock_guard lock(mutex);
    release = true;
    changed.notify_all();
  };
  // Whatever happens below, the pool is let go before the runtime waits for it.
  const std::shared_ptr<void> let_go_on_exit(nullptr, [&](void*) { let_go(); });
  {
    std::unique_lock lock(mutex);
    // Waiting until holding reaches 2 makes sure both threads are parked before the write starts,
    // so its path resolution must wait for the pool.
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return holding == 2; }));
  }
  std::promise<void> write_done;
  boost::asio::co_spawn(runtime.context(),
                        run_tool_call(calls, {base::Uuid::generate_v4(),
                                              "fs.write",
                                              {{"path", "held.txt"}, {"content", "x"}},
                                              std::nullopt}),
                        [&](const std::exception_ptr&) { write_done.set_value(); });
  // Eight shell calls are refused and answered while the write still waits, which shows no lock is
  // held during resolution.
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(call(calls, "shell.exec", {{"command", "ls"}}).output, json({{"error", kAskShell}}));
  }
  auto write_finished = write_done.get_future();
  // The write is still pending; after let_go it finishes, and its refusal is the next result in
  // the queue because the session has no approval.
  EXPECT_EQ(write_finished.wait_for(0s), std::future_status::timeout);
  let_go();
  ASSERT_EQ(write_finished.wait_for(10s), std::future_status::ready);
  auto taken = runtime.run(take(calls.outgoing));
  EXPECT_EQ(std::get<RunnerUpMsg::ToolResult>(taken.value).output, json({{"error", kAskOnce}}));
}

TEST_F(ToolCalls, PolicyUpdatesReachLaterCalls) {
  auto calls = session();
  // The session keeps no copy of the policy: replacing it on the shared context changes what the
  // same session decides next.
  EXPECT_FALSE(call(calls, "shell.exec", {{"command", "true"}}).ok);
  replace_policy(*context, RunnerPolicy{"allowlist", {"true"}, "ask_once"});
  EXPECT_TRUE(call(calls, "shell.exec", {{"command", "true"}}).ok);
}

TEST_F(ToolCalls, BrokenApprovalSetRefusesEveryCall) {
  auto calls = session();
  try {
    // Poisoning the approved-roots lock refuses even fs.read, so this set is locked on every call,
    // whatever the tool.
    auto held = calls.approved_roots->lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(call(calls, "fs.read", {{"path", "x"}}).output,
            json({{"error", "approval set poisoned"}}));
}

TEST_F(ToolCalls, AResultForAClosedQueueIsDroppedAfterTheToolRan) {
  auto calls = session();
  calls.outgoing->close();
  RunnerDownMsg::ToolCall call{base::Uuid::generate_v4(),
                               "fs.write",
                               {{"path", "late.txt"}, {"content", "ran"}},
                               base::Uuid::generate_v4()};
  // The approval id lets the write run; the closed queue drops its result instead of blocking, and
  // the file is still written.
  runtime.run(run_tool_call(calls, call)); // ends without waiting for room
  EXPECT_EQ(read_file(roots[0] / "late.txt"), "ran");
}

TEST_F(ToolCalls, AFullQueueMakesTheCallWaitForRoom) {
  // On a loop of the test's own that runs only when polled, whatever a step sets off has
  // happened once the poll returns. The calls are refused at once, so only their results wait.
  boost::asio::io_context loop;
  auto calls = session();
  // With capacity 1, the first refusal fills the queue and the next two calls wait to send their
  // results.
  calls.outgoing = std::make_shared<OutgoingChannel>(loop, 1);
  std::vector<base::Uuid> ids;
  int finished = 0;
  for (int i = 0; i < 3; ++i) {
    ids.push_back(base::Uuid::generate_v4());
    boost::asio::co_spawn(loop,
                          run_tool_call(calls, {ids.back(), "no.such.tool", json::object(),
                                                base::Uuid::generate_v4()}),
                          [&finished](const std::exception_ptr&) { ++finished; });
  }
  loop.poll();
  EXPECT_EQ(finished, 1); // one result queued, two waiting for room

  // Each result taken makes room for the next, in the order the calls came.
  for (int taken = 1; taken <= 3; ++taken) {
    std::optional<RunnerUpMsg> message;
    calls.outgoing->async_receive([&message](boost::system::error_code, OutgoingMessage received) {
      message = std::move(received.message);
    });
    // poll returns once the loop runs out of work and leaves it stopped, so without restart the
    // next poll would do nothing.
    loop.restart(); // a loop that ran out of work stays stopped
    loop.poll();
    ASSERT_TRUE(message.has_value()) << taken;
    EXPECT_EQ(std::get<RunnerUpMsg::ToolResult>(message->value).id, ids[taken - 1]);
    // Taking result k frees room for the next waiting call, which then finishes. For example,
    // after the first take two calls have finished, and the count stays at 3 after the last take.
    EXPECT_EQ(finished, std::min(taken + 1, 3)) << taken;
  }
}

} // namespace
