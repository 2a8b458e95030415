#include "kestrel/src/families/layout/sashform_tessel.h"
