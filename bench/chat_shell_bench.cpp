// The chat page with thousands of conversations in its sidebar, against the in-process stand-in:
// one search keystroke, clearing the search, opening and closing the drawer, typing in the open
// conversation, and a title update from the service. Reports the time of each (the C++ work of
// the event, the render, the diff and the edit batch, and applying it to the headless page) and
// the bytes of the edits it sends.
//
// With --check, in one run: at 5,000 conversations a keystroke and clearing the search each cost
// under 16 ms and under 100 kB of edits; opening the drawer and typing cost no more than 3x what
// they cost beside 50 conversations (the list is not rendered again); a title update retitles one
// row of the sidebar and replaces none.

#include "api/server_functions.hpp"
#include "bench_main.hpp"
#include "chat_page_harness.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fake_service/chat_socket.hpp>
#include <fake_service/demo_data.hpp>
#include <fake_service/stand_in.hpp>
#include <fake_service/test_control.hpp>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using chat_harness::ChatPage;
using framework::headless::NodeRef;

constexpr std::size_t kMany = 5000;
constexpr std::size_t kFew = 50;
constexpr double kFrameMs = 16.0;
constexpr std::size_t kEditCap = 100'000;
constexpr double kRatioCap = 3.0;

// One stand-in for the run: the demo account with 5,000 more conversations, the second demo
// account with 50.
struct Service {
  fake_service::StandIn stand_in{fake_service::StandInOptions{.demo = true}};

  Service() {
    if (!stand_in.start() || !api::set_base_url(stand_in.origin())) {
      std::fprintf(stderr, "the stand-in did not start\n");
      std::exit(2);
    }
    fake_service::add_generated_conversations(stand_in.state(), fake_service::demo_email, kMany);
    fake_service::add_generated_conversations(stand_in.state(),
                                              fake_service::demo_second_factor_email, kFew);
  }
};

// A page open on the account's most recent conversation (the first row), its history loaded.
std::unique_ptr<ChatPage> open_page(Service& service, const std::string& email) {
  auto& state = service.stand_in.state();
  const std::string token = *state.open_session(email);
  const std::string id = state.update([&](fake_service::Data& data) {
    const std::string user = data.account_by_email(email)->user_id;
    const fake_service::Conversation* latest = nullptr;
    for (const auto& conversation : data.conversations) {
      if (conversation.owner_user_id == user &&
          (!latest || conversation.updated_at > latest->updated_at)) {
        latest = &conversation;
      }
    }
    return latest ? latest->id : std::string();
  });
  auto page = std::make_unique<ChatPage>(
      chat_harness::ChatSetup{.token = token, .path = "/chat/app/" + id});
  if (!page->until_loaded() ||
      !page->until([&] { return !page->app().find_by_class("chat-loading"); }, 10s)) {
    std::fprintf(stderr, "the chat page did not load\n");
    std::exit(2);
  }
  return page;
}

struct Cost {
  double ms = 0;
  std::size_t bytes = 0; // of the last edit batch
};

// Runs `action` (which dispatches one event and runs the loop until idle) and measures it.
Cost measure(ChatPage& page, const std::function<void()>& action) {
  const auto start = std::chrono::steady_clock::now();
  action();
  const auto spent = std::chrono::steady_clock::now() - start;
  return {std::chrono::duration<double, std::milli>(spent).count(),
          page.app().host().last_batch_bytes()};
}

// The median of `rounds` measurements of `action`.
Cost median(ChatPage& page, int rounds, const std::function<void()>& action) {
  std::vector<Cost> costs;
  for (int i = 0; i < rounds; ++i) {
    costs.push_back(measure(page, action));
  }
  std::sort(costs.begin(), costs.end(), [](const Cost& a, const Cost& b) { return a.ms < b.ms; });
  return costs[costs.size() / 2];
}

NodeRef search_box(ChatPage& page) {
  return *page.app().find_by_class("chat-thread-search");
}

// The open conversation's composer field.
NodeRef text_field(ChatPage& page) {
  return *page.app().find_by_id("chat-input");
}

struct Results {
  Cost keystroke;
  Cost clear;
  Cost drawer_many, drawer_few;
  Cost typing_many, typing_few;
  std::size_t title_rows_replaced = 0;
  std::size_t title_rows_retitled = 0;
};

Cost drawer_cost(ChatPage& page, int rounds) {
  return median(page, rounds, [&] {
    page.click("chat-hamburger");
    page.click("chat-side-close");
  });
}

Cost typing_cost(ChatPage& page, int rounds) {
  int n = 0;
  return median(page, rounds,
                [&] { page.app().input(text_field(page), "note " + std::to_string(++n % 7)); });
}

// The sidebar's rows as the page holds them: node ids and texts.
std::vector<std::pair<std::uint32_t, std::string>> sidebar_rows(ChatPage& page) {
  std::vector<std::pair<std::uint32_t, std::string>> rows;
  for (const auto& row : page.app().find_all_by_class("chat-conv")) {
    rows.emplace_back(row.id(), row.text());
  }
  return rows;
}

// A title update from the service: which rows it replaced and which it retitled.
void title_update(Service& service, ChatPage& page, std::size_t socket, Results& out) {
  const auto before = sidebar_rows(page);
  service.stand_in.chat().send(socket, fake_service::chat_frames::title_updated("Renamed live"));
  page.until(
      [&] { return page.app().find_all_by_class("chat-conv").at(0).text() == "Renamed live"; }, 5s);
  page.app().run_until_idle();
  const auto after = sidebar_rows(page);
  out.title_rows_replaced = before.size() == after.size() ? 0 : before.size();
  for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
    out.title_rows_replaced += before[i].first != after[i].first;
    out.title_rows_retitled += before[i].second != after[i].second;
  }
}

// The median cost of typing "q" into the empty search box and of clearing it again, each with
// the largest batch either sent.
void search_costs(ChatPage& page, int rounds, Results& out) {
  std::vector<Cost> typed;
  std::vector<Cost> cleared;
  for (int i = 0; i < rounds; ++i) {
    typed.push_back(measure(page, [&] { page.app().input(search_box(page), "q"); }));
    cleared.push_back(measure(page, [&] { page.app().input(search_box(page), ""); }));
  }
  const auto summary = [](std::vector<Cost> costs) {
    std::size_t most = 0;
    for (const auto& cost : costs) {
      most = std::max(most, cost.bytes);
    }
    std::sort(costs.begin(), costs.end(), [](const Cost& a, const Cost& b) { return a.ms < b.ms; });
    return Cost{costs[costs.size() / 2].ms, most};
  };
  out.keystroke = summary(typed);
  out.clear = summary(cleared);
}

Results run_all(Service& service, int rounds) {
  Results results;
  const std::size_t socket = service.stand_in.chat().connection_count();
  auto many = open_page(service, fake_service::demo_email);
  many->until([&] { return service.stand_in.chat().connection_count() > socket; }, 5s);
  search_costs(*many, rounds, results);
  results.drawer_many = drawer_cost(*many, rounds);
  results.typing_many = typing_cost(*many, rounds);
  title_update(service, *many, socket, results);

  auto few = open_page(service, fake_service::demo_second_factor_email);
  results.drawer_few = drawer_cost(*few, rounds);
  results.typing_few = typing_cost(*few, rounds);
  return results;
}

int check() {
  Service service;
  const Results r = run_all(service, 15);
  int failures = 0;
  const auto report = [&](const char* what, bool ok, const std::string& detail) {
    std::printf("%-44s %s  %s\n", what, detail.c_str(), ok ? "ok" : "FAILED");
    failures += ok ? 0 : 1;
  };
  const auto cost = [](const Cost& c) {
    return std::to_string(c.ms).substr(0, 6) + " ms, " + std::to_string(c.bytes) + " bytes";
  };
  report("search keystroke, 5000 conversations",
         r.keystroke.ms < kFrameMs && r.keystroke.bytes < kEditCap, cost(r.keystroke));
  report("clearing the search, 5000 conversations",
         r.clear.ms < kFrameMs && r.clear.bytes < kEditCap, cost(r.clear));
  const double drawer_ratio = r.drawer_many.ms / r.drawer_few.ms;
  report("drawer open+close, 5000 vs 50 conversations", drawer_ratio < kRatioCap,
         cost(r.drawer_many) + " vs " + cost(r.drawer_few) + ", ratio " +
             std::to_string(drawer_ratio).substr(0, 4));
  const double typing_ratio = r.typing_many.ms / r.typing_few.ms;
  report("typing in the conversation, 5000 vs 50", typing_ratio < kRatioCap,
         cost(r.typing_many) + " vs " + cost(r.typing_few) + ", ratio " +
             std::to_string(typing_ratio).substr(0, 4));
  report("title update: the sidebar's rows",
         r.title_rows_replaced == 0 && r.title_rows_retitled == 1,
         std::to_string(r.title_rows_retitled) + " retitled, " +
             std::to_string(r.title_rows_replaced) + " replaced");
  std::printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}

void BM_ChatShell(benchmark::State& state) {
  Service service;
  for (auto _ : state) {
    const Results r = run_all(service, 5);
    state.counters["keystroke_ms"] = r.keystroke.ms;
    state.counters["keystroke_bytes"] = static_cast<double>(r.keystroke.bytes);
    state.counters["clear_ms"] = r.clear.ms;
    state.counters["clear_bytes"] = static_cast<double>(r.clear.bytes);
    state.counters["drawer_ms"] = r.drawer_many.ms;
    state.counters["typing_ms"] = r.typing_many.ms;
  }
}
BENCHMARK(BM_ChatShell)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  return bench_support::main_with_check(argc, argv, check);
}
