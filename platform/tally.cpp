#include "platform/tally.h"
