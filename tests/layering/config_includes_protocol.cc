#include "protocol/Router.h"
