#include "statistics/averagesides.h"
