#pragma once
// Data that makes the stand-in look like a service in use: the demo account's organisation with
// billing, policy, models, knowledge and conversations, and the records a new organisation starts
// with.

#include "fake_service/state.hpp"

#include <string>

namespace fake_service {

inline constexpr const char* demo_email = "demo@trelm.test";
inline constexpr const char* demo_password = "trelm-demo";
// An account of the same organisation whose password sign-in needs a second factor.
inline constexpr const char* demo_second_factor_email = "mfa@trelm.test";

// A new organisation with active billing, an EU-only policy and the standard models.
Organisation starter_organisation(const std::string& id, const std::string& name);

// Adds the demo accounts, their organisation (and a sub-organisation), conversations with
// messages of every stored form, and knowledge documents. The conversations fall on calendar
// days, whatever the hour: two earlier today (noon and 11:00, or earlier while those are still to
// come), one yesterday (noon), one nine days ago (noon, read-only for the member).
void seed_demo(State& state);

} // namespace fake_service
