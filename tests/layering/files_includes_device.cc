#include "device/GatewayClient.h"
