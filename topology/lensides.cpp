#include "topology/lensides.h"
