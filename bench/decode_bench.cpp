// Decoding the service's answers into typed records (lists of conversations, models and stored
// messages), and skipping values that a record does not declare: a value nested 10,000,000
// arrays deep, and a wide one of every kind of value. Reports bytes per second.
//
// With --check, measures each case against a reference in alternating rounds, on the same text,
// and fails when the ratio of the medians (reference time / decoding time) falls below its limit.
// The limits hold the reader to at least the speed it had before reading and skipping shared one
// scanner; that build, measured with this program on the same machine, gave these ratios:
// - typed decoding against nlohmann::json::parse of the text into a document: conversations
//   2.7-3.1x, models 3.0-4.0x, messages 2.1-2.6x. The limits, 3.7x, 5x and 2.4x, are those the
//   earlier build was measured at on other texts: on these they lie at or above its own figures;
// - skipping against nlohmann::json::sax_parse with a handler that keeps nothing, which walks the
//   same grammar without building anything: the deep value 1.9-2.3x, the wide one 2.5-3.1x. The
//   limits (2.5x, 3.1x) sit at the top of those spreads, so that a pass means no slower than then.

#include "api/answer_decoding.hpp"
#include "api/records.hpp"
#include "bench_clock.hpp"
#include "bench_main.hpp"
#include "bench_stats.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

// --- The texts, as the service writes them: compact, keys in declaration order, raw UTF-8.

std::string json_string(const std::string& text) {
  return nlohmann::json(text).dump();
}

std::string conversations_text(std::size_t count) {
  static const char* const models[] = {"mistral/mistral-small-latest", "openai/gpt-5.1",
                                       "scaleway/llama-3.3-70b-instruct"};
  static const char* const topics[] = {"Quarterly report draft", "Résumé du contrat de bail",
                                       "Fix the flaky \"upload\" test", "Ideas for the offsite",
                                       "Übersetzung der Nutzungsbedingungen"};
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) {
    text += i == 0 ? "{" : ",{";
    text += R"("id":"c0ffee00-0000-4000-8000-)" + std::to_string(100000000000 + i) + "\"";
    text += R"(,"title":)" + json_string(std::string(topics[i % 5]) + " #" + std::to_string(i));
    text += R"(,"model":")" + std::string(models[i % 3]) + "\"";
    text += i % 17 == 0 ? R"(,"status":"errored")" : R"(,"status":"idle")";
    text += R"(,"visibility":"private","writable":)";
    text += i % 9 == 0 ? "false" : "true";
    text += R"(,"updated_at":"2026-12-)" + std::to_string(10 + i % 18) +
            "T09:41:" + std::to_string(10 + i % 50) + ".123456Z\"}";
  }
  return text + "]";
}

std::string models_text(std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) {
    const bool eu = i % 3 != 2;
    text += i == 0 ? "{" : ",{";
    text += eu ? R"("provider":"mistral")" : R"("provider":"openai")";
    text += R"(,"model":"model-)" + std::to_string(i) + "-latest\"";
    text += eu ? R"(,"jurisdiction":"EU","owner_is_eu":true,"region":"europe-west","country":"FR")"
               : R"(,"jurisdiction":"US","owner_is_eu":false,"region":"us-east","country":"US")";
    text += R"(,"connected":true,"byok":false,"kind":)";
    text += i % 7 == 6 ? R"("embedding")" : R"("chat")";
    text += R"(,"input_eur_per_mtok":)" + std::to_string(i % 20) + ".15";
    text += R"(,"output_eur_per_mtok":)" + std::to_string(i % 40) + ".6";
    text += R"(,"supports_reasoning":)";
    text += i % 4 == 0 ? "true" : "false";
    text += R"(,"context_tokens":)" + (i % 5 == 0 ? "null" : std::to_string(8192 + i * 1000));
    text += R"(,"supports_vision":false,"supports_tools":true})";
  }
  return text + "]";
}

std::string answer_paragraph(std::size_t i) {
  return "Here is the plan for step " + std::to_string(i) +
         ":\n\n1. Read the \"config\" file and check each entry.\n2. Write the results to "
         "`out/report.md` — one line per entry, café-style.\n\n```cpp\nint main() { return 0; "
         "}\n```\n";
}

std::string messages_text(std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) {
    text += i == 0 ? "{" : ",{";
    text += R"("id":"m-)" + std::to_string(i) + "\"";
    text += i % 2 == 0 ? R"(,"role":"user")" : R"(,"role":"assistant")";
    text += R"(,"content":)";
    if (i % 10 == 9) { // parts, as a message with an attachment stores them
      text += R"([{"type":"text","text":)" + json_string(answer_paragraph(i)) +
              R"(},{"type":"image","mime":"image/png","bytes":48213,"name":null}])";
    } else {
      std::string content;
      for (std::size_t k = 0; k < 1 + i % 4; ++k) {
        content += answer_paragraph(i + k);
      }
      text += json_string(content);
    }
    text += R"(,"created_at":"2026-12-14T09:41:)" + std::to_string(10 + i % 50) + ".5Z\"}";
  }
  return text + "]";
}

// A conversation whose "extra" member, which the record does not declare, holds `value`.
std::string conversation_with_extra(const std::string& value) {
  return R"({"id":"c","title":"t","model":"m/n","status":"idle","visibility":"private",)"
         R"("extra":)" +
         value + R"(,"updated_at":"2026-12-14"})";
}

std::string deep_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// --- The cases: one way of reading a text, and the reference it is held against.

struct Case {
  const char* name;
  std::string text;
  std::function<bool(const std::string&)> decode;
  const char* reference_name;
  std::function<bool(const std::string&)> reference;
  double min_ratio; // reference time / decoding time
};

template <class T> bool decodes(const std::string& text) {
  return api::decode_answer<T>(200, text).ok();
}

bool parse_document(const std::string& text) {
  return !nlohmann::json::parse(text, nullptr, false).is_discarded();
}

// Walks a text through the parser's events without keeping anything.
struct IgnoringHandler : nlohmann::json_sax<nlohmann::json> {
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
};

bool walk_events(const std::string& text) {
  IgnoringHandler handler;
  return nlohmann::json::sax_parse(text, &handler);
}

std::vector<Case> cases() {
  using api::ChatMessageView;
  using api::ConversationView;
  using api::ModelView;
  std::vector<Case> list;
  list.push_back({"conversations", conversations_text(5000), decodes<std::vector<ConversationView>>,
                  "document", parse_document, 3.7});
  list.push_back({"models", models_text(3000), decodes<std::vector<ModelView>>, "document",
                  parse_document, 5.0});
  list.push_back({"messages", messages_text(2000), decodes<std::vector<ChatMessageView>>,
                  "document", parse_document, 2.4});
  list.push_back({"skip deep", conversation_with_extra(deep_arrays(10'000'000)),
                  decodes<ConversationView>, "events", walk_events, 2.5});
  list.push_back({"skip wide", conversation_with_extra(messages_text(2000)),
                  decodes<ConversationView>, "events", walk_events, 3.1});
  return list;
}

// --- Google Benchmark

void run(benchmark::State& state, const std::string& text,
         const std::function<bool(const std::string&)>& read) {
  for (auto _ : state) {
    if (!read(text)) {
      state.SkipWithError("the text did not read");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void register_benchmarks() {
  static const std::vector<Case> all = cases();
  for (const Case& c : all) {
    benchmark::RegisterBenchmark((std::string(c.name) + "/decode").c_str(),
                                 [&c](benchmark::State& state) { run(state, c.text, c.decode); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string(c.name) + "/" + c.reference_name).c_str(),
                                 [&c](benchmark::State& state) { run(state, c.text, c.reference); })
        ->Unit(benchmark::kMillisecond);
  }
}

// --- The checks

// Seconds per read of one round of reads totalling at least 4 MB.
double round_seconds(const std::string& text, const std::function<bool(const std::string&)>& read,
                     bool& ok) {
  const std::size_t reads = std::max<std::size_t>(1, (4u << 20) / text.size());
  const auto start = bench_support::ThreadCpuClock::now();
  for (std::size_t i = 0; i < reads; ++i) {
    ok = read(text) && ok;
  }
  const std::chrono::duration<double> spent = bench_support::ThreadCpuClock::now() - start;
  return spent.count() / static_cast<double>(reads);
}

bool check_case(const Case& c) {
  bool ok = true;
  round_seconds(c.text, c.decode, ok); // warm up
  round_seconds(c.text, c.reference, ok);
  std::vector<double> decoding;
  std::vector<double> reference;
  for (int round = 0; round < 11; ++round) {
    decoding.push_back(round_seconds(c.text, c.decode, ok));
    reference.push_back(round_seconds(c.text, c.reference, ok));
  }
  if (!ok) {
    std::printf("%-14s the text did not read\n", c.name);
    return false;
  }
  const double decode_s = bench_support::median(decoding);
  const double reference_s = bench_support::median(reference);
  const double megabytes = static_cast<double>(c.text.size()) / 1e6;
  const double ratio = reference_s / decode_s;
  const bool fast_enough = ratio >= c.min_ratio;
  std::printf("%-14s %5.1f MB: %6.0f MB/s, %-8s %6.0f MB/s, ratio %.2f (limit %.1f) %s\n", c.name,
              megabytes, megabytes / decode_s, c.reference_name, megabytes / reference_s, ratio,
              c.min_ratio, fast_enough ? "ok" : "TOO SLOW");
  return fast_enough;
}

int check() {
  int failures = 0;
  const std::vector<Case> all = cases();
  for (const Case& c : all) {
    failures += check_case(c) ? 0 : 1;
  }
  std::printf("%d passed, %d failed\n", static_cast<int>(all.size()) - failures, failures);
  return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  return bench_support::main_with_check(argc, argv, check, register_benchmarks);
}
