#include "platform/TreeOps.h"
