#include "reader.h"
#include "io/files.h"
#include "mcs_version.h"
