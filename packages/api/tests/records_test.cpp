// The records the service returns, read by their field tables: defaults, optionals, ranges, the
// array form and the names errors give them.

#include "api/answer_decoding.hpp"
#include "api/records.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Decodes the body as a status-200 answer. On failure it records a non-fatal failure showing the
// body and the error's display text, then returns a value-initialized T. The caller's comparisons
// therefore still run and report, instead of dereferencing an empty result.
template <class T> T read_ok(const std::string& body) {
  auto answer = api::decode_answer<T>(200, body);
  EXPECT_TRUE(answer) << body << "\n" << (answer ? "" : answer.error().display_text());
  return answer ? *answer : T{};
}

// The reader's text of a failed answer (the "Deserialization" error's payload).
template <class T> std::string read_error(const std::string& body) {
  // The status is fixed at 200 so that only faults in reading the body are exercised. A success
  // returns a sentinel that no expected message equals, so the comparing assertion fails and
  // prints both texts.
  auto answer = api::decode_answer<T>(200, body);
  if (answer) {
    return "(read without error)";
  }
  // The kind is checked here, but the text is returned either way so the caller's comparison still
  // shows what was read.
  EXPECT_EQ(answer.error().kind, api::ServiceCallErrorKind::Deserialization);
  return answer.error().text;
}

// The reader's message without its position.
template <class T> std::string message_of(const std::string& body) {
  std::string text = read_error<T>(body);
  return text.substr(0, text.rfind(" at line "));
}

// A LoginOutcome is one key naming its variant. Token and Enroll carry a string, which may be
// empty. Mfa carries state_token and options, either as an object whose unknown keys are ignored
// and whose null options is kept as a null json value, or as a two-element array in that field
// order.
TEST(SignInRecordsTest, LoginOutcomeVariants) {
  EXPECT_EQ(read_ok<api::LoginOutcome>(R"({"Token":"t1"})").value,
            (decltype(api::LoginOutcome::value){api::LoginOutcome::Token{"t1"}}));
  EXPECT_EQ(read_ok<api::LoginOutcome>(R"({"Token":""})").value,
            (decltype(api::LoginOutcome::value){api::LoginOutcome::Token{""}}));
  EXPECT_EQ(read_ok<api::LoginOutcome>(R"({"Enroll":"whatever"})").value,
            (decltype(api::LoginOutcome::value){api::LoginOutcome::Enroll{"whatever"}}));
  EXPECT_EQ(
      read_ok<api::LoginOutcome>(R"({"Mfa":{"state_token":"s","options":null,"x":[1]}})").value,
      (decltype(api::LoginOutcome::value){api::LoginOutcome::Mfa{"s", nullptr}}));
  EXPECT_EQ(
      read_ok<api::LoginOutcome>(R"({"Mfa":["s",{"challenge":"c"}]})").value,
      (decltype(api::LoginOutcome::value){api::LoginOutcome::Mfa{"s", json{{"challenge", "c"}}}}));

  // Each case pairs a body with the full text, position included. Variant names match
  // case-sensitively, so `token` is unknown. A second key after the variant is refused at the
  // comma: `{"Token":"a"` is 12 characters, hence column 12. A bare string names a unit variant,
  // which none of these is. In the first case, column 8 is just past the key, since `{"token"` is
  // 8 characters.
  const std::pair<std::string, std::string> failures[] = {
      {R"({"token":"t"})",
       "unknown variant `token`, expected one of `Token`, `Mfa`, `Enroll` at line 1 column 8"},
      {R"({"Mfa":{"state_token":"s"}})", "missing field `options` at line 1 column 26"},
      {R"({"Mfa":["s"]})",
       "invalid length 1, expected struct variant LoginOutcome::Mfa with 2 elements at line 1 "
       "column 12"},
      {R"({"Token":"a","Mfa":{}})", "expected value at line 1 column 12"},
      {R"("Token")", "invalid type: unit variant, expected newtype variant at line 1 column 7"},
      {R"("Mfa")", "invalid type: unit variant, expected struct variant at line 1 column 5"},
      {R"("Other")",
       "unknown variant `Other`, expected one of `Token`, `Mfa`, `Enroll` at line 1 column 7"},
      {R"({})", "expected value at line 1 column 2"},
      {"", "expected value at line 1 column 1"}, // an empty body counts as null
      {R"([])", "expected value at line 1 column 1"},
      {R"({"Token":5})", "invalid type: integer `5`, expected a string at line 1 column 10"},
  };
  // Streaming the body into the assertion names the failing input, because all cases share one
  // assertion line.
  for (const auto& [body, expected] : failures) {
    EXPECT_EQ(read_error<api::LoginOutcome>(body), expected) << body;
  }
}

// codes_left is read as an unsigned 32-bit integer, so it accepts 0 through 4294967295 (2^32 − 1).
// Negative, fractional and quoted numbers are each refused with their own message. The array form
// takes the token, then the count.
TEST(SignInRecordsTest, RecoveryLoginCountsCodesAsUnsigned32) {
  EXPECT_EQ(read_ok<api::RecoveryLogin>(R"({"token":"t","codes_left":0})"),
            (api::RecoveryLogin{"t", 0}));
  EXPECT_EQ(read_ok<api::RecoveryLogin>(R"(["t",4294967295])"),
            (api::RecoveryLogin{"t", 4294967295u}));
  EXPECT_EQ(message_of<api::RecoveryLogin>(R"({"token":"t","codes_left":-1})"),
            "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(message_of<api::RecoveryLogin>(R"({"token":"t","codes_left":2.5})"),
            "invalid type: floating point `2.5`, expected u32");
  EXPECT_EQ(message_of<api::RecoveryLogin>(R"({"token":"t","codes_left":"3"})"),
            "invalid type: string \"3\", expected u32");
  EXPECT_EQ(message_of<api::RecoveryLogin>(R"(["t"])"),
            "invalid length 1, expected struct RecoveryLogin with 2 elements");
}

// An AccountView needs six string keys. email_verified defaults to false and two_factor to its
// empty value. The array form reads with just the six leading elements, although its length
// message counts all 8.
TEST(AccountRecordsTest, DefaultsAndNestedTwoFactor) {
  // The required keys are kept without braces so each case can append more keys after a comma
  // before closing the object.
  const std::string six =
      R"("email":"","user_id":"u","org_id":"o","org_name":"n","org_kind":"k","role":"r")";
  auto minimal = read_ok<api::AccountView>("{" + six + "}");
  // The last two members, false and value-initialized, are what absent email_verified and
  // two_factor must compare equal to.
  EXPECT_EQ(minimal, (api::AccountView{"", "u", "o", "n", "k", "r", false, {}}));
  auto from_array = read_ok<api::AccountView>(R"(["e","u","o","n","k","r"])");
  EXPECT_EQ(from_array.user_id, "u");
  // The unknown "new" key inside two_factor is ignored. The four booleans map in order to
  // required, satisfied, exempt and has_passkey.
  auto nested = read_ok<api::AccountView>(
      "{" + six +
      R"(,"two_factor":{"required":true,"satisfied":false,"exempt":false,"has_passkey":true,"new":1}})");
  EXPECT_EQ(nested.two_factor, (api::TwoFactor{true, false, false, true}));

  // Once two_factor is present, each of its four keys is required, and null does not count as
  // absent. email_verified must be a JSON boolean, so 1 and "yes" fail. Five array elements are
  // too few, and a ninth element is refused as trailing characters. With only email given, user_id
  // is the first required key reported missing.
  const std::pair<std::string, std::string> failures[] = {
      {"{" + six + R"(,"two_factor":{}})", "missing field `required`"},
      {"{" + six + R"(,"two_factor":{"required":true,"satisfied":true,"exempt":true}})",
       "missing field `has_passkey`"},
      {"{" + six + R"(,"two_factor":null})", "invalid type: null, expected struct TwoFactor"},
      {"{" + six + R"(,"email_verified":null})", "invalid type: null, expected a boolean"},
      {"{" + six + R"(,"email_verified":"yes"})",
       "invalid type: string \"yes\", expected a boolean"},
      {"{" + six + R"(,"email_verified":1})", "invalid type: integer `1`, expected a boolean"},
      {R"(["e","u","o","n","k"])", "invalid length 5, expected struct AccountView with 8 elements"},
      {R"(["e","u","o","n","k","r",true,[true,true,true,true],9])", "trailing characters"},
      {R"({"email":"e"})", "missing field `user_id`"},
  };
  // message_of drops positions here, so these cases pin only the wording of each fault.
  for (const auto& [body, expected] : failures) {
    EXPECT_EQ(message_of<api::AccountView>(body), expected) << body;
  }
}

// parent_id and allocated_budget_microeur are optional and take null as absent. margin_bps
// defaults to 0 when the key is missing. The second element checks the extremes INT64_MAX and
// INT32_MIN.
TEST(OrganisationRecordsTest, OptionalsDefaultsAndRanges) {
  auto orgs = read_ok<std::vector<api::OrgView>>(
      R"([{"id":"a","name":"n","kind":"k","role":"r"},
          {"id":"b","name":"n","kind":"k","role":"r","parent_id":null,
           "allocated_budget_microeur":9223372036854775807,"margin_bps":-2147483648}])");
  ASSERT_EQ(orgs.size(), 2u);
  EXPECT_EQ(orgs[0], (api::OrgView{"a", "n", "k", "r", std::nullopt, std::nullopt, 0}));
  EXPECT_EQ(orgs[1].allocated_budget_microeur, INT64_MAX);
  EXPECT_EQ(orgs[1].margin_bps, INT32_MIN);
  // An empty array yields an empty list rather than an error.
  EXPECT_TRUE(read_ok<std::vector<api::OrgView>>("[]").empty());

  const std::string base = R"("id":"a","name":"n","kind":"k","role":"r")";
  // margin_bps has no optional wrapper, so null is refused. 2147483648 is INT32_MAX + 1 and
  // 9223372036854775808 is INT64_MAX + 1. 1e3 is read as the float 1000.0 and refused, so exponent
  // notation never fills an integer even when the value is whole. A bare object where a list is
  // expected fails. So does a duplicate key in the second element, though the first element is
  // fine.
  const std::pair<std::string, std::string> failures[] = {
      {"[{" + base + R"(,"margin_bps":null}])", "invalid type: null, expected i32"},
      {"[{" + base + R"(,"margin_bps":2147483648}])",
       "invalid value: integer `2147483648`, expected i32"},
      {"[{" + base + R"(,"margin_bps":12.5}])",
       "invalid type: floating point `12.5`, expected i32"},
      {"[{" + base + R"(,"allocated_budget_microeur":9223372036854775808}])",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"[{" + base + R"(,"allocated_budget_microeur":1e3}])",
       "invalid type: floating point `1000.0`, expected i64"},
      {"{" + base + "}", "invalid type: map, expected a sequence"},
      {"[{" + base + "},{" + base + R"(,"kind":"again"}])", "duplicate field `kind`"},
  };
  for (const auto& [body, expected] : failures) {
    EXPECT_EQ(message_of<std::vector<api::OrgView>>(body), expected) << body;
  }
}

// The nine required keys of a BillingView, in order.
const char* const billing_required =
    R"("status":"active","blocked":false,"free_allowance_tokens":1,"lifetime_tokens":-2,)"
    R"("mollie_configured":true,"currency":"EUR","fee_sepa_cents":35,"fee_card_percent":2,)"
    R"("fee_card_fixed_cents":25)";

// With only the nine required keys, every other member takes its default; is_root defaults to true
// and billing_mode to empty. The integer 2 for fee_card_percent is widened to the double 2.0.
TEST(BillingRecordsTest, RequiredKeysAloneGiveEveryDefault) {
  auto billing = read_ok<api::BillingView>(std::string("{") + billing_required + "}");
  // Building on a default-constructed BillingView, setting only the required values, means the
  // equality also proves each optional member equals its default.
  api::BillingView expected;
  expected.status = "active";
  expected.free_allowance_tokens = 1;
  expected.lifetime_tokens = -2;
  expected.mollie_configured = true;
  expected.currency = "EUR";
  expected.fee_sepa_cents = 35;
  expected.fee_card_percent = 2.0;
  expected.fee_card_fixed_cents = 25;
  EXPECT_EQ(billing, expected);
  EXPECT_TRUE(billing.is_root);
  EXPECT_EQ(billing.billing_mode, "");

  // The array form follows the record's own field order, not the key order above. Seventeen of the
  // 22 positions suffice, and the rest, such as fee_invoice_percent, default. Sixteen elements are
  // refused.
  auto seventeen = read_ok<api::BillingView>(
      R"(["s",null,"",false,true,null,1,2,true,false,0,[],"EUR",35,0.5,2,25])");
  EXPECT_TRUE(seventeen.blocked);
  EXPECT_FALSE(seventeen.is_root);
  EXPECT_EQ(seventeen.fee_invoice_percent, 0.0);
  EXPECT_EQ(message_of<api::BillingView>(
                R"(["s",null,"",false,true,null,1,2,true,false,0,[],"EUR",35,0.5,2])"),
            "invalid length 16, expected struct BillingView with 22 elements");
}

TEST(BillingRecordsTest, NestedListsAndTheirFaults) {
  // Copying into a std::string lets the cases concatenate, find and substr the required keys.
  const std::string r = billing_required;
  // spend and charges are lists of nested records, and the unknown key with a nested value is
  // skipped. In the spend entry, billable_microeur stays 0 although billable_cents is given, so
  // that key does not fill it. A charge's method given as null and its description left out both
  // read as nullopt. invoice_due_days accepts a negative value.
  auto billing = read_ok<api::BillingView>(
      "{" + r +
      R"(,"is_root":false,"payment_method":null,"invoice_due_days":-1,"spend":[{"tenant_id":"t","org_name":"o","is_self":true,"tokens":-5,"billable_cents":3}],)"
      R"("charges":[{"id":"c","kind":"usage","amount_cents":1,"usage_cents":1,"surcharge_cents":0,"method":null,"status":"paid","created_at":"x"}],"unknown":{"a":[1]}})");
  EXPECT_FALSE(billing.is_root);
  ASSERT_EQ(billing.spend.size(), 1u);
  EXPECT_EQ(billing.spend[0].tokens, -5);
  EXPECT_EQ(billing.spend[0].billable_microeur, 0);
  ASSERT_EQ(billing.charges.size(), 1u);
  EXPECT_EQ(billing.charges[0].method, std::nullopt);
  EXPECT_EQ(billing.charges[0].description, std::nullopt);
  EXPECT_EQ(billing.invoice_due_days, -1);

  // billing_mode and charges default when absent but refuse null. The repeated fee_sepa_cents is
  // reported as a duplicate, not as the float type error shown below. The substr keeps everything
  // before the comma that precedes fee_card_percent, so both fee keys drop and only
  // fee_card_fixed_cents is added back. The first absent required key is the one reported.
  const std::pair<std::string, std::string> failures[] = {
      {"{" + r + R"(,"billing_mode":null})", "invalid type: null, expected a string"},
      {"{" + r + R"(,"charges":null})", "invalid type: null, expected a sequence"},
      {"{" + r + R"(,"fee_sepa_cents":25.0})", "duplicate field `fee_sepa_cents`"},
      {R"({"status":"s","blocked":true})", "missing field `free_allowance_tokens`"},
      {"{" + r.substr(0, r.find(R"(,"fee_card_percent")")) + R"(,"fee_card_fixed_cents":1})",
       "missing field `fee_card_percent`"},
      {R"({"blocked":true})", "missing field `status`"},
      {"{" + r + R"(,"invoice_due_days":2147483648})",
       "invalid value: integer `2147483648`, expected i32"},
      {"{" + r +
           R"(,"spend":[{"tenant_id":"t","org_name":"o","is_self":true,"billable_cents":3}]})",
       "missing field `tokens`"},
      {"{" + r +
           R"(,"charges":[{"id":"c","kind":"k","amount_cents":1,"usage_cents":1,"surcharge_cents":0,"status":"s"}]})",
       "missing field `created_at`"},
  };
  for (const auto& [body, expected] : failures) {
    EXPECT_EQ(message_of<api::BillingView>(body), expected) << body;
  }
  // Without a duplicate, 25.0 for fee_sepa_cents is a type error: i64 takes only integer tokens,
  // even for a whole value.
  EXPECT_EQ(
      message_of<api::BillingView>(
          R"({"status":"s","blocked":true,"free_allowance_tokens":1,"lifetime_tokens":1,"mollie_configured":true,"currency":"EUR","fee_sepa_cents":25.0})"),
      "invalid type: floating point `25.0`, expected i64");
}

// The seven required keys of a PolicyView.
const char* const policy_required =
    R"("allowed_jurisdictions":["EU"],"allowed_providers":[],"on_violation":"block",)"
    R"("fallback_chain":[],"dlp_mode":"mask","content_retention":true,"semantic_cache":false)";

// Absent nested records default as a whole. Audit fidelity is "tokenized", name detection equals
// its default (whose person entity is on), the token notice is {true, ""}, and ner_available and
// exact_cache are false.
TEST(PolicyRecordsTest, DefaultsOfTheWholeNestedRecords) {
  auto policy = read_ok<api::PolicyView>(std::string("{") + policy_required + "}");
  EXPECT_TRUE(policy.dlp_custom_terms.empty());
  EXPECT_EQ(policy.dlp_audit_fidelity, "tokenized");
  EXPECT_EQ(policy.dlp_name_detection, api::NameDetectionDto{});
  EXPECT_TRUE(policy.dlp_name_detection.ner_entities.person);
  EXPECT_EQ(policy.dlp_token_notice, (api::TokenNoticeDto{true, ""}));
  EXPECT_FALSE(policy.ner_available);
  EXPECT_FALSE(policy.exact_cache);

  const std::string r = policy_required;
  // Partly given nested records fill the rest from their defaults: {"person":false} gives entities
  // {false, true, true}. The notice as the one-element array [false] sets only its first member.
  // Custom terms may be arrays in field order. The empty audit fidelity is kept, not replaced by
  // "tokenized".
  auto detailed = read_ok<api::PolicyView>(
      "{" + r +
      R"(,"dlp_audit_fidelity":"","dlp_name_detection":{"ner":true,"ner_entities":{"person":false}},)"
      R"("dlp_token_notice":[false],"dlp_custom_terms":[["p","k","l"]]})");
  EXPECT_EQ(detailed.dlp_audit_fidelity, "");
  EXPECT_TRUE(detailed.dlp_name_detection.ner);
  EXPECT_EQ(detailed.dlp_name_detection.ner_entities, (api::NerEntitiesDto{false, true, true}));
  EXPECT_EQ(detailed.dlp_token_notice, (api::TokenNoticeDto{false, ""}));
  EXPECT_EQ(detailed.dlp_custom_terms, (std::vector<api::CustomTermDto>{{"p", "k", "l"}}));
  // The object form with only prompt keeps the first member at its default, true.
  EXPECT_EQ(
      read_ok<api::PolicyView>("{" + r + R"(,"dlp_token_notice":{"prompt":"x"}})").dlp_token_notice,
      (api::TokenNoticeDto{true, "x"}));
  // Jurisdictions are kept exactly as sent, with case variants side by side. Empty strings are
  // accepted for on_violation and dlp_mode.
  auto repeated = read_ok<api::PolicyView>(
      R"({"allowed_jurisdictions":["eu","EU"],"allowed_providers":[],"on_violation":"",)"
      R"("fallback_chain":[],"dlp_mode":"","content_retention":false,"semantic_cache":false})");
  EXPECT_EQ(repeated.allowed_jurisdictions, (std::vector<std::string>{"eu", "EU"}));

  // Null is refused for a nested record and for exact_cache. A custom term object needs its label.
  // A string cannot stand for the token notice. A bad element in jurisdictions is reported before
  // any missing key, and cutting at `,"semantic_cache"` drops only the last required key. Thirteen
  // array elements are one short of the fourteen required.
  const std::pair<std::string, std::string> failures[] = {
      {"{" + r + R"(,"dlp_name_detection":null})",
       "invalid type: null, expected struct NameDetectionDto"},
      {"{" + r + R"(,"exact_cache":null})", "invalid type: null, expected a boolean"},
      {"{" + r + R"(,"dlp_custom_terms":[{"pattern":"p","kind":"k"}]})", "missing field `label`"},
      {"{" + r + R"(,"dlp_token_notice":"on"})",
       "invalid type: string \"on\", expected struct TokenNoticeDto"},
      {R"({"allowed_jurisdictions":["EU",1]})", "invalid type: integer `1`, expected a string"},
      {"{" + r + R"(,"on_violation":"again"})", "duplicate field `on_violation`"},
      {"{" + r.substr(0, r.find(R"(,"semantic_cache")")) + "}", "missing field `semantic_cache`"},
      {R"({"allowed_jurisdictions":[],"allowed_providers":[],"on_violation":"","fallback_chain":[]})",
       "missing field `dlp_mode`"},
      {R"([[],[],"",[],"",[],"",[],{},{},false,true,false])",
       "invalid length 13, expected struct PolicyView with 14 elements"},
  };
  for (const auto& [body, expected] : failures) {
    EXPECT_EQ(message_of<api::PolicyView>(body), expected) << body;
  }
}

// Four keys are required and unknown keys such as "extra" are skipped. Optional capabilities take
// null as absent, while present values such as context_tokens 0 and supports_vision false are
// kept. model_id joins provider and model with a slash: "mistral" and "m" give "mistral/m". In the
// short array form the fifth element is region.
TEST(ModelRecordsTest, FourRequiredKeysAndOptionalCapabilities) {
  auto models = read_ok<std::vector<api::ModelView>>(
      R"([{"provider":"mistral","model":"m","jurisdiction":"EU","owner_is_eu":true,"extra":{"a":[]}},
          {"provider":"p","model":"q","jurisdiction":"us","owner_is_eu":false,"input_eur_per_mtok":2,
           "supports_tools":null,"context_tokens":0,"supports_vision":false}])");
  ASSERT_EQ(models.size(), 2u);
  EXPECT_EQ(models[0], (api::ModelView{"mistral", "m", "EU", true}));
  EXPECT_EQ(api::model_id(models[0]), "mistral/m");
  EXPECT_EQ(models[1].input_eur_per_mtok, 2.0);
  EXPECT_EQ(models[1].supports_tools, std::nullopt);
  EXPECT_EQ(models[1].context_tokens, 0u);
  EXPECT_EQ(models[1].supports_vision, false);
  EXPECT_EQ(read_ok<std::vector<api::ModelView>>(R"([["a","b","c",false,"r"]])")[0].region, "r");

  // One bad element fails the whole list. context_tokens is unsigned 64-bit, so -1 fails. region
  // refuses null. Three array elements are too few; as elsewhere, the length message counts every
  // field, although five elements were read above.
  const std::pair<std::string, std::string> failures[] = {
      {R"([{"provider":"a","model":"b","jurisdiction":"c","owner_is_eu":true},{"provider":"a","model":"b","owner_is_eu":true}])",
       "missing field `jurisdiction`"},
      {R"([{"provider":"a","model":"b","jurisdiction":"c","owner_is_eu":true,"context_tokens":-1}])",
       "invalid value: integer `-1`, expected u64"},
      {R"([{"provider":"a","model":"b","jurisdiction":"c","owner_is_eu":true,"region":null}])",
       "invalid type: null, expected a string"},
      {R"([["a","b","c"]])", "invalid length 3, expected struct ModelView with 15 elements"},
  };
  for (const auto& [body, expected] : failures) {
    EXPECT_EQ(message_of<std::vector<api::ModelView>>(body), expected) << body;
  }
}

// writable is false when the key is missing, yet an explicit null is refused.
TEST(ConversationRecordsTest, WritableDefaultsToFalseAndContentTakesAnyValue) {
  auto conversation = read_ok<api::ConversationView>(
      R"({"id":"c","title":"t","model":"m","status":"Running","visibility":"org","updated_at":"2025-01-02"})");
  EXPECT_FALSE(conversation.writable);
  EXPECT_EQ(message_of<api::ConversationView>(R"(["c","t","m","s","v"])"),
            "invalid length 6, expected struct ConversationView with 7 elements");
  EXPECT_EQ(
      message_of<api::ConversationView>(
          R"({"id":"c","title":"t","model":"m","status":"s","visibility":"v","writable":null,"updated_at":"u"})"),
      "invalid type: null, expected a boolean");

  // content takes any JSON value (null, array, object or boolean) and keeps it as is. The key
  // itself is still required, although null is accepted. The array form is id, role, content,
  // created_at, and three elements are too few.
  auto messages = read_ok<std::vector<api::ChatMessageView>>(
      R"([{"id":"1","role":"user","content":null,"created_at":"x"},
          {"id":"2","role":"assistant","content":[{"text":"a"},{"x":1}],"created_at":"x"},
          {"id":"3","role":"tool","content":{"output":5,"request_id":"r"},"created_at":"x"},
          ["4","system",true,"x"]])");
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_TRUE(messages[0].content.is_null());
  EXPECT_EQ(messages[1].content[0]["text"], "a");
  EXPECT_EQ(messages[3].content, true);
  EXPECT_EQ(message_of<std::vector<api::ChatMessageView>>(
                R"([{"id":"1","role":"user","created_at":"x"}])"),
            "missing field `content`");
  EXPECT_EQ(message_of<std::vector<api::ChatMessageView>>(R"([["1","user","c"]])"),
            "invalid length 3, expected struct ChatMessageView with 4 elements");
}

// A runner needs id, name and status. In the seven-element array form, platform is fifth and
// online seventh. online defaults to false when left out, but null is refused.
TEST(KnowledgeAndRunnerRecordsTest, RunnersDocumentsAndRegistration) {
  auto runners = read_ok<std::vector<api::ChatRunnerView>>(
      R"([{"id":"r","name":"n","status":"active"},["r2","n","s",null,"linux",null,true]])");
  ASSERT_EQ(runners.size(), 2u);
  EXPECT_EQ(runners[0], (api::ChatRunnerView{"r", "n", "active"}));
  EXPECT_EQ(runners[1].platform, "linux");
  EXPECT_TRUE(runners[1].online);
  EXPECT_EQ(read_ok<std::vector<api::ChatRunnerView>>(R"([["r","n","s"]])")[0].online, false);

  // The created record nests a full runner, so that runner's status is required too. The array
  // holding only the runner is one element short.
  auto created = read_ok<api::CreatedChatRunner>(
      R"({"runner":{"id":"r","name":"n","status":"pending"},"install_token":"i"})");
  EXPECT_EQ(created.runner.id, "r");
  EXPECT_EQ(created.install_token, "i");

  // bytes is a signed 64-bit integer: -4 is accepted and 1.5 is refused.
  auto docs = read_ok<std::vector<api::ChatDocView>>(
      R"([{"id":"d","name":"n","bytes":-4,"status":"ready","created_at":"x"}])");
  EXPECT_EQ(docs[0].bytes, -4);

  EXPECT_EQ(
      message_of<api::CreatedChatRunner>(R"({"runner":{"id":"r","name":"n"},"install_token":"i"})"),
      "missing field `status`");
  EXPECT_EQ(message_of<api::CreatedChatRunner>(R"([{"id":"r","name":"n","status":"s"}])"),
            "invalid length 1, expected struct CreatedChatRunner with 2 elements");
  EXPECT_EQ(message_of<std::vector<api::ChatDocView>>(
                R"([{"id":"d","name":"n","bytes":1.5,"status":"s","created_at":"x"}])"),
            "invalid type: floating point `1.5`, expected i64");
  EXPECT_EQ(message_of<std::vector<api::ChatRunnerView>>(
                R"([{"id":"r","name":"n","status":"s","online":null}])"),
            "invalid type: null, expected a boolean");
  // A top-level null is not taken as an empty list.
  EXPECT_EQ(message_of<std::vector<api::ChatRunnerView>>("null"),
            "invalid type: null, expected a sequence");
  EXPECT_EQ(message_of<std::vector<api::ChatDocView>>(R"([["d","n",1,"s"]])"),
            "invalid length 4, expected struct ChatDocView with 5 elements");
  EXPECT_EQ(message_of<std::vector<api::ChatRunnerView>>(R"([["r","n"]])"),
            "invalid length 2, expected struct ChatRunnerView with 7 elements");
}

} // namespace
