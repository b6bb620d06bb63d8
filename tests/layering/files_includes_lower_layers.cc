#include "base/Errors.h"
#include "platform/FileSystem.h"
#include "protocol/Router.h"
