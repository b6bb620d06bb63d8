#include "device/UWebSocketOstrana.h"
