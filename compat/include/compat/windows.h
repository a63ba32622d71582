// Umbrella: every Windows type and call the code uses, from one include.
#pragma once
#ifdef _WIN32
#include <windows.h>
#include "compat/module.h"
#include "compat/registry.h"
#include "compat/text.h"
#else
#include "compat/guid.h"
#include "compat/hresult.h"
#include "compat/module.h"
#include "compat/registry.h"
#include "compat/sync.h"
#include "compat/unknown.h"
#include "compat/text.h"
#endif
