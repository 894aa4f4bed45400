#include "TDataModule1.h"
