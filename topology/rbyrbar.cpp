#include "topology/rbyrbar.h"
