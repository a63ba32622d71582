#include "SourceHost.h"
