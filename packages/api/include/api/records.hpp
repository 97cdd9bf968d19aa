#pragma once
// Every record the service returns.

#include "api/account.hpp"
#include "api/billing.hpp"
#include "api/conversations.hpp"
#include "api/knowledge_and_runners.hpp"
#include "api/models.hpp"
#include "api/organisations.hpp"
#include "api/policy.hpp"
#include "api/sign_in.hpp"
