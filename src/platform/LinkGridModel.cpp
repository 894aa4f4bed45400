#include "LinkGridModel.h"
