#include "model.h"
#include "io/files.h"
