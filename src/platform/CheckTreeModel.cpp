#include "CheckTreeModel.h"
