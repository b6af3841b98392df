#include "engine/data/DataAssets.h"
