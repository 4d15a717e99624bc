#include "platform/freeform.h"
