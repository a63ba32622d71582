// Umbrella: every Windows type and call the code uses, from one include.
#pragma once
#include "compat/guid.h"
#include "compat/hresult.h"
#include "compat/module.h"
#include "compat/registry.h"
#include "compat/sync.h"
#include "compat/unknown.h"
#if __has_include("compat/text.h")  // not installed (nor memory.h): hosts use MoxCommon::Text
#include "compat/memory.h"
#include "compat/text.h"
#endif
