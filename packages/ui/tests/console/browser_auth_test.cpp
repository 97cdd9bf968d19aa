// Browser sign-in: the state and page URL, reading the callback request, and the loopback listener
// and the whole run over real loopback sockets, with the test playing the browser.

#include "ui/console/browser_auth.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <gtest/gtest.h>
#include <set>
#include <signal.h>
#include <test_support/files.hpp>
#include <test_support/run_task.hpp>
#include <test_support/waits.hpp>

namespace ui::console::browser_auth {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

// Awaiting with this token yields the error code inside a tuple instead of throwing it, so a
// refused connection or a cancelled timer can be inspected or ignored.
constexpr auto as_result = asio::as_tuple(asio::use_awaitable);
// A fixed 32-digit lower-case hex state that the parsing and listener tests treat as the expected
// one.
const std::string state = "c0ffee00c0ffee004000800000000000";

// Takes exactly the three characters after the header name, enough for the 306 and 134 compared
// here, for example "Content-Length: 306\r\n" gives "306". A reply without the header gives "".
std::string content_length(const std::string& reply) {
  const std::string header = "Content-Length: ";
  const auto at = reply.find(header);
  // Returns "" when the header is missing, so a comparison then fails instead of reading past the
  // end.
  return at == std::string::npos ? "" : reply.substr(at + header.size(), 3);
}

bool is_success_page(const std::string& reply) {
  return reply.find("You are signed in") != std::string::npos;
}

// ----- pure parts ------------------------------------------------------------------------------

TEST(BrowserSignInState, IsAVersionFourUuidInThirtyTwoLowerCaseHexDigits) {
  // Two hundred states collected in a set: any repeat would leave it smaller than 200.
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string s = make_browser_sign_in_state();
    ASSERT_EQ(s.size(), 32u);
    EXPECT_EQ(s.find_first_not_of("0123456789abcdef"), std::string::npos) << s;
    // Index 12 is the UUID version digit and index 16 the variant digit, which must be one of 8,
    // 9, a or b.
    EXPECT_EQ(s[12], '4') << s;
    EXPECT_NE(std::string("89ab").find(s[16]), std::string::npos) << s;
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(BrowserSignInUrl, HasExactlyOneSlashBeforeThePagePath) {
  // Zero, one and three trailing slashes must all collapse to the single slash before the page
  // path.
  for (const char* origin :
       {"https://gw.example", "https://gw.example/", "https://gw.example///"}) {
    EXPECT_EQ(browser_sign_in_url(origin, 40123, state),
              "https://gw.example/console/desktop-auth?port=40123&state=" + state)
        << origin;
  }
}

TEST(CallbackRequest, TakesStateAndTokenFromTheFirstLinesQueryAsWritten) {
  struct Case {
    std::string request;
    std::optional<std::string> token; // what the listener accepts
  };
  const std::string S = state;
  // Only the last state parameter counts (state=X then S passes, S then X fails), and keys match
  // case-sensitively. Values stay as written: neither %2B nor + is decoded, and an empty token is
  // refused.
  const Case cases[] = {
      {"GET /?state=" + S + "&token=T HTTP/1.1\r\nHost: x\r\n\r\n", "T"},
      {"POST /callback?token=T&state=" + S + " HTTP/1.1\r\n", "T"},
      {"GET /?state=" + S + "&token= HTTP/1.1\r\n", std::nullopt},
      {"GET /?state=" + S + "&token=a%2Bb HTTP/1.1\r\n", "a%2Bb"},
      {"GET /?state=" + S + "&token=a+b HTTP/1.1\r\n", "a+b"},
      {"GET /?state=X&state=" + S + "&token=T HTTP/1.1\r\n", "T"},
      {"GET /?state=" + S + "&state=X&token=T HTTP/1.1\r\n", std::nullopt},
      {"GET /?State=" + S + "&token=T HTTP/1.1\r\n", std::nullopt},
      {"GET /?state" + S + "&token=T HTTP/1.1\r\n", std::nullopt},
      {"GET /?token=T HTTP/1.1\r\n", std::nullopt},
      {"GET /callback HTTP/1.1\r\n", std::nullopt},
      {"GET", std::nullopt},
      {"", std::nullopt},
      // Runs of any white space separate the pieces; the first line ends at its line feed.
      {"GET \t /?state=" + S + "&token=T\u3000HTTP/1.1", "T"},
      {"GET /?state=" + S + "&token=T\nX /?state=nope", "T"},
      {"GET\n/?state=" + S + "&token=T HTTP/1.1", std::nullopt},
      // A later "=" belongs to the value; the token is what stands after the first one.
      {"GET /?state=" + S + "&token=a=b HTTP/1.1", "a=b"},
  };
  for (const Case& c : cases) {
    // Parsing and the state comparison run together, so each case checks what the listener would
    // finally accept.
    EXPECT_EQ(accepted_token(parse_callback_request(c.request), state), c.token) << c.request;
  }
}

TEST(CallbackRequest, InvalidUtf8InTheStateNeverMatches) {
  std::string expected = state;
  std::string request = "GET /?state=" + state + "&token=T HTTP/1.1";
  // "GET /?state=" is 12 bytes long, so index 12 is the first character of the state.
  request[12] = '\xff';
  expected[0] = '\xff';
  const CallbackRequest parsed = parse_callback_request(request);
  ASSERT_TRUE(parsed.state.has_value());
  // The invalid byte turns into the three-byte replacement character. So even an expected state
  // holding the same raw 0xFF byte cannot match.
  EXPECT_EQ(parsed.state->substr(0, 3), "\xEF\xBF\xBD"); // U+FFFD
  EXPECT_EQ(accepted_token(parsed, expected), std::nullopt);
}

TEST(CallbackReply, IsACompleteHttpAnswerWithTheFixedPages) {
  const std::string success = callback_reply(true);
  const std::string failure = callback_reply(false);
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                           "Content-Length: ";
  EXPECT_EQ(success.substr(0, head.size()), head);
  EXPECT_EQ(content_length(success), "306");
  EXPECT_EQ(content_length(failure), "134");
  // The body starts exactly 306 bytes before the end, which shows the Content-Length equals the
  // body size. The 60 characters compared are the doctype, the meta and the title.
  EXPECT_EQ(success.substr(success.size() - 306, 60),
            "<!doctype html><meta charset=utf-8><title>Trelm Chat</title>");
  EXPECT_TRUE(success.ends_with("You can close this tab.</p></div>"));
  // The failure reply also carries "Connection: close", and its whole tail is fixed text.
  EXPECT_TRUE(failure.ends_with("\r\nConnection: close\r\n\r\n<!doctype html><meta charset=utf-8>"
                                "<title>Trelm Chat</title><body><p>Sign-in could not be verified. "
                                "Please try again from the app.</p>"));
}

// An opener's verdict that is known at once.
BrowserOutcome settled(std::optional<std::string> verdict) {
  // Completes at its first resumption with the given verdict, so the sign-in code sees an opener
  // that has already finished.
  co_return verdict;
}

asio::awaitable<void> pause(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  // When this pause loses a `||` race it is cancelled. Thanks to as_result the aborted wait
  // returns an error code and does not throw.
  static_cast<void>(co_await timer.async_wait(as_result));
}

TEST(OpenUrlInBrowser, HandsOverOnlyWebPages) {
  // Option-like strings, non-web schemes and a malformed http address are all refused with the
  // same message.
  for (const char* url : {"", "-h", "--help", "file:///etc/passwd", "javascript:alert(1)",
                          "mailto:a@b.c", "ftp://x", "httpx://x", "http:/x"}) {
    EXPECT_EQ(test_support::run(open_url_in_browser(url)),
              "could not open the system browser: not a web address")
        << url;
  }
}

// Openers played by small scripts that record their arguments, one per line.
class UrlOpener : public ::testing::Test {
protected:
  // The script writes each argument on its own line into folder/args, then runs `then`. The
  // owner-only permissions include execute, so the path can be started directly.
  std::string opener(const std::string& name, const std::string& then) {
    const auto path = folder.path() / name;
    test_support::write_file(path,
                             "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                 (folder.path() / "args").string() + "'\n" + then + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
  }
  std::string args() { return test_support::read_file(folder.path() / "args"); }

  test_support::TempFolder folder;
};

TEST_F(UrlOpener, ReportsWhetherTheOpenerCouldStartABrowser) {
  struct Case {
    std::string then;
    std::optional<std::string> verdict;
  };
  const Case cases[] = {
      {"exit 0", std::nullopt},
      {"exit 3", "could not open the system browser: fails ended with status 3"},
      {"kill -9 $$", "could not open the system browser: fails ended with status 137"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(test_support::run(run_url_opener(opener("fails", c.then), "https://x.test/")),
              c.verdict)
        << c.then;
  }
  EXPECT_EQ(test_support::run(run_url_opener((folder.path() / "missing").string(), "https://x/")),
            "could not open the system browser: missing was not found");
}

TEST_F(UrlOpener, GetsTheUrlWholeAsItsOneArgument) {
  // The URL holds shell metacharacters. The args file must contain it as a single unchanged line,
  // proving it reached the script as one argument.
  const std::string url = "https://x.test/a?port=1&state=2;echo $(id) `id` \"'\\ *";
  EXPECT_EQ(test_support::run(run_url_opener(opener("browser", "exit 0"), url)), std::nullopt);
  EXPECT_EQ(args(), url + "\n");
}

TEST_F(UrlOpener, ABrowserStillRunningWhenTheWaitEndsIsReapedWhenItEnds) {
  // A browser in the foreground: it keeps running (and lets go of the test's output).
  const auto pid_file = folder.path() / "pid";
  const std::string lingering =
      opener("lingering", "echo $$ > '" + pid_file.string() + ".new'; mv '" + pid_file.string() +
                              ".new' '" + pid_file.string() + "'; exec sleep 30 >/dev/null 2>&1");
  const auto started = std::chrono::steady_clock::now();
  // `||` ends with whichever side finishes first. Index 1 means the 200 ms pause won, so the
  // opener gave no verdict while still running.
  const auto outcome = test_support::run(run_url_opener(lingering, "https://x.test/") ||
                                         pause(std::chrono::milliseconds(200)));
  EXPECT_EQ(outcome.index(), 1u); // still running: no verdict
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  ASSERT_TRUE(test_support::eventually([&] { return std::filesystem::exists(pid_file); }));
  EXPECT_EQ(args(), "https://x.test/\n");
  // A zombie would still answer kill(pid, 0). ESRCH afterwards shows the process was reaped once
  // SIGTERM ended it.
  const pid_t browser = std::stoi(test_support::read_file(pid_file));
  ::kill(browser, SIGTERM);
  // Gone altogether, not left a zombie: nothing of this sign-in is left to reap.
  EXPECT_TRUE(test_support::eventually([&] { return ::kill(browser, 0) == -1 && errno == ESRCH; }));
}

// ----- over loopback ---------------------------------------------------------------------------

// Plays the browser: connects, sends `request` (nothing when empty) and reads the reply until the
// listener closes the connection.
asio::awaitable<std::string> browse(std::uint16_t port, std::string request) {
  // Every failure after connecting is ignored: the read ends at end of stream or on error, and the
  // reply holds whatever arrived before that.
  tcp::socket socket(co_await asio::this_coro::executor);
  const auto [connect_error] =
      co_await socket.async_connect({asio::ip::address_v4::loopback(), port}, as_result);
  if (connect_error) {
    // A failed connect returns the marker "refused" instead of a reply.
    co_return "refused";
  }
  if (!request.empty()) {
    static_cast<void>(co_await asio::async_write(socket, asio::buffer(request), as_result));
  }
  std::string reply;
  // An empty request sends nothing, so the connection just waits for the listener to answer or
  // close.
  static_cast<void>(co_await asio::async_read(socket, asio::dynamic_buffer(reply), as_result));
  co_return reply;
}

std::string callback(const std::string& with_state, const std::string& token) {
  return "GET /?state=" + with_state + "&token=" + token + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

class LoopbackListener : public ::testing::Test {
protected:
  // Port 0 lets the system pick a free loopback port, which port() reads back for the scripts.
  LoopbackListener() : listener(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {}

  std::uint16_t port() const { return listener.local_endpoint().port(); }

  // Runs the wait beside `browser`, a script of connections; stops it when the script ends.
  std::optional<std::string> wait_while(const std::function<asio::awaitable<void>()>& browser,
                                        std::chrono::milliseconds connection_limit = 10s) {
    // Outer empty means the wait has not reported yet. The inner value is the accepted token, or
    // none.
    std::optional<std::optional<std::string>> result;
    asio::co_spawn(io, wait_for_browser_callback(listener, state, connection_limit),
                   [&](const std::exception_ptr& error, std::optional<std::string> token) {
                     EXPECT_FALSE(error);
                     result = std::move(token);
                   });
    asio::co_spawn(io, browser(), [&](const std::exception_ptr& error) {
      EXPECT_FALSE(error);
      // Closing the acceptor is the only way the wait ends when no callback passed. io.run then
      // returns once both coroutines are done.
      if (!result) {
        listener.close(); // the script is over and nothing passed: end the wait
      }
    });
    io.run();
    return result.value_or(std::nullopt);
  }

  asio::io_context io;
  tcp::acceptor listener;
  std::vector<std::string> replies;
};

TEST_F(LoopbackListener, RefusedRequestsGetTheFailurePageAndTheWaitGoesOn) {
  const auto token = wait_while([&]() -> asio::awaitable<void> {
    // Wrong state, empty token and a request without a query are each refused. Only the fourth
    // request passes.
    replies.push_back(co_await browse(port(), callback("0123", "T")));
    replies.push_back(co_await browse(port(), callback(state, "")));
    replies.push_back(co_await browse(port(), "GET /favicon.ico HTTP/1.1\r\n\r\n"));
    replies.push_back(co_await browse(port(), callback(state, "sess_42")));
  });
  EXPECT_EQ(token, "sess_42");
  ASSERT_EQ(replies.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(content_length(replies[i]), "134") << i;
  }
  EXPECT_EQ(content_length(replies[3]), "306");
  EXPECT_TRUE(is_success_page(replies[3]));
}

TEST_F(LoopbackListener, ASilentOrClosedConnectionDoesNotHoldTheRealAnswerBack) {
  std::string silent_reply = "(open)";
  const auto started = std::chrono::steady_clock::now();
  const auto token = wait_while(
      [&]() -> asio::awaitable<void> {
        // A speculative connection that never sends: closed at the connection limit.
        asio::co_spawn(
            io, [&]() -> asio::awaitable<void> { silent_reply = co_await browse(port(), ""); },
            asio::detached);
        co_await pause(20ms);
        // A connection closed at once: a failure page to nobody, and the wait goes on.
        {
          tcp::socket closed(io);
          // The socket is destroyed at the end of the block, closing the connection right after it
          // is accepted.
          closed.connect({asio::ip::address_v4::loopback(), port()});
        }
        replies.push_back(co_await browse(port(), callback(state, "T")));
      },
      200ms);
  EXPECT_EQ(token, "T");
  EXPECT_TRUE(is_success_page(replies.at(0)));
  EXPECT_EQ(silent_reply, ""); // closed without an answer
  // Bounds the run well below the default 10 s, showing the idle connection was cut at 200 ms.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST_F(LoopbackListener, ServesConnectionsSideBySide) {
  std::string silent_reply = "(open)";
  std::string silent_when_answered;
  const auto token = wait_while([&]() -> asio::awaitable<void> {
    // Two speculative connections that send nothing within the default 10 s limit.
    for (int i = 0; i < 2; ++i) {
      asio::co_spawn(
          io, [&]() -> asio::awaitable<void> { silent_reply = co_await browse(port(), ""); },
          asio::detached);
    }
    co_await pause(20ms);
    replies.push_back(co_await browse(port(), callback(state, "T")));
    // Taken at the moment the real reply arrives: still "(open)" means the idle connections did
    // not hold it back.
    silent_when_answered = silent_reply;
  });
  EXPECT_EQ(token, "T");
  EXPECT_TRUE(is_success_page(replies.at(0)));
  EXPECT_EQ(silent_when_answered, "(open)"); // answered while the idle ones were still open
  // Once the wait ends, the still-open idle connections are closed without an answer.
  EXPECT_EQ(silent_reply, "");               // and they were closed when the wait ended
}

TEST_F(LoopbackListener, LooksOnlyAtTheFirst8192Bytes) {
  // With the padding, "&token=T" starts past byte 8192, so a single read of that size never sees
  // it.
  const std::string padding(8192, 'x');
  const auto token = wait_while([&]() -> asio::awaitable<void> {
    // The token stands beyond the first read's 8192 bytes.
    replies.push_back(
        co_await browse(port(), "GET /?state=" + state + "&pad=" + padding + "&token=T HTTP/1.1"));
  });
  EXPECT_EQ(token, std::nullopt);
  EXPECT_EQ(content_length(replies.at(0)), "134");
}

// ----- one whole run ---------------------------------------------------------------------------

struct SignInRun {
  // Starts as an error so a run that never completes fails with "(not finished)".
  base::Result<std::string, std::string> outcome = base::Err{std::string("(not finished)")};
  std::vector<std::string> opened;
  std::string reply;
};

// Runs `sign_in_with_browser`; `browser` plays the system browser with the opened URL (none: the
// browser cannot be started).
SignInRun
run_sign_in(std::function<asio::awaitable<std::string>(std::uint16_t, std::string)> browser,
            std::chrono::milliseconds time_limit) {
  asio::io_context io;
  SignInRun run;
  BrowserSignInOptions options;
  options.time_limit = time_limit;
  options.open_url = [&](const std::string& url) {
    run.opened.push_back(url);
    if (!browser) {
      // No browser given: the opener reports a failed start, and the sign-in must end with this
      // message.
      return settled("could not open the system browser: xdg-open ended with status 3");
    }
    // Reads the port after "port="; stoi stops at the following "&", for example
    // "?port=40123&state=…" gives 40123.
    const auto port_at = url.find("port=") + 5;
    const auto port = static_cast<std::uint16_t>(std::stoi(url.substr(port_at)));
    // The state runs to the end of the URL, as the URL format test shows it is last.
    const std::string url_state = url.substr(url.find("&state=") + 7);
    asio::co_spawn(
        io,
        [&, port, url_state]() -> asio::awaitable<void> {
          run.reply = co_await browser(port, url_state);
        },
        asio::detached);
    // The opener reports a clean start while the spawned coroutine plays the browser against the
    // listener.
    return settled(std::nullopt);
  };
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        // The origin ends in two slashes, and the opened URL must still have a single slash before
        // the page path.
        run.outcome = co_await sign_in_with_browser("http://svc.test//", options);
      },
      [](const std::exception_ptr& error) { EXPECT_FALSE(error); });
  io.run();
  return run;
}

TEST(SignInWithBrowser, OpensThePageAndYieldsTheTokenTheBrowserBringsBack) {
  const SignInRun run = run_sign_in(
      [](std::uint16_t port, std::string url_state) -> asio::awaitable<std::string> {
        co_return co_await browse(port, callback(url_state, "sess_from_browser"));
      },
      5s);
  ASSERT_TRUE(run.outcome) << run.outcome.error();
  EXPECT_EQ(*run.outcome, "sess_from_browser");
  ASSERT_EQ(run.opened.size(), 1u);
  EXPECT_TRUE(run.opened[0].starts_with("http://svc.test/console/desktop-auth?port="));
  EXPECT_TRUE(is_success_page(run.reply));
}

TEST(SignInWithBrowser, TimesOutWhenNothingPassesAndThenRefusesConnections) {
  std::uint16_t port = 0;
  const auto started = std::chrono::steady_clock::now();
  const SignInRun run = run_sign_in(
      [&](std::uint16_t p, std::string) -> asio::awaitable<std::string> {
        port = p;
        // A state of an earlier run gets the failure page; the run keeps waiting.
        co_return co_await browse(p, callback(make_browser_sign_in_state(), "T"));
      },
      300ms);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
  ASSERT_FALSE(run.outcome);
  EXPECT_EQ(run.outcome.error(), "browser sign-in timed out. Please try again.");
  EXPECT_EQ(content_length(run.reply), "134");

  asio::io_context io;
  tcp::socket late(io);
  boost::system::error_code error;
  late.connect({asio::ip::address_v4::loopback(), port}, error);
  // After the time limit the listener is closed, so a late browser is refused.
  EXPECT_EQ(error, asio::error::connection_refused);
}

TEST(SignInWithBrowser, ABrowserThatCannotStartEndsTheRunAtOnce) {
  const auto started = std::chrono::steady_clock::now();
  // With a 30 s limit, finishing under 5 s shows the opener's failure ends the run without
  // waiting.
  const SignInRun run = run_sign_in(nullptr, 30s);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  ASSERT_FALSE(run.outcome);
  EXPECT_EQ(run.outcome.error(), "could not open the system browser: xdg-open ended with status 3");
  EXPECT_EQ(run.opened.size(), 1u);
}

} // namespace
} // namespace ui::console::browser_auth
