#include "config/Options.h"
