#include "platform/textwindow.h"
