// The stand-in's browser sign-in page: it signs the demo member in, hands the session token to
// the app's loopback listener with the state, and tells the browser what became of it.

#include "fake_service/browser_sign_in.hpp"
#include "fake_service/demo_data.hpp"
#include "fake_service/stand_in.hpp"

#include <arpa/inet.h>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace fake_service {
namespace {

using namespace std::chrono_literals;

// A loopback listener that plays the app: it takes one connection, keeps the request and answers
// with `reply`.
class FakeAppListener {
public:
  explicit FakeAppListener(std::string reply) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The address is value-initialised, so `sin_port` is 0 and bind asks the kernel for any free
    // loopback port. `getsockname` below reads back which port it gave, and that is the one the
    // page is told to call.
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd_, 4), 0);
    socklen_t size = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    // The thread serves exactly one connection. It keeps what a single `recv` returns, at most
    // 8192 bytes, answers with `reply`, and closes. A second connection to the same port is never
    // accepted.
    thread_ = std::thread([this, reply = std::move(reply)] {
      const int connection = ::accept(fd_, nullptr, nullptr);
      // When `accept` fails, for example because the destructor's shutdown woke it with no client,
      // the promise still gets a value. That lets a later `request()` return an empty string
      // instead of blocking forever.
      if (connection < 0) {
        request_.set_value("");
        return;
      }
      char buffer[8192];
      const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
      request_.set_value(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0));
      ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
      ::close(connection);
    });
  }
  // The order matters. `shutdown` wakes a thread still blocked in `accept`, so `join` can return,
  // and only then is `fd_` closed. Closing before the join would pull the descriptor out from
  // under the running thread.
  ~FakeAppListener() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  std::uint16_t port() const { return port_; }
  // A promise hands out its future once, so a second call to `request()` throws
  // `std::future_error`. Each test reads the request at most once.
  std::string request() { return request_.get_future().get(); }

private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::promise<std::string> request_;
  std::thread thread_;
};

// Both replies carry status 200 and differ only in their body. The refusal test then shows that
// the page's 403 follows from what the app's reply says, not from its status line.
const std::string app_success =
    "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<h2>You are signed in</h2>";
const std::string app_failure =
    "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<p>Sign-in could not be verified.</p>";
// Thirty-two lowercase hex characters: only letters and digits, which the request parser accepts
// as a state.
const std::string state = "0123456789abcdef0123456789abcdef";

// A plain blocking GET, as a script standing in for the browser would make.
std::string http_get(std::uint16_t port, const std::string& target) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string reply;
  char buffer[4096];
  // `recv` returns 0 at an orderly close and a negative value on error, and either one ends the
  // loop.
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return reply;
}

class BrowserSignInPage : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(stand_in.start()); }

  std::string open_page(std::uint16_t port, const std::string& page_state) {
    return http_get(stand_in.server().port(),
                    "/console/desktop-auth?port=" + std::to_string(port) + "&state=" + page_state);
  }

  StandIn stand_in{StandInOptions{.demo = true}};
};

TEST(BrowserSignInRequestTest, TakesOnlyAWellFormedPortAndState) {
  struct Case {
    std::string target;
    std::optional<BrowserSignInRequest> expected;
  };
  // These cases pin the parser's rules. Key order is free and unknown keys are ignored. The port
  // must be all digits within 1 to 65535. The state must be non-empty and free of percent escapes,
  // spaces and CR/LF.
  const Case cases[] = {
      {"/console/desktop-auth?port=5000&state=ab12", BrowserSignInRequest{5000, "ab12"}},
      {"/console/desktop-auth?state=ab12&port=65535&x=1", BrowserSignInRequest{65535, "ab12"}},
      {"/console/desktop-auth?port=5000", std::nullopt},
      {"/console/desktop-auth?state=ab12", std::nullopt},
      {"/console/desktop-auth", std::nullopt},
      {"/console/desktop-auth?port=0&state=ab12", std::nullopt},
      {"/console/desktop-auth?port=65536&state=ab12", std::nullopt},
      {"/console/desktop-auth?port=50x&state=ab12", std::nullopt},
      {"/console/desktop-auth?port=5000&state=", std::nullopt},
      // Nothing that could reach the callback's request line or add a query key.
      {"/console/desktop-auth?port=5000&state=a%20b", std::nullopt},
      {"/console/desktop-auth?port=5000&state=a b", std::nullopt},
      {"/console/desktop-auth?port=5000&state=a\r\nX:", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_browser_sign_in_request(c.target), c.expected) << c.target;
  }
}

// The page answers the browser only after the app's listener has replied. So by the time
// `open_page` returns, the app has already received its request.
TEST_F(BrowserSignInPage, SignsTheDemoMemberInAndHandsTheTokenToTheApp) {
  FakeAppListener app(app_success);
  const std::string page = open_page(app.port(), state);
  EXPECT_NE(page.find("HTTP/1.1 200"), std::string::npos);
  EXPECT_NE(page.find("text/html"), std::string::npos);
  EXPECT_NE(page.find("Signed in"), std::string::npos);

  const std::string request = app.request();
  // The app's request line starts with the state and then the token. The token runs up to the
  // space before the HTTP version.
  const std::string prefix = "GET /?state=" + state + "&token=";
  ASSERT_EQ(request.rfind(prefix, 0), 0u) << request;
  const std::string token =
      request.substr(prefix.size(), request.find(' ', prefix.size()) - prefix.size());
  const Data data = stand_in.state().snapshot();
  ASSERT_TRUE(data.sessions.contains(token));
  // The owner's account is looked up on a copy of the snapshot taken above.
  Data copy = data;
  EXPECT_EQ(copy.account_by_user(data.sessions.at(token))->email, demo_email);
}

TEST_F(BrowserSignInPage, TellsTheBrowserWhenTheAppRefusesOrIsGone) {
  {
    FakeAppListener app(app_failure);
    const std::string page = open_page(app.port(), state);
    EXPECT_NE(page.find("HTTP/1.1 403"), std::string::npos);
    EXPECT_NE(page.find("refused"), std::string::npos);
  }
  // A listener that has stopped waiting: the port is closed.
  std::uint16_t closed_port = 0;
  { closed_port = FakeAppListener(app_failure).port(); }
  const std::string page = open_page(closed_port, state);
  EXPECT_NE(page.find("HTTP/1.1 502"), std::string::npos);
  EXPECT_NE(page.find("did not answer"), std::string::npos);
}

// The link has a state but no port, so the parser rejects it. The page answers 400 before any
// session is opened, and the session count stays the same.
TEST_F(BrowserSignInPage, RefusesAMalformedLinkWithoutSigningAnyoneIn) {
  const auto sessions_before = stand_in.state().snapshot().sessions.size();
  const std::string page = http_get(stand_in.server().port(), "/console/desktop-auth?state=x");
  EXPECT_NE(page.find("HTTP/1.1 400"), std::string::npos);
  EXPECT_EQ(stand_in.state().snapshot().sessions.size(), sessions_before);
}

} // namespace
} // namespace fake_service
