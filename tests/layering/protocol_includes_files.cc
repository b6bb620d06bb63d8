#include "files/FileService.h"
