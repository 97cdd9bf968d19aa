#pragma once
// What "fs.glob" work costs per unit its budget counts: a call run directly on this thread
// (glob_workspaces with a GlobWork of its own), the thread's processor time against the units it
// spent; and the fit of each kind's price to many such calls, which is how the prices in
// glob_work.hpp were found (the bench's --prices mode).

#include "bench_clock.hpp"
#include "glob/glob.hpp"
#include "glob/glob_work.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bench_support {

using trelm_chat_runner::tools::GlobPrices;
using trelm_chat_runner::tools::GlobWork;
using trelm_chat_runner::tools::GlobWorkCount;

// Each kind of work: its count and its price.
struct GlobKind {
  const char* name;
  std::size_t GlobWorkCount::*count;
  std::uint64_t GlobPrices::*price;
};

inline constexpr std::array<GlobKind, 12> kGlobKinds = {{
    {"fs_call", &GlobWorkCount::fs_calls, &GlobPrices::fs_call},
    {"listing", &GlobWorkCount::listings, &GlobPrices::listing},
    {"scanned", &GlobWorkCount::scanned, &GlobPrices::scanned},
    {"entry", &GlobWorkCount::entries, &GlobPrices::entry},
    {"read", &GlobWorkCount::read, &GlobPrices::read},
    {"name", &GlobWorkCount::names, &GlobPrices::name},
    {"byte", &GlobWorkCount::bytes, &GlobPrices::byte},
    {"matching", &GlobWorkCount::matching, &GlobPrices::matching},
    {"open", &GlobWorkCount::opens, &GlobPrices::open},
    {"link", &GlobWorkCount::links, &GlobPrices::link},
    {"step", &GlobWorkCount::steps, &GlobPrices::step},
    {"pattern", &GlobWorkCount::pattern, &GlobPrices::pattern},
}};
using GlobKindValues = std::array<double, kGlobKinds.size()>;

inline GlobKindValues counts_of(const GlobWorkCount& done) {
  GlobKindValues counts{};
  for (std::size_t kind = 0; kind < kGlobKinds.size(); ++kind) {
    counts[kind] = static_cast<double>(done.*kGlobKinds[kind].count);
  }
  return counts;
}

// One call's work and processor time (the mean of the calls made).
struct GlobUnitCost {
  std::string family;
  std::string pattern;
  GlobWorkCount done;
  std::uint64_t units = 0;
  double cpu_ns = 0;
  std::optional<std::string> error; // when the call failed

  double ns_per_unit() const {
    return cpu_ns / static_cast<double>(std::max<std::uint64_t>(1, units));
  }
  bool stopped() const { return error && error->starts_with("glob search stopped:"); }
};

// The call's processor time: the median of its calls, made until they have taken kMeasuredNs
// between them (at least kLeastCalls, at most kMostCalls), after a first call that warms the file
// system's caches; a call that alone takes more than a second is made twice and the lesser time
// kept. A median or the lesser, not a mean: on a shared machine one call in a few can take three
// times as long as the next (a neighbour at work, the system's caches of a large folder dropped),
// and one such call would make the mean of a family measured in a few calls.
inline GlobUnitCost measure_unit_cost(const std::string& family, const std::string& label,
                                      const std::filesystem::path& root,
                                      const std::string& pattern) {
  constexpr double kMeasuredNs = 50e6;
  constexpr std::size_t kLeastCalls = 5;
  constexpr std::size_t kMostCalls = 100;
  constexpr double kWarmingNs = 1e9;
  GlobUnitCost cost{family, label};
  const auto one_call = [&] {
    // Priced as the runner prices its calls on this machine.
    GlobWork work(trelm_chat_runner::tools::kGlobBudget, trelm_chat_runner::tools::glob_backstop(),
                  nullptr, {}, trelm_chat_runner::tools::machine_prices());
    const auto start = ThreadCpuClock::now();
    const auto found =
        trelm_chat_runner::tools::glob_workspaces({root}, pattern, std::nullopt, {}, work);
    const auto took = std::chrono::duration<double, std::nano>(ThreadCpuClock::now() - start);
    cost.done = work.done();
    cost.units = work.spent().units;
    cost.error = found ? std::nullopt : std::optional(found.error());
    return took.count();
  };
  if (const double first = one_call(); first > kWarmingNs) {
    cost.cpu_ns = std::min(first, one_call());
    return cost;
  }
  std::vector<double> times;
  double spent = 0;
  while ((spent < kMeasuredNs || times.size() < kLeastCalls) && times.size() < kMostCalls) {
    times.push_back(one_call());
    spent += times.back();
  }
  const auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
  std::nth_element(times.begin(), middle, times.end());
  cost.cpu_ns = *middle;
  return cost;
}

// Prints each call's processor time per unit; whether the largest is at most `limit` times the
// smallest.
inline bool unit_costs_within(const std::vector<GlobUnitCost>& costs, double limit) {
  if (costs.empty()) {
    return true;
  }
  const auto [cheapest, dearest] =
      std::minmax_element(costs.begin(), costs.end(), [](const auto& a, const auto& b) {
        return a.ns_per_unit() < b.ns_per_unit();
      });
  std::printf("\nprocessor time per unit of work, one call each:\n");
  for (const auto& cost : costs) {
    std::printf("  %7.3f ns/unit  %12llu units  %9.2f ms  %s: %s%s\n", cost.ns_per_unit(),
                static_cast<unsigned long long>(cost.units), cost.cpu_ns / 1e6, cost.family.c_str(),
                cost.pattern.c_str(),
                cost.stopped() ? " (stopped by the budget)" : (cost.error ? " (failed)" : ""));
  }
  const double spread = dearest->ns_per_unit() / cheapest->ns_per_unit();
  const bool ok = spread <= limit;
  std::printf("largest %.3f ns/unit (%s: %s) over smallest %.3f (%s: %s): %.2f (limit %.0f) %s\n",
              dearest->ns_per_unit(), dearest->family.c_str(), dearest->pattern.c_str(),
              cheapest->ns_per_unit(), cheapest->family.c_str(), cheapest->pattern.c_str(), spread,
              limit, ok ? "ok" : "TOO UNEVEN");
  return ok;
}

// Prices given rather than fitted, by kind: kinds whose counts always come together in the same
// proportion (the calls that open and list a folder) cannot be told apart by a fit.
using GlobPinnedPrices = std::array<std::optional<double>, kGlobKinds.size()>;

// The pins "kind=ns" name; none when one names no kind.
inline std::optional<GlobPinnedPrices> pinned_prices(const std::vector<std::string>& pins) {
  GlobPinnedPrices pinned;
  for (const auto& pin : pins) {
    const auto equals = pin.find('=');
    const auto kind = std::find_if(kGlobKinds.begin(), kGlobKinds.end(), [&](const GlobKind& k) {
      return pin.substr(0, equals) == k.name;
    });
    if (equals == std::string::npos || kind == kGlobKinds.end()) {
      return std::nullopt;
    }
    pinned[static_cast<std::size_t>(kind - kGlobKinds.begin())] = std::stod(pin.substr(equals + 1));
  }
  return pinned;
}

// The price of each kind, in ns, that best explains the calls' processor time: non-negative, and
// fitted to each call's time relative to itself, so that a small call weighs what a large one
// does (coordinate descent on the least squares of the relative errors); pinned kinds keep their
// price.
inline GlobKindValues fit_prices(const std::vector<GlobUnitCost>& costs,
                                 const GlobPinnedPrices& pinned) {
  std::vector<GlobKindValues> rows; // each call's counts over its time
  for (const auto& cost : costs) {
    GlobKindValues row = counts_of(cost.done);
    for (double& value : row) {
      value /= cost.cpu_ns;
    }
    rows.push_back(row);
  }
  GlobKindValues prices{};
  std::vector<double> predicted(rows.size(), 0); // each call's time, relative to its own
  for (std::size_t kind = 0; kind < prices.size(); ++kind) {
    prices[kind] = pinned[kind].value_or(0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      predicted[i] += rows[i][kind] * prices[kind];
    }
  }
  for (int round = 0; round < 20000; ++round) {
    for (std::size_t kind = 0; kind < prices.size(); ++kind) {
      if (pinned[kind]) {
        continue;
      }
      double slope = 0;
      double curvature = 0;
      for (std::size_t i = 0; i < rows.size(); ++i) {
        slope += rows[i][kind] * (predicted[i] - 1);
        curvature += rows[i][kind] * rows[i][kind];
      }
      if (curvature == 0) {
        continue;
      }
      const double price = std::max(0.0, prices[kind] - slope / curvature);
      for (std::size_t i = 0; i < rows.size(); ++i) {
        predicted[i] += rows[i][kind] * (price - prices[kind]);
      }
      prices[kind] = price;
    }
  }
  return prices;
}

// Fits the prices to the calls and prints them beside the prices in use, with each call's time
// against the fit's and its time per unit now.
inline void print_fitted_prices(const std::vector<GlobUnitCost>& costs,
                                const GlobPinnedPrices& pinned) {
  const GlobKindValues fitted = fit_prices(costs, pinned);
  const GlobPrices current;
  std::printf("%-10s %12s %12s\n", "kind", "fitted ns", "price now");
  for (std::size_t kind = 0; kind < kGlobKinds.size(); ++kind) {
    std::printf("%-10s %12.3f %12llu\n", kGlobKinds[kind].name, fitted[kind],
                static_cast<unsigned long long>(current.*kGlobKinds[kind].price));
  }
  std::printf("\n%10s %10s %12s  call, and its counts by kind\n", "fitted/ms", "now ns/u",
              "cpu ms");
  for (const auto& cost : costs) {
    const GlobKindValues counts = counts_of(cost.done);
    double predicted = 0;
    for (std::size_t kind = 0; kind < counts.size(); ++kind) {
      predicted += counts[kind] * fitted[kind];
    }
    std::printf("%10.2f %10.3f %12.2f  %s: %s\n          ", cost.cpu_ns / predicted,
                cost.ns_per_unit(), cost.cpu_ns / 1e6, cost.family.c_str(), cost.pattern.c_str());
    for (std::size_t kind = 0; kind < counts.size(); ++kind) {
      if (counts[kind] > 0) {
        std::printf(" %s %.0f", kGlobKinds[kind].name, counts[kind]);
      }
    }
    std::printf("\n");
  }
}

} // namespace bench_support
