// Streaming an answer into one element of the real web view, piece by piece, as a chat does:
// 2,000 pieces of 5-20 bytes, with 0 and with 1,000 other rows on the page.
//
//  - waiting: each piece waits until the page has applied it, once written through the framework
//    (a signal write, a flush, an edit batch, the page's acknowledgement) into one element and once
//    by plain JavaScript doing the same DOM work (appendData on a text node, then a message back)
//    into another; the two alternate piece by piece, so that both meet the same page and machine;
//  - burst: the same 2,000 writes, one per turn of the UI loop, without waiting.
//
// With --check it fails unless the framework reaches 2/3 of plain JavaScript's pieces per second,
// the last 500 pieces cost at most 1.5x the first 500, the 2,000 pieces send under 1 MB, and the
// burst ends in the same text with at most a few dozen batches. Needs a display (run it under
// Xvfb: bench/with-display.sh).

#include "bench_stats.hpp"
#include "framework/framework.hpp"
#include "framework/host/webkit/webkit_window.hpp"

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using namespace framework;
using Clock = std::chrono::steady_clock;
namespace webkit = framework::host::webkit;

constexpr int kPieces = 2000;
constexpr int kRounds = 3;
constexpr int kMaxBurstBatches = 36;
constexpr double kMinSpeedRatio = 2.0 / 3.0;
constexpr double kMaxGrowth = 1.5;
constexpr std::size_t kMaxBytes = 1'000'000;

// Plain JavaScript doing the framework's DOM work, and a way to read the page's text back.
// The page acknowledges every batch at once (nothing here sets a pace): this measures the
// framework's cost a batch, not the pace at which the chat's page takes batches while the member
// types.
constexpr const char* kPlainScript = R"(
window.benchPlain = (function () {
  var node = null;
  function post(m) { window.webkit.messageHandlers.trelm.postMessage(JSON.stringify(m)); }
  return {
    reset: function () {
      var p = document.getElementById("plain-text");
      p.textContent = "";
      node = document.createTextNode("");
      p.appendChild(node);
      post({ t: "bench", what: "ack" });
    },
    append: function (piece) {
      node.appendData(piece);
      post({ t: "bench", what: "ack" });
    },
    read: function (id) {
      post({ t: "bench", what: "text", text: document.getElementById(id).textContent });
    },
  };
})();
)";

// 5-20 bytes each, words and spaces with an accented letter now and then.
std::vector<std::string> make_pieces() {
  std::vector<std::string> pieces;
  std::uint32_t state = 12345;
  auto next = [&] { return state = state * 1103515245 + 12345, (state >> 16) & 0x7fff; };
  for (int i = 0; i < kPieces; ++i) {
    const std::size_t length = 5 + next() % 16;
    std::string piece = " ";
    while (piece.size() < length) {
      if (next() % 23 == 0 && piece.size() + 2 <= length) {
        piece += "\xC3\xA9"; // é
      } else {
        piece += static_cast<char>('a' + next() % 26);
      }
    }
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

// The window as the framework's host, counting what reaches the page and taking the bench's
// own messages out of the page's answers.
class BenchHost final : public Host {
public:
  explicit BenchHost(webkit::WebKitWindow& window) : window_(window) {
    window_.set_receiver([this](std::string_view text) {
      if (text.starts_with(R"({"t":"bench")")) {
        const auto message = nlohmann::json::parse(text);
        if (message.at("what") == "text")
          page_text = message.at("text");
        ++bench_answers;
      } else if (receiver_) {
        receiver_(text);
      }
    });
  }
  void send_to_page(std::string message) override {
    bytes += webkit::edit_batch_script(message).size();
    window_.send_to_page(std::move(message));
  }
  void evaluate_script(std::string script) override { window_.evaluate_script(std::move(script)); }
  void set_receiver(Receiver receiver) override { receiver_ = std::move(receiver); }

  std::size_t bytes = 0; // of the scripts that carried edit batches
  int bench_answers = 0; // messages of the bench's own script
  std::string page_text; // the last text it read

private:
  webkit::WebKitWindow& window_;
  Receiver receiver_;
};

struct RowView {
  int index;
  bool operator==(const RowView&) const = default;
  Node render() const {
    return html::div().cls("row").child(html::span().cls("who").text("row"),
                                        html::span().text("message " + std::to_string(index)));
  }
};

struct BenchPage {
  Signal<std::string>* text_out;
  Signal<std::vector<int>>* rows_out;
  bool operator==(const BenchPage&) const = default;
  Node render() const {
    auto text = use_signal(std::string());
    auto rows = use_signal(std::vector<int>{});
    *text_out = text;
    *rows_out = rows;
    return html::div().child(StreamedText{text}, html::p().cls("stream").id("plain-text"),
                             html::div().cls("rows").child(for_each(
                                 rows, [](int i) { return std::to_string(i); },
                                 [](int i) { return Node(RowView{i}); })));
  }

  // Renders the streamed signal by itself, as the last turn of a transcript would.
  struct StreamedText {
    Signal<std::string> text;
    bool operator==(const StreamedText&) const = default;
    Node render() const { return html::p().cls("stream").id("framework-text").text(text.get()); }
  };
};

class Bench {
public:
  Bench(BenchHost& host, Runtime& ui, Signal<std::string> text)
      : host_(host), core_(ui.core()), text_(text), pieces_(make_pieces()) {
    for (const auto& piece : pieces_)
      expected_ += piece;
  }

  void pump_until(const std::function<bool()>& done) {
    while (!done())
      g_main_context_iteration(nullptr, TRUE);
  }
  void settle() {
    pump_until([&] { return core_.page_caught_up(); });
  }
  void plain(const std::string& call) {
    const int before = host_.bench_answers;
    host_.evaluate_script("window.benchPlain." + call);
    pump_until([&] { return host_.bench_answers > before; });
  }
  std::string page_text(const char* id) {
    plain(std::string("read(\"") + id + "\")");
    return host_.page_text;
  }

  struct Costs {
    std::vector<double> framework; // seconds per piece
    std::vector<double> plain;
  };

  // Each piece waits for the page, written through the framework, then by plain JavaScript.
  Costs waiting() {
    text_.set("");
    settle();
    plain("reset()");
    const std::size_t sent_before = host_.bytes;
    Costs costs;
    for (const auto& piece : pieces_) {
      auto start = Clock::now();
      text_.update([&](std::string& t) { t += piece; });
      settle();
      costs.framework.push_back(std::chrono::duration<double>(Clock::now() - start).count());
      const std::string call = "append(" + nlohmann::json(piece).dump() + ")";
      start = Clock::now();
      plain(call);
      costs.plain.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    bytes = host_.bytes - sent_before;
    same_text = same_text && page_text("framework-text") == expected_ &&
                page_text("plain-text") == expected_;
    return costs;
  }

  // One write per turn of the UI loop, as pieces arriving from the network would.
  std::uint64_t burst() {
    text_.set("");
    settle();
    const std::uint64_t batches = core_.batches_sent();
    std::size_t next = 0;
    struct Writer {
      Bench* bench;
      std::size_t* next;
    } writer{this, &next};
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* w = static_cast<Writer*>(data);
          const std::string& piece = w->bench->pieces_[(*w->next)++];
          w->bench->text_.update([&](std::string& t) { t += piece; });
          return *w->next < w->bench->pieces_.size() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        &writer, nullptr);
    pump_until([&] { return next == pieces_.size() && core_.page_caught_up(); });
    burst_same_text = page_text("framework-text") == expected_;
    return core_.batches_sent() - batches;
  }

  std::size_t bytes = 0; // sent for the last waiting run
  bool same_text = true;
  bool burst_same_text = false;

private:
  BenchHost& host_;
  detail::RuntimeCore& core_;
  Signal<std::string> text_;
  std::vector<std::string> pieces_;
  std::string expected_;
};

double sum(const std::vector<double>& costs, std::size_t from, std::size_t to) {
  double total = 0;
  for (std::size_t i = from; i < to; ++i)
    total += costs[i];
  return total;
}

using bench_support::median;

struct Verdict {
  int failures = 0;
  void check(bool ok, const char* what, double value, const char* limit) {
    std::printf("  %-44s %10.3f  (%s) %s\n", what, value, limit, ok ? "ok" : "FAILED");
    failures += ok ? 0 : 1;
  }
};

int run(bool check) {
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    std::fprintf(stderr, "no display: run the bench under Xvfb (bench/with-display.sh)\n");
    return 2;
  }
  webkit::HostOptions options;
  options.window.title = "Framework streaming bench";
  options.window.width = 1180;
  options.window.height = 820;
  auto window = webkit::WebKitWindow::create(options);
  if (!window) {
    std::fprintf(stderr, "%s\n", window.error().c_str());
    return 2;
  }
  BenchHost host(**window);
  boost::asio::io_context io; // the executor's context; nothing here does I/O
  Signal<std::string> text;
  Signal<std::vector<int>> rows;
  auto ui = std::make_unique<Runtime>(host, make_glib_ui_executor(io), BenchPage{&text, &rows});
  (*window)->show();
  auto first_render = [&] { return ui->core().batches_sent() > 0 && ui->core().page_caught_up(); };
  while (!first_render())
    g_main_context_iteration(nullptr, TRUE);
  host.evaluate_script(kPlainScript);
  Bench bench(host, *ui, text);

  Verdict verdict;
  for (int other_rows : {0, 1000}) {
    std::vector<int> all(static_cast<std::size_t>(other_rows));
    for (int i = 0; i < other_rows; ++i)
      all[static_cast<std::size_t>(i)] = i;
    rows.set(all);
    bench.settle();

    std::vector<double> speed, growth, plain_growth, framework_rates, plain_rates;
    for (int round = 0; round < kRounds; ++round) {
      const auto costs = bench.waiting();
      const double framework_rate = kPieces / sum(costs.framework, 0, kPieces);
      const double plain_rate = kPieces / sum(costs.plain, 0, kPieces);
      framework_rates.push_back(framework_rate);
      plain_rates.push_back(plain_rate);
      speed.push_back(framework_rate / plain_rate);
      growth.push_back(sum(costs.framework, kPieces - 500, kPieces) / sum(costs.framework, 0, 500));
      plain_growth.push_back(sum(costs.plain, kPieces - 500, kPieces) / sum(costs.plain, 0, 500));
    }
    const std::uint64_t burst_batches = bench.burst();

    std::printf("%d other rows: framework %.0f pieces/s, plain JavaScript %.0f pieces/s; "
                "last 500 / first 500: framework %.2f, plain JavaScript %.2f\n",
                other_rows, median(framework_rates), median(plain_rates), median(growth),
                median(plain_growth));
    verdict.check(median(speed) >= kMinSpeedRatio, "framework / plain JavaScript", median(speed),
                  ">= 0.667");
    verdict.check(median(growth) <= kMaxGrowth, "cost of the last 500 / the first 500",
                  median(growth), "<= 1.5");
    verdict.check(bench.bytes < kMaxBytes, "kB sent for 2,000 pieces",
                  static_cast<double>(bench.bytes) / 1000, "< 1000");
    verdict.check(bench.same_text, "waiting runs end in the expected text", bench.same_text, "1");
    verdict.check(burst_batches <= kMaxBurstBatches, "batches for a burst of 2,000 writes",
                  static_cast<double>(burst_batches), "<= 36");
    verdict.check(bench.burst_same_text, "the burst ends in the expected text",
                  bench.burst_same_text, "1");
  }
  ui.reset();
  window->reset();
  if (!check)
    return 0;
  std::printf("%d failed\n", verdict.failures);
  return verdict.failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  return run(argc > 1 && std::strcmp(argv[1], "--check") == 0);
}
