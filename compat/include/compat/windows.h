// Umbrella: every Windows type and call the code uses, from one include.
#pragma once
#include "compat/guid.h"
#include "compat/hresult.h"
#include "compat/module.h"
#include "compat/registry.h"
#include "compat/sync.h"
#include "compat/unknown.h"
#include "compat/text.h"
