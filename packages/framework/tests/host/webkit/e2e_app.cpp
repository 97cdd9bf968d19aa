// A page for the end-to-end tests of the framework in the real web view: a controlled field whose
// every render is slowed down, so that the member types faster than the program renders. Built
// for the automation build only; never part of the program.

#include "framework/framework.hpp"
#include "framework/host/webkit/launcher.hpp"

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace framework;

constexpr auto kRenderTime = std::chrono::milliseconds(8);

struct SlowField {
  Node render() const {
    auto text = use_signal(std::string());
    auto inputs = use_signal(0);
    std::this_thread::sleep_for(kRenderTime);
    return html::div().child(html::input()
                                 .id("slow-field")
                                 .attr("autocomplete", "off")
                                 .value(text.get())
                                 .on_input([text, inputs](std::string v) {
                                   text.set(std::move(v));
                                   inputs.set(inputs.peek() + 1);
                                 }),
                             html::p().id("state").text(text.get()),
                             html::p().id("inputs").text(std::to_string(inputs.get())));
  }
};

} // namespace

int main() {
  framework::host::webkit::HostOptions options;
  options.window.title = "Framework test page";
  options.window.width = 800;
  options.window.height = 600;
  options.allow_automation = true;
  return framework::host::webkit::launch(options, SlowField{});
}
