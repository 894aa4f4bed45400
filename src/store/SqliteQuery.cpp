#include "SqliteQuery.h"
