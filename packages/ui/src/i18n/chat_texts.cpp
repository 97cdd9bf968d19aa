/*
 * Looks up chat UI strings by language and by position. Each language has one ChatTexts table of
 * string views, picked by the language's index. at() reaches field N through a compile-time list
 * of member pointers. Static assertions compare the struct's size with count string views and
 * check that the listed fields are distinct, tying that list to the struct's layout. Changing the
 * fields of ChatTexts therefore needs matching changes to count and to this list.
 */
#include "ui/i18n/chat_texts.hpp"

#include "i18n/tables/tables.hpp"

namespace ui::i18n {

namespace {

// Every field in declaration order: entry N of the table is the field at position N.
constexpr std::array<std::string_view ChatTexts::*, ChatTexts::count> fields = {
    &ChatTexts::conversations,
    &ChatTexts::new_conversation,
    &ChatTexts::no_conversations,
    &ChatTexts::start_conversation,
    &ChatTexts::start_hint,
    &ChatTexts::model,
    &ChatTexts::loading_messages,
    &ChatTexts::failed_to_load,
    &ChatTexts::you,
    &ChatTexts::assistant,
    &ChatTexts::sealed,
    &ChatTexts::seal_link_title,
    &ChatTexts::gate_in_region,
    &ChatTexts::gate_fallback,
    &ChatTexts::gate_blocked,
    &ChatTexts::dlp_tokenized,
    &ChatTexts::dlp_masked,
    &ChatTexts::dlp_blocked,
    &ChatTexts::dlp_flagged,
    &ChatTexts::kind_person_name,
    &ChatTexts::kind_email,
    &ChatTexts::tool,
    &ChatTexts::tool_ok,
    &ChatTexts::tool_failed,
    &ChatTexts::sub_agent,
    &ChatTexts::sub_agent_running,
    &ChatTexts::sub_agent_done,
    &ChatTexts::sub_agent_failed,
    &ChatTexts::streaming,
    &ChatTexts::message_placeholder,
    &ChatTexts::send,
    &ChatTexts::sending,
    &ChatTexts::read_only_notice,
    &ChatTexts::composer_keys_hint,
    &ChatTexts::composer_policy_hint,
    &ChatTexts::awaiting_gate,
    &ChatTexts::approval_needed,
    &ChatTexts::approve,
    &ChatTexts::deny,
    &ChatTexts::approved,
    &ChatTexts::denied,
    &ChatTexts::runner,
    &ChatTexts::runner_online,
    &ChatTexts::runner_offline,
    &ChatTexts::no_runner,
    &ChatTexts::connect_runner,
    &ChatTexts::runner_name,
    &ChatTexts::create,
    &ChatTexts::creating,
    &ChatTexts::install_token,
    &ChatTexts::install_token_notice,
    &ChatTexts::copy,
    &ChatTexts::copied,
    &ChatTexts::done,
    &ChatTexts::cancel,
    &ChatTexts::run_on_machine,
    &ChatTexts::desktop_app_hint,
    &ChatTexts::signed_in,
    &ChatTexts::sign_out,
    &ChatTexts::desktop_app,
    &ChatTexts::console,
    &ChatTexts::search_models,
    &ChatTexts::all_providers,
    &ChatTexts::no_models_match,
    &ChatTexts::policy_eligible,
    &ChatTexts::residency_blocked,
    &ChatTexts::cap_reasoning,
    &ChatTexts::cap_vision,
    &ChatTexts::cap_tools,
    &ChatTexts::price_in,
    &ChatTexts::price_out,
    &ChatTexts::search_conversations,
    &ChatTexts::today,
    &ChatTexts::yesterday,
    &ChatTexts::older,
    &ChatTexts::mode_quick,
    &ChatTexts::mode_agent,
    &ChatTexts::mode_knowledge,
    &ChatTexts::rename,
    &ChatTexts::save,
    &ChatTexts::policies,
    &ChatTexts::more_actions,
    &ChatTexts::make_private,
    &ChatTexts::delete_conversation,
    &ChatTexts::delete_confirm,
    &ChatTexts::clear_messages,
    &ChatTexts::clear_confirm,
    &ChatTexts::messages_cleared,
    &ChatTexts::clear_failed,
    &ChatTexts::conversation_title,
    &ChatTexts::knowledge,
    &ChatTexts::no_documents,
    &ChatTexts::billing_paused,
    &ChatTexts::manage_billing,
    &ChatTexts::open_menu,
    &ChatTexts::language,
    &ChatTexts::history_not_arrived,
};

// With no padding and no other members, a table of distinct fields of the right count is a
// one-to-one map from index to field.
static_assert(sizeof(ChatTexts) == ChatTexts::count * sizeof(std::string_view));
static_assert(detail::all_distinct(fields));

} // namespace

// One table per language, in the order of Lang's indices; chat_texts reads this array by that
// index.
constinit const std::array<const ChatTexts*, Lang::count> chat_texts_by_lang = {
    &detail::chat_texts_en, &detail::chat_texts_fr, &detail::chat_texts_de, &detail::chat_texts_es,
    &detail::chat_texts_it, &detail::chat_texts_pl, &detail::chat_texts_nl};

// An index at or past the field count yields an empty view rather than failing. Otherwise fields
// follow declaration order: at(0) is conversations and at(8) is you.
std::string_view ChatTexts::at(std::size_t index) const {
  return index < fields.size() ? this->*fields[index] : std::string_view{};
}

// lang.index() is used unchecked, so it must be below Lang::count.
const ChatTexts& chat_texts(Lang lang) {
  return *chat_texts_by_lang[lang.index()];
}

} // namespace ui::i18n
