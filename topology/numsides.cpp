#include "topology/numsides.h"
