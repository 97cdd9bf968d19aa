#pragma once
// Everything a component needs, in one include.

#include "framework/dom/event.hpp"
#include "framework/dom/for_each.hpp"
#include "framework/dom/node.hpp"
#include "framework/dom/suspense.hpp"
#include "framework/head/head.hpp"
#include "framework/reactive/hooks.hpp"
#include "framework/reactive/resource.hpp"
#include "framework/reactive/signal.hpp"
#include "framework/router/router.hpp"
#include "framework/runtime.hpp"
#include "framework/shared.hpp"
#include "framework/task/acknowledgement_pace.hpp"
#include "framework/task/channel.hpp"
#include "framework/task/eval.hpp"
#include "framework/task/spawn.hpp"
#include "framework/task/ui_executor.hpp"
