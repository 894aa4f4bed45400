#include "TBookMarkParser.h"
