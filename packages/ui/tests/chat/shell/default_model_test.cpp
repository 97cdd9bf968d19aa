// The model a new conversation is created with.

#include "ui/chat/shell/default_model.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace {

using api::ModelView;

// Describes one model for the test table. Tools and vision stay unset unless given, zero prices
// count as unpriced, and the kind defaults to chat.
struct Spec {
  std::string id;
  double in = 0;
  double out = 0;
  std::optional<bool> tools;
  std::optional<bool> vision;
  bool eu = false;
  std::string kind = "chat";
};

// Splits each id at its first slash, so "mistral/mistral-small-latest" gives provider mistral and
// model mistral-small-latest. An id without a slash would put the whole id in both.
std::vector<ModelView> models(const std::vector<Spec>& specs) {
  std::vector<ModelView> list;
  for (const auto& s : specs) {
    ModelView m;
    m.provider = s.id.substr(0, s.id.find('/'));
    m.model = s.id.substr(s.id.find('/') + 1);
    m.input_eur_per_mtok = s.in;
    m.output_eur_per_mtok = s.out;
    m.supports_tools = s.tools;
    m.supports_vision = s.vision;
    m.owner_is_eu = s.eu;
    m.kind = s.kind;
    list.push_back(m);
  }
  return list;
}

// Each case lists models in a given order together with the expected provider/model id, or none
// for an empty list.
TEST(PickDefaultModel, FollowsThePreferredIdsThenTheCheapestByStage) {
  // A quiet NaN input price is expected to count as no price, so that model cannot win on cost.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<Spec> list;
    std::optional<std::string> expected;
  };
  // In the equal-cost case, scaleway/first totals 0.5 + 0.5 = 1.0 and scaleway/second totals 0.4 +
  // 0.6 = 1.0. The tie goes to the earlier one, ahead of the cheaper openai model.
  const Case cases[] = {
      {"empty", {}, std::nullopt},
      {"only model unpriced", {{"x/free"}}, "x/free"},
      {"the table's order decides, not the list's",
       {{"mistral/mistral-large-latest", 1, 1, true}, {"mistral/mistral-small-latest", 1, 1, true}},
       "mistral/mistral-small-latest"},
      {"a preferred id wins even unpriced or embedding",
       {{"scaleway/cheap", 0.1, 0.1, true},
        {"mistral/mistral-medium-latest", 0, 0, {}, {}, false, "embedding"}},
       "mistral/mistral-medium-latest"},
      {"equal scaleway costs: the earlier; scaleway beats a cheaper other provider",
       {{"openai/cheapest", 0.01, 0.01, true},
        {"scaleway/first", 0.5, 0.5, true},
        {"scaleway/second", 0.4, 0.6, true}},
       "scaleway/first"},
      {"scaleway with vision or without tools skips stages 2-4 but wins stage 5",
       {{"scaleway/vision", 0.1, 0.1, true, true}, {"scaleway/notools", 0.05, 0.05}},
       "scaleway/notools"},
      {"then the cheapest tool-capable model of an EU owner",
       {{"openai/cheap", 0.1, 0.1, true}, {"mistral/eu", 0.5, 0.5, true, false, true}},
       "mistral/eu"},
      {"then the cheapest tool-capable model of anyone",
       {{"openai/dear", 5, 5, true}, {"anthropic/cheap", 1, 1, true, false}},
       "anthropic/cheap"},
      {"an embedding is never chosen by price; Embedding is",
       {{"scaleway/embed", 0.01, 0, true, {}, false, "embedding"},
        {"scaleway/Embed", 0.02, 0, true, {}, false, "Embedding"}},
       "scaleway/Embed"},
      {"a not-a-number price is no price",
       {{"other/first", 0, 0}, {"scaleway/nan", nan, 0, true}},
       "other/first"},
      {"nothing passes a stage: the first model",
       {{"a/vision", 1, 1, true, true}, {"b/unpriced", 0, 0, true}},
       "a/vision"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::chat::shell::pick_default_model(models(c.list)), c.expected) << c.name;
  }
}

} // namespace
