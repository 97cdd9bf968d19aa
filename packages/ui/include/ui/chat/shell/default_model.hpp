#pragma once
// The model a new conversation is created with. Pure; any thread.

#include "api/records.hpp"

#include <optional>
#include <string>
#include <vector>

namespace ui::chat::shell {

// One of "mistral/mistral-small-latest", "mistral/mistral-large-latest" and
// "mistral/mistral-medium-latest" (in that order) when the list has it; else the cheapest
// tool-capable model of "scaleway", else of an EU owner, else of anyone; else the cheapest priced
// "scaleway" model; else the first model; none for an empty list. Priced: not an "embedding" and
// a price above 0. Tool-capable: priced, tools present and true, vision not true. Cheapest: the
// smallest sum of both prices in IEEE total order, the earlier model on a tie.
std::optional<std::string> pick_default_model(const std::vector<api::ModelView>& models);

} // namespace ui::chat::shell
