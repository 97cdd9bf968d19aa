/*
 * Builds the records a fake service starts from: a starter organisation with a model catalogue, a
 * data-protection and routing policy and an empty billing account, plus a full demo seed. Every
 * record is an nlohmann ordered_json object, so its keys serialise in the order written here.
 * seed_demo does all its work inside the one callback passed to state.update: two linked
 * organisations, two accounts and four conversations with their messages. Timestamps are computed
 * from the current time when the helpers run, as offsets such as -72h or -22min, never as fixed
 * dates.
 */
#include "fake_service/demo_data.hpp"

#include <chrono>

namespace fake_service {

namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Builds one catalogue entry. Every entry gets connected true and byok false. kind defaults to
// chat. A missing context size is written as JSON null rather than left out, so every record
// carries the same keys in the same order.
Json model(const std::string& provider, const std::string& name, const std::string& jurisdiction,
           bool owner_is_eu, const std::string& region, const std::string& country,
           double input_price, double output_price, std::optional<std::uint64_t> context,
           bool reasoning, bool vision, bool tools, const std::string& kind = "chat") {
  Json record = {{"provider", provider},
                 {"model", name},
                 {"jurisdiction", jurisdiction},
                 {"owner_is_eu", owner_is_eu},
                 {"region", region},
                 {"country", country},
                 {"connected", true},
                 {"byok", false},
                 {"kind", kind},
                 {"input_eur_per_mtok", input_price},
                 {"output_eur_per_mtok", output_price},
                 {"supports_reasoning", reasoning},
                 {"context_tokens", context ? Json(*context) : Json(nullptr)},
                 {"supports_vision", vision},
                 {"supports_tools", tools}};
  return record;
}

// Seven entries. The same model name can appear under two providers with different prices, regions
// and context sizes, so a model name alone does not pick one entry; fallback_chain names entries
// as provider/model. The last entry is the only one with kind embedding, and it has an output
// price of 0.
std::vector<Json> standard_models() {
  return {
      model("mistral", "mistral-small-latest", "EU", true, "europe-west", "FR", 0.1, 0.3, 128000,
            false, false, true),
      model("mistral", "mistral-medium-latest", "EU", true, "europe-west", "FR", 0.4, 2.0, 128000,
            false, true, true),
      model("mistral", "mistral-large-latest", "EU", true, "europe-west", "FR", 2.0, 6.0, 128000,
            true, false, true),
      model("scaleway", "mistral-small-latest", "EU", true, "fr-par", "FR", 0.15, 0.35, 32000,
            false, false, true),
      model("scaleway", "llama-3.3-70b-instruct", "EU", false, "nl-ams", "NL", 0.9, 0.9, 131000,
            false, false, true),
      model("openai", "gpt-5.1", "US", false, "us-east", "US", 1.25, 10.0, 400000, true, true,
            true),
      model("mistral", "mistral-embed", "EU", true, "europe-west", "FR", 0.1, 0.0, 8192, false,
            false, false, "embedding"),
  };
}

// Default policy. Both fallback_chain entries name provider/model pairs from standard_models whose
// jurisdiction is EU, the only allowed jurisdiction; the catalogue's one US entry lies outside it.
// allowed_providers is written as an explicit empty array, not null.
Json standard_policy() {
  return {{"allowed_jurisdictions", {"EU"}},
          {"allowed_providers", Json::array()},
          {"on_violation", "block"},
          {"fallback_chain", {"mistral/mistral-small-latest", "scaleway/mistral-small-latest"}},
          {"dlp_mode", "tokenize"},
          {"dlp_custom_terms",
           {{{"pattern", "Project Aurora"}, {"kind", "keyword"}, {"label", "Codename"}},
            {{"pattern", "ACME-\\d{6}"}, {"kind", "regex"}, {"label", "Customer number"}}}},
          {"dlp_audit_fidelity", "tokenized"},
          {"dlp_disabled_detectors", {"ip_address"}},
          {"dlp_name_detection",
           {{"heuristics", true},
            {"email_correlation", true},
            {"directory", {"Ada Lovelace", "Grace Hopper"}},
            {"ner", false},
            {"ner_entities", {{"person", true}, {"organisation", true}, {"location", false}}}}},
          {"dlp_token_notice",
           {{"enabled", true},
            {"prompt", "Some personal data was replaced by tokens before it left your device."}}},
          {"ner_available", false},
          {"content_retention", true},
          {"exact_cache", false},
          {"semantic_cache", true}};
}

// Fresh billing account for a root organisation: active, unblocked and with nothing spent. spend
// starts with a single row for the organisation itself, with is_self true and keyed by org_id and
// org_name, and charges starts empty; seed_demo overwrites both for the demo organisation.
Json standard_billing(const std::string& org_id, const std::string& org_name) {
  return {{"status", "active"},
          {"payment_method", "sepa_debit"},
          {"billing_mode", "postpaid"},
          {"manually_blocked", false},
          {"blocked", false},
          {"block_reason", nullptr},
          {"free_allowance_tokens", 1000000},
          {"lifetime_tokens", 0},
          {"mollie_configured", true},
          {"is_root", true},
          {"total_billable_cents", 0},
          {"spend",
           {{{"tenant_id", org_id},
             {"org_name", org_name},
             {"is_self", true},
             {"tokens", 0},
             {"billable_cents", 0},
             {"billable_microeur", 0}}}},
          {"currency", "EUR"},
          {"fee_sepa_cents", 35},
          {"fee_sepa_percent", 0.0},
          {"fee_card_percent", 1.8},
          {"fee_card_fixed_cents", 25},
          {"fee_invoice_cents", 0},
          {"fee_invoice_percent", 0.0},
          {"invoice_due_days", 14},
          {"invoice_email", nullptr},
          {"charges", Json::array()}};
}

// Knowledge-base entry whose created_at is 72 hours before the moment of the call.
Json document(const std::string& id, const std::string& name, std::int64_t bytes,
              const std::string& status) {
  return {{"id", id},
          {"name", name},
          {"bytes", bytes},
          {"status", status},
          {"created_at", timestamp_now(-72h)}};
}

// The messages are stored under conversation.id before the conversation is moved into the list;
// the other order would read the id from a moved-from object.
void add_conversation(Data& data, Conversation conversation, std::vector<Message> messages) {
  data.messages[conversation.id] = std::move(messages);
  data.conversations.push_back(std::move(conversation));
}

} // namespace

// Combines the three standard pieces; billing's spend row reuses id and name. Every other
// Organisation field keeps its default.
Organisation starter_organisation(const std::string& id, const std::string& name) {
  Organisation organisation;
  organisation.id = id;
  organisation.name = name;
  organisation.billing = standard_billing(id, name);
  organisation.policy = standard_policy();
  organisation.models = standard_models();
  return organisation;
}

void seed_demo(State& state) {
  state.update([](Data& data) {
    Organisation organisation = starter_organisation("org_demo", "Trelm Demo");
    // These totals agree with the spend rows below: tokens 402113 + 80000 = 482113
    // lifetime_tokens, and billable cents 1984 + 365 = 2349 total_billable_cents.
    organisation.billing["lifetime_tokens"] = 482113;
    organisation.billing["total_billable_cents"] = 2349;
    // Each billable_microeur is billable_cents × 10,000, because one cent is 10,000 micro-euro:
    // 1984 cents gives 19,840,000. The second row is the child organisation added below, so its
    // is_self is false.
    organisation.billing["spend"] = Json::array({{{"tenant_id", "org_demo"},
                                                  {"org_name", "Trelm Demo"},
                                                  {"is_self", true},
                                                  {"tokens", 402113},
                                                  {"billable_cents", 1984},
                                                  {"billable_microeur", 19840000}},
                                                 {{"tenant_id", "org_research"},
                                                  {"org_name", "Research Lab"},
                                                  {"is_self", false},
                                                  {"tokens", 80000},
                                                  {"billable_cents", 365},
                                                  {"billable_microeur", 3650000}}});
    // One paid usage charge: usage_cents 1205 plus surcharge_cents 35 gives amount_cents 1240, and
    // the 35 matches fee_sepa_cents for the sepa_debit method. created_at is 720 hours, or 30
    // days, before now.
    organisation.billing["charges"] = Json::array({{{"id", "chg_0001"},
                                                    {"kind", "usage"},
                                                    {"amount_cents", 1240},
                                                    {"usage_cents", 1205},
                                                    {"surcharge_cents", 35},
                                                    {"method", "sepa_debit"},
                                                    {"status", "paid"},
                                                    {"description", "Usage, last month"},
                                                    {"invoice_number", "TRD-2025-0042"},
                                                    {"created_at", timestamp_now(-720h)}}});
    // Two documents in the ready status and one still in processing.
    organisation.knowledge = {
        document("doc_handbook", "Employee handbook.pdf", 1843212, "ready"),
        document("doc_policy", "Data protection policy.docx", 402118, "ready"),
        document("doc_pricing", "Pricing 2025.xlsx", 96120, "processing"),
    };
    data.organisations.push_back(std::move(organisation));

    // Child organisation: parent_id links it to the demo organisation and is_root is cleared in
    // its billing. allocated_budget_microeur 50,000,000 is 50 EUR, and margin_bps 250 is 250 basis
    // points, or 2.5%.
    Organisation research = starter_organisation("org_research", "Research Lab");
    research.parent_id = "org_demo";
    research.allocated_budget_microeur = 50'000'000;
    research.margin_bps = 250;
    research.billing["is_root"] = false;
    data.organisations.push_back(std::move(research));

    // Main account, signed in with demo_email and demo_password; its role and two-factor fields
    // keep their defaults.
    Account demo;
    demo.user_id = "usr_demo";
    demo.email = demo_email;
    demo.password = demo_password;
    demo.org_id = "org_demo";
    data.accounts.push_back(demo);

    // Second account in the same organisation with the same password but its own email. It has
    // role member, needs_second_factor set, two_factor built from four flags and two recovery
    // codes.
    Account second_factor;
    second_factor.user_id = "usr_demo_mfa";
    second_factor.email = demo_second_factor_email;
    second_factor.password = demo_password;
    second_factor.org_id = "org_demo";
    second_factor.role = "member";
    second_factor.two_factor = {true, false, false, true};
    second_factor.needs_second_factor = true;
    second_factor.recovery_codes = {"TRELM-RECOVER-0001", "TRELM-RECOVER-0002"};
    data.accounts.push_back(second_factor);

    // The message bodies below take several shapes: plain strings, an object carrying text
    // together with request_id and decision, an array of text parts, and a tool output object.
    add_conversation(
        data,
        {"conv_demo_welcome", "usr_demo", "Summarise the employee handbook",
         "mistral/mistral-small-latest", "idle", "org", true, timestamp_earlier_today(12)},
        {{"msg_demo_1", "user", "Summarise the employee handbook in five bullet points.",
          timestamp_now(-22min)},
         {"msg_demo_2", "assistant",
          Json{{"text", "Here is the handbook in brief:\n\n- **Working hours** are flexible "
                        "between 7:00 and 19:00.\n- **Holidays**: 28 days a year.\n- **Remote "
                        "work** up to three days a week.\n- **Expenses** go through the finance "
                        "portal within 30 days.\n- **Security**: report incidents to "
                        "security@trelm.test at once."},
               {"request_id", "req_demo_0001"},
               {"decision", "allow"}},
          timestamp_now(-21min)}});
    // The user message is split into two text parts that join into one sentence. A tool message
    // sits between the user and assistant messages, one minute apart each, and the last ends three
    // hours ago.
    add_conversation(
        data,
        {"conv_demo_release", "usr_demo", "Release notes draft", "mistral/mistral-medium-latest",
         "idle", "private", true, timestamp_earlier_today(11)},
        {{"msg_demo_3", "user",
          Json::array({{{"type", "text"}, {"text", "Draft release notes for version 2.4 "}},
                       {{"type", "text"}, {"text", "from the changelog."}}}),
          timestamp_now(-3h - 2min)},
         {"msg_demo_4", "tool", Json{{"output", "CHANGELOG.md: 14 entries since 2.3"}},
          timestamp_now(-3h - 1min)},
         {"msg_demo_5", "assistant",
          "## Version 2.4\n\n| Area | Change |\n|---|---|\n| Chat | Faster streaming |\n| Runner "
          "| Glob search in workspaces |\n\n- [x] Reviewed\n- [ ] Published",
          timestamp_now(-3h)}});
    // Conversation in the errored status. Its only reply is a system message, and both messages
    // are stamped 24 hours ago.
    add_conversation(
        data,
        {"conv_demo_yesterday", "usr_demo", "Quarterly figures", "mistral/mistral-large-latest",
         "errored", "org", true, timestamp_on_day(1)},
        {{"msg_demo_6", "user", "Compare Q2 and Q3 revenue.", timestamp_now(-24h)},
         {"msg_demo_7", "system", "The model did not answer in time.", timestamp_now(-24h)}});
    // Oldest conversation, 24h * 9 = 216 hours back, and the only one with false in the boolean
    // field of its initializer.
    add_conversation(
        data,
        {"conv_demo_older", "usr_demo", "Onboarding checklist", "scaleway/mistral-small-latest",
         "idle", "org", false, timestamp_on_day(9)},
        {{"msg_demo_8", "user", "What do new colleagues need on day one?", timestamp_now(-24h * 9)},
         {"msg_demo_9", "assistant", "A laptop, an account, the handbook and a buddy.",
          timestamp_now(-24h * 9)}});
  });
}

} // namespace fake_service
