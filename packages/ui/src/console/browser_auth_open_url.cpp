// Handing a sign-in URL to the system browser, and learning whether a browser could be started.

#include "ui/console/browser_auth.hpp"

#include <algorithm>
#include <base/system_browser.hpp>
#include <cctype>
#include <string_view>

namespace ui::console::browser_auth {

namespace {

constexpr std::string_view failure_prefix = "could not open the system browser: ";

bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
           return std::tolower(static_cast<unsigned char>(t)) == p;
         });
}

std::string failure(std::string_view detail) {
  return std::string(failure_prefix) + std::string(detail);
}

} // namespace

BrowserOutcome run_url_opener(std::string opener, std::string url) {
  auto report = base::open_in_system_browser(url, opener);
  if (!report) {
    co_return failure(report.error());
  }
  // Cancelled (the sign-in has ended): the opener runs on and is reaped when it ends.
  const base::OpenerVerdict verdict = co_await base::opener_verdict(std::move(report).value());
  if (verdict) {
    co_return failure(*verdict);
  }
  co_return std::nullopt;
}

BrowserOutcome open_url_in_browser(std::string url) {
  // Only web pages: this also keeps out anything xdg-open would hand to another protocol handler.
  if (!starts_with_ascii_nocase(url, "http://") && !starts_with_ascii_nocase(url, "https://")) {
    co_return failure("not a web address");
  }
  co_return co_await run_url_opener(std::string(base::kSystemUrlOpener), std::move(url));
}

} // namespace ui::console::browser_auth
