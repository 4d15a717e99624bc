#include "topology/pntsingrn.h"
