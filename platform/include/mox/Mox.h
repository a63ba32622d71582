// The whole contract: what a host or a module includes.
// The interfaces pass C++ standard-library types (std::wstring, std::vector) and have
// virtual destructors (two vtable slots with g++, MinGW's included): a host must be built
// with the same compiler family and standard library as the modules (on Windows, MinGW-w64
// g++ with libstdc++, posix threads).
#pragma once
#include "compat/windows.h"
#include "mox/IMoxDocument.h"
#include "mox/IMoxMedia.h"
#include "mox/IMoxPreview.h"
#include "mox/IMoxProcessing.h"
#include "mox/IMoxProperties.h"
#include "mox/IMoxRender.h"
#include "mox/IMoxTimeline.h"
#include "mox/MoxAudioBytes.h"
#include "mox/MoxCommon.h"
#include "mox/MoxFrmRateCalc.h"
#include "mox/MoxGuids.h"
#include "mox/MoxKeys.h"
#include "mox/MoxLogger.h"
#include "mox/MoxMouseText.h"
#include "mox/MoxPtr.h"
#include "mox/MoxResults.h"
#include "mox/MoxTypes.h"
