#include "BookMarkTree.h"
