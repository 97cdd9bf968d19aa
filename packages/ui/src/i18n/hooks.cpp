/*
 * Hooks that keep the chosen language in a signal provided as context, and that read each kind of
 * text table for that language; components with no provider above them get English.
 */
#include "ui/i18n/hooks.hpp"

#include "framework/reactive/hooks.hpp"

namespace ui::i18n {

LangSignal use_lang_provider() {
  LangSignal lang = framework::use_signal(Lang{Lang::En});
  framework::provide_context(lang);
  return lang;
}

void set_lang_from_code(const LangSignal& lang, std::string_view code) {
  // An unknown code leaves the signal as it was instead of resetting it.
  if (const auto chosen = Lang::from_code(code))
    lang.set(*chosen);
}

Lang use_lang() {
  const auto lang = framework::try_use_context<LangSignal>();
  return lang ? lang->get() : Lang{Lang::En};
}

const ChatTexts& use_chat_texts() {
  return chat_texts(use_lang());
}

const ConsoleTexts& use_console_texts() {
  return console_texts(use_lang());
}

} // namespace ui::i18n
