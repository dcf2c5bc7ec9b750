// The module's server table: one row per server, ending with a row of zeros.
#pragma once

#include "host/module.h"

extern ServerEntry ServerTable[];
