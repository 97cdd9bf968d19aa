// trelm-fake-service: the stand-in service as a program, for local trials and the e2e suite.
//   trelm-fake-service [--port N] [--demo] [--test-control]
// --test-control installs the route through which tests script answers and state
// (fake_service/test_control.hpp).

#include "fake_service/demo_data.hpp"
#include "fake_service/stand_in.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

int usage(const char* message) {
  std::fprintf(
      stderr,
      "trelm-fake-service: %s\nusage: trelm-fake-service [--port N] [--demo] [--test-control]\n",
      message);
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  fake_service::StandInOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument == "--demo") {
      options.demo = true;
    } else if (argument == "--test-control") {
      options.test_control = true;
    } else if (argument == "--port" && i + 1 < argc) {
      char* end = nullptr;
      long port = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || port < 0 || port > 65535) {
        return usage("the port must be a number from 0 to 65535");
      }
      options.port = static_cast<std::uint16_t>(port);
    } else {
      return usage(("unknown argument: " + std::string(argument)).c_str());
    }
  }

  // Block the stop signals before any thread starts, so that only sigwait() below sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  fake_service::StandIn stand_in(options);
  std::string error;
  if (!stand_in.start(&error)) {
    std::fprintf(stderr, "trelm-fake-service: cannot listen on port %u: %s\n",
                 static_cast<unsigned>(options.port), error.c_str());
    return 1;
  }
  std::printf("trelm-fake-service: listening on %s\n", stand_in.origin().c_str());
  if (options.demo) {
    std::printf("trelm-fake-service: sign in as %s with the password %s\n",
                fake_service::demo_email, fake_service::demo_password);
  }
  std::fflush(stdout);
  // Every chat frame the app sends, one line each, for the e2e suite to read in the log.
  stand_in.chat().observe_frames([](const std::string& conversation_id, const std::string& frame) {
    std::printf("trelm-fake-service: chat frame %s %s\n", conversation_id.c_str(), frame.c_str());
    std::fflush(stdout);
  });

  int received = 0;
  sigwait(&stop_signals, &received);
  return 0;
}
